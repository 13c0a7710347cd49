#pragma once

#include "scene/quick_info_drawing.h"
#include "viewing/quick_info_build.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zev {

class MainWindow;
class SceneWidget;
class ListerWindow;
struct ListerFile;

// The viewing commands of the main window: the quick-information card (hover delay, a
// build on a worker, the card drawn in the scene) and the Lister windows (View and F3).
class TileFaces;

class ViewingController : public QObject {
    Q_OBJECT
public:
    explicit ViewingController(MainWindow& window);
    ~ViewingController() override;

    // The row under the pointer (1-based, 0 none) of side, after every pointer move.
    void HoverChanged(int side, int row);
    // The wheel, the window's deactivation and an opening Lister put the card away.
    void HideQuickInfo();
    // Picture thumbnails on the tiles (the setting), from the same shared cache as the card.
    TileFaces* tileFaces() const { return tileFaces_; }
    // The hover delay has passed: build the card for the hovered row.
    void Timer3Timer();

    // View... (F3): opens a Lister on the file under the active side's cursor. An archive
    // member is unpacked on a worker first (progress and Cancel in a box); its Lister opens
    // when that is done (null is returned then; lastLister() has it afterwards).
    ListerWindow* ViewCommand();
    ListerWindow* OpenLister(int side, const QString& directory, const QString& name, int index);
    bool MemberLoading() const { return memberJob_ != nullptr; }
    // Unpacks the member name of the archive folder directory into the temporary folder on a
    // worker (a box with progress and Cancel while it takes), then calls done on the GUI
    // thread with the copy (its full path and its name relative to the temporary folder).
    // With previewBytes, a larger member is copied only that far (fullSize > 0 then).
    // A failure is shown; a Cancel is told in the status bar; done is not called then.
    void UnpackMember(const QString& directory, const QString& name,
                      std::function<void(const QString& copyPath, const QString& tempName, qint64 fullSize)> done,
                      qint64 previewBytes = -1);
    ListerWindow* lastLister() const;

    QuickInfo& quickInfo() { return info_; }
    bool Building() const { return watcher_.isRunning(); }
    const std::vector<QPointer<ListerWindow>>& listers() const { return listers_; }

    // Tests answer the Lister's questions and messages instead of a person.
    std::function<bool()> askSave;
    std::function<void(const QString&, const QString&)> showMessage;

private:
    void BuildFinished();
    void ShowAviFrame(int frame);
    // The card of a server's file, built on a worker from a copy of what it shows.
    void BuildServerCard(QuickInfoRequest request, const QString& name, bool isFolder, qint64 size);
    void UploadCard(const InfoCard& card);
    ListerWindow* ShowLister(const ListerFile& file);
    // Unpacks the member name of the archive folder directory and opens its Lister then.
    ListerWindow* OpenMember(const ListerFile& file, const QString& directory, const QString& name);
    void MemberLoaded();
    void StopMemberLoad();

    MainWindow& window_;
    QuickInfo info_;
    QuickInfoPainter painter_;
    QFutureWatcher<std::optional<QuickInfoResult>> watcher_;
    std::optional<VideoStrip> video_;
    int hoverSide_ = 0;
    int hoverRow_ = 0;
    int generation_ = 0;
    int buildGeneration_ = 0;
    // The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails), read and filled by
    // the card builds on their workers.
    std::shared_ptr<const ThumbnailCache> thumbnails_;
    TileFaces* tileFaces_ = nullptr;
    std::vector<QPointer<ListerWindow>> listers_;
    QPointer<ListerWindow> lastLister_;
    QPointer<SceneWidget> scene_;
    // The member being unpacked for a Lister.
    struct MemberLoad;
    std::shared_ptr<MemberLoad> member_;
    QFutureWatcher<void>* memberJob_ = nullptr;
    QPointer<QProgressDialog> memberBox_;
    QTimer* memberTimer_ = nullptr;
};

} // namespace zev
