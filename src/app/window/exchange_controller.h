#pragma once

#include "panels/items.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>

class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMimeData;

namespace zev {

class MainWindow;

// Files leaving and entering the window: opening a file with its program, the clipboard
// commands, dragging rows out, dropping files onto the sides, and the context menu of a row.
class ExchangeController : public QObject {
    Q_OBJECT
public:
    explicit ExchangeController(MainWindow& window);

    // Starts a file of a plain folder: a program (ELF or "#!" with the owner's execute bit) in
    // its own folder, anything else with the default application of its type. Problems are
    // shown in a box.
    void OpenFile(const QByteArray& nativePath);
    // Opens the member at the location (the side's Path + its name) of the archive side shows:
    // after the question, copies it out, opens the copy with its program and waits for it; when
    // the program ends the copy goes back into the archive (after the write-back's question).
    // A program that hands the file to an instance already running ends at once: the copy is
    // then watched, and written back when it has changed and stopped changing.
    void OpenArchiveMember(int side, const QString& location);

    // Starts the application of entry on the files (one process, or one per file when its
    // command takes a single file).
    bool Launch(const QString& desktopId, const QList<QByteArray>& nativePaths, QString* error);

    // "Copy file to clipboard" and "Copy path to clipboard" on the active side's cursor row.
    void CopyFileToClipboard();
    void CopyPathToClipboard();

    // Drags row (1-based) of side out of the window: the whole selection when the row is
    // selected (the selection is cleared at once), else the row alone. Archive members go as
    // copies, removed when the drop ends without a taker, else at the close.
    void StartDrag(int side, int row);
    // What a drag of row (1-based) of side hands over: real paths, archive members as copies
    // made now (copiesMade; removed when the drop ends untaken, else at the close).
    QList<QByteArray> DragPaths(int side, int row, bool* copiesMade);

    // The context menu of row (1-based) of side at globalPos: for the whole selection when the
    // row is selected, else for the row.
    void ShowContextMenu(int side, int row, const QPoint& globalPos);

    // Hooks filled in by the window.
    // Copies (move false) or moves files into folder (a plain folder or an archive folder).
    std::function<void(const QList<QByteArray>& files, const QString& folder, bool move)> transferInto;
    // Deletes files: to the trash, or for good.
    std::function<void(const QList<QByteArray>& files, bool forGood)> deleteFiles;
    // Opens a member of the archive shown on side (row 1-based).
    std::function<void(int side, int row)> openArchiveMember;
    // Copies archive members out for a drag; returns the copies' real paths (empty: none).
    std::function<QList<QByteArray>(int side, const QList<int>& rows)> extractForDrag;
    // The same for members named by their paths (selected rows).
    std::function<QList<QByteArray>(const QStringList& members)> extractMembersForDrag;
    // Empties the selection (under the scene lock, releasing what its entries hold).
    std::function<void()> clearSelection;
    // The 1-based row of side under the scene point (device pixels), 0 for none.
    std::function<int(int side, int x, int y)> rowAt;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The real path of row (1-based) of side; empty for drive rows and archive members.
    QByteArray RowNativePath(int side, int row) const;
    // The drop at scene point (device pixels): where it lands, or an empty folder when refused.
    QString DropFolderAt(int x, int y, bool* archive = nullptr) const;

private:
    struct Watched {
        QByteArray Copy;
        QString TempName;
        qint64 StartMTime = 0;
        qint64 LastMTime = 0;
        qint64 LastSize = -1;
        int StableTicks = 0;
    };
    void RunAndWait(const QByteArray& copy, const QString& tempName);
    void ProgramEnded(const QByteArray& copy, const QString& tempName, qint64 ranMs);
    void WatchTick();
    void DragMove(QDragMoveEvent* e, bool enter);
    void Drop(QDropEvent* e);
    void ShowError(const QString& text);
    void FillOpenWith(QMenu* menu, const QList<QByteArray>& paths);
    void ShowRemoteProperties(const Myf& item, const QString& address);
    void ShowProperties(const QList<QByteArray>& paths);
    QList<QByteArray> SelectionPaths() const;

    MainWindow& window_;
    QObject* view_ = nullptr;    // the scene's widget and its native window, compared only
    QObject* surface_ = nullptr;
    QList<Watched> watched_;
    QTimer* watchTimer_ = nullptr;
};

} // namespace zev
