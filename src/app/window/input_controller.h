#pragma once

#include "panels/navigation.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <array>
#include <functional>
#include <memory>

class QMouseEvent;
class QKeyEvent;
class QWheelEvent;

namespace zev {

class MainWindow;
class Picker;

// Turns keys, clicks, double clicks, wheel turns and pointer moves over the
// scene into cursor moves, loads of a side and hover state. Events reach it
// through an event filter on the scene, so the window sees keys before the scene.
class InputController : public QObject {
    Q_OBJECT
public:
    explicit InputController(MainWindow& window);
    ~InputController() override;

    // Navigation commands of the active side (toolbar, keys and menu).
    void GoBackCommand();
    void GoUpCommand();
    void GoForwardCommand();
    // Carries out what a navigation rule asked for.
    void Execute(int side, const NavAction& action);
    // A load of side failed: its Path names the place it shows again.
    void LoadFailed(int side);
    // A load of side brought its content: hover state of the side goes, and a side that went
    // elsewhere because its folder was gone says so in the status bar.
    void LoadSucceeded(int side);
    // A load of side started outside the commands (start-up): its outcome is handled like
    // that of a command.
    void Remember(int side, const NavAction& action) { lastAction_[size_t(side - 1)] = action; }
    // The status text for a location that was gone.
    static QString GoneText(const QString& gone);

    // Opens a file with its default application, given the file's on-disk bytes; unset: the
    // desktop's opener (xdg-open). Tests put their own here.
    std::function<void(const QByteArray& nativePath)> openFile;

    // After every pointer move over the scene: the front side and its hovered row (the
    // quick-information card follows it). After a wheel turn.
    std::function<void(int side, int row)> onHoverChanged;
    std::function<void()> onWheel;
    // Before every key press is handled (Tab included): the card is about a row the keys may
    // move away from.
    std::function<void()> onKey;

    Picker& picker() { return *picker_; }
    // The 1-based row of side under scene point x, y (device pixels), 0 for none.
    int RowAt(int side, int x, int y);

    // Hooks for files leaving the panels: a member of the archive shown to open (the action's
    // Location), a left drag of a row that left the press point, a right click on a row (with
    // the pointer's screen position).
    std::function<void(const NavAction&)> onOpenArchiveMember;
    std::function<void(int side, int row)> onStartDrag;
    std::function<void(int side, int row, const QPoint& globalPos)> onContextMenu;
    // A right press on a side where there is no row (free space of the list).
    std::function<void(int side, const QPoint& globalPos)> onFreeSpaceMenu;
    // A left press on the path header's line beside its pieces.
    std::function<void(int side)> onHeaderFreeArea;
    // Releases the picking buffer (context current).
    void ReleaseGl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MousePress(QMouseEvent* e);
    void MouseDoubleClick(QMouseEvent* e);
    void MouseMove(QMouseEvent* e);
    void Wheel(QWheelEvent* e);
    bool KeyPress(QKeyEvent* e);
    bool KeyRelease(QKeyEvent* e);
    // The passes of the row pick in their order; mode 0 hover, 1 press, 2 double click.
    void RowPick(int side, int x, int y, int mode, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void StripPick(int side, int x, int y, bool press);
    // The selection strip along the bottom; button is NoButton for hovering.
    void SelectionStripPick(int x, int y, Qt::MouseButton button);
    void ClearHover();
    void ShowRowStatus(int side, int row);
    void FitBoth();

    MainWindow& window_;
    std::unique_ptr<Picker> picker_;
    std::array<NavAction, 2> lastAction_{};
    QPoint downPos_;
    QPoint pressPos_;
    QPoint pressGlobal_;
    int dragRow_ = 0;
    int scrollDrag_ = 0;
    int hoverHintId_ = 0;
    int wheelRest_ = 0; // wheel angle (eighths of a degree times lines) not yet turned into lines
};

} // namespace zev
