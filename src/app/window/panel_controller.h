#pragma once

#include "panels/panel_loader.h"
#include "panels/panels_state.h"
#include "scene/scene_state.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zev {

class SceneWidget;

// Fills the sides: starts the enumeration of a folder, an archive folder or the
// drive list on a worker, lets the old content turn away while it runs, and
// exchanges the lists once the side has turned (the scene keeps drawing all the
// while; nothing here waits in a loop of its own).
class PanelController : public QObject {
    Q_OBJECT
public:
    PanelController(PanelsState& panels, SceneState& scene, SceneWidget* view, QObject* parent = nullptr);
    ~PanelController() override;

    // Texts and boxes of the window.
    std::function<QString(int)> languageText;
    std::function<void(const QString& caption, const QString& text)> showNotReady;
    std::function<void(const QString& text)> showStatus;
    // Runs after a side got new content (watches, write-back of copies, ...).
    std::function<void(int side)> onLoaded;

    // Loads pathWithMask ("/usr/share/*.*", "/home/ann/a.zip/sub/*.*") into side and
    // puts the cursor on selectName. The side keeps its content when the load fails.
    void LoadPanel(const QString& pathWithMask, int side, const QString& selectName);
    // Fills side with the drive list; the drive cards of both sides are made anew.
    void LoadDrives(int side, bool waitForFlip);

    // True while a load of either side is on its way.
    bool Loading() const;
    bool Loading(int side) const;

    // Releases every GL object of the panels; the GL context must be current.
    void ReleaseGl();

private:
    struct Pending {
        quint64 ticket = 0;
        bool drives = false;
        bool waitForFlip = true;
        std::optional<LoadedPanel> result;
    };

    void Finished(int side, quint64 ticket, LoadedPanel loaded);
    void TryExchange();
    void Exchange(int side, Pending& pending);
    void ApplyDriveCards(const QStringList& names);
    static QStringList DriveNames(const LoadedPanel& loaded);

    PanelsState& panels_;
    SceneState& scene_;
    SceneWidget* view_;
    std::array<std::shared_ptr<LoadGeneration>, 2> generations_;
    std::array<std::optional<Pending>, 2> pending_;
    QTimer flipTimer_;
    // Drive cards are shared by both sides: a drive list whose side has moved on
    // to a folder still brings the newest cards.
    quint64 drivesSerial_ = 0;
    std::optional<QStringList> pendingDriveCards_;
};

} // namespace zev
