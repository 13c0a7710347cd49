#pragma once

#include "panels/panel_loader.h"
#include "panels/panels_state.h"
#include "platform/dir_watch.h"
#include "scene/scene_state.h"

#include <QObject>
#include <QString>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zev {

class SceneWidget;
class MountWatch;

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
    // Runs when a load of a side ended without new content.
    std::function<void(int side)> onFailed;
    // Paths through archives inside archives (see LoadRequest::ResolveNested) and, for the
    // change check, the path a temporary copy of an inner archive is shown under.
    std::function<bool(const QString& path, int& consumed, QString& copyPath)> resolveNested;
    // The archive service's connections to servers: remote folders are listed through them.
    remote::RemoteFiles* remote = nullptr;
    // Reads the sides that show a server's folder again (nothing watches those).
    void RefreshRemoteSides();
    std::function<QString(const QString& archiveFile)> virtualPathOf;
    // Runs when a side's free-space caption changed.
    std::function<void(int side)> onFreeSpace;
    // After a change of the shown folder was merged into side's rows.
    std::function<void(int side)> onRefreshed;

    // Loads pathWithMask ("/usr/share/*.*", "/home/ann/a.zip/sub/*.*") into side and
    // puts the cursor on selectName. The side keeps its content when the load fails.
    // nativeLocation: the folder's on-disk bytes when the caller has them (NavAction's);
    // empty: NativePath of the location.
    void LoadPanel(const QString& pathWithMask, int side, const QString& selectName,
                   const QByteArray& nativeLocation = QByteArray());
    // Fills side with the drive list; the drive cards of both sides are made anew.
    void LoadDrives(int side, bool waitForFlip);
    // Puts content made elsewhere (the results of a search) on side the way a load does: the
    // side turns away, the content goes in with its textures and turns back. Nothing watches it.
    void ShowContent(int side, LoadedPanel loaded);

    // Every timed frame: a side whose load is still being read and whose old content has
    // turned back to rest is nudged to 6 degrees, so it keeps wobbling and shows the load is
    // running instead of facing the user under the new header.
    void LoadWobble();

    // True while a load of either side is on its way.
    bool Loading() const;
    bool Loading(int side) const;

    // Releases every GL object of the panels; the GL context must be current.
    void ReleaseGl();

    // The change check, 400 ms after a side's folder watch woke (so a burst of changes costs
    // one refresh): a side whose folder (or archive) changed is enumerated again on a worker
    // and merged in place, and its volume's free space is looked at.
    void WatchTick();
    // Free-space check of both sides' volumes: rebuilds a changed FreeText (the window decides
    // when to show it), then tops up the pool of icon names. Runs after changes (a folder's
    // events, a load, mounts, the window activated), never on a clock.
    void RootTick();
    // The mount table changed: a side showing the drive list lists them again, otherwise the
    // drive cards are made anew; free space is looked at again.
    void MountsChanged();
    // Closes the watches (window closing).
    void CloseWatches();
    // True while a refresh of the side is on its way.
    bool Refreshing(int side) const { return refreshing_[static_cast<size_t>(side - 1)]; }

private:
    struct Pending {
        quint64 ticket = 0;
        bool drives = false;
        bool waitForFlip = true;
        std::optional<LoadedPanel> result;
    };

    void Finished(int side, quint64 ticket, LoadedPanel loaded);
    void StartRefresh(int side);
    void TryExchange();
    void Exchange(int side, Pending& pending);
    void ApplyDriveCards(const QStringList& names);
    void RefreshDriveCards();
    // Wakes the change check when the side's folder watch has events (after the watch changed).
    void ArmWatch(size_t i);
    void CheckFreeSpace(int side);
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
    std::array<DirWatch, 2> dirWatch_;
    std::array<std::unique_ptr<QSocketNotifier>, 2> dirNotifiers_;
    QTimer watchDelay_;
    QTimer poolRefill_;
    MountWatch* mounts_ = nullptr;
    std::array<RootWatch, 2> rootWatch_;
    std::array<bool, 2> refreshing_{};
};

} // namespace zev
