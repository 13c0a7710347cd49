#include "app/window/viewing_controller.h"

#include "app/window/archive_controller.h"
#include "app/window/main_window.h"
#include "archives/archive_path.h"
#include "archives/archive_service.h"
#include "panels/name_keys.h"
#include "app/window/tile_faces.h"
#include "platform/thumbnail_cache.h"
#include "remote/remote_files.h"
#include "viewing/document_text.h"
#include "viewing/load_graphic.h"
#include "scene/scene_widget.h"
#include "viewing/lister_window.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>

namespace zev {

ViewingController::ViewingController(MainWindow& window)
    : QObject(&window), window_(window), thumbnails_(std::make_shared<ThumbnailCache>(DefaultThumbnailRoot())) {
    connect(&window_.timer3(), &QTimer::timeout, this, &ViewingController::Timer3Timer);
    tileFaces_ = new TileFaces(window_, thumbnails_);
    connect(&watcher_, &QFutureWatcher<std::optional<QuickInfoResult>>::finished, this,
            &ViewingController::BuildFinished);
    SceneWidget* scene = window_.scenePanel();
    scene_ = scene;
    scene->renderer().drawAfterPanels = [this, scene] {
        const QPoint pointer = scene->mapFromGlobal(QCursor::pos());
        painter_.Draw(info_, window_.scene(), &window_.panels(), pointer, [this](int f) { ShowAviFrame(f); });
    };
}

ViewingController::~ViewingController() {
    StopMemberLoad();
    watcher_.waitForFinished();
    // The window is being torn down (this runs among its children): ask nothing of it, only of
    // the scene when that is still there.
    SceneWidget* scene = scene_.data();
    if (scene != nullptr) {
        scene->renderer().drawAfterPanels = nullptr;
        if (scene->context() != nullptr) {
            scene->makeCurrent();
            painter_.Release();
            scene->doneCurrent();
        }
    }
}

void ViewingController::HoverChanged(int side, int row) {
    if (row < 0)
        row = 0; // the fast-icon strip has no card
    if (side == hoverSide_ && row == hoverRow_)
        return;
    hoverSide_ = side;
    hoverRow_ = row;
    info_.Visible = false;
    info_.AviPlaying = false;
    ++generation_; // a build still running is for another row now
    if (row > 0 && window_.settings().fastInfo)
        window_.timer3().start(); // restarts the full delay
    else
        window_.timer3().stop();
}

void ViewingController::HideQuickInfo() {
    if (info_.Visible)
        window_.scene().RequestFrame();
    info_.Visible = false;
    info_.AviPlaying = false;
    ++generation_;
    window_.timer3().stop();
    // The same row hovered again after this is a new hover.
    hoverRow_ = 0;
}

void ViewingController::Timer3Timer() {
    window_.timer3().stop();
    info_.AviPlaying = false;
    if (hoverRow_ <= 0 || hoverSide_ < 1 || hoverSide_ > 2)
        return;
    const FilePanel& side = window_.panels().Side(hoverSide_);
    if (hoverRow_ > int(side.Rows.size()))
        return;
    QuickInfoRequest request;
    const QString& name = side.Rows[size_t(hoverRow_ - 1)].Name;
    request.FullPath = side.Path == kDrivePath ? name : side.Path + name;
    const bool onServer = side.ArchiveMode == ArchiveModeRemote;
    request.InArchive = !onServer && (side.ArchiveMode != 0 ||
                                      (side.SearchResults && IsArchiveMemberPath(request.FullPath)));
    request.Font = window_.QuickInfoFont();
    request.Color = window_.QuickInfoFontColor();
    request.CodePage = window_.settings().codepage;
    request.Thumbnails = thumbnails_;
    if (request.InArchive)
        return; // no card inside archives
    buildGeneration_ = generation_;
    if (onServer) {
        const qint64 size = hoverRow_ <= side.Names.size() ? side.Names.Item(hoverRow_ - 1).Size : 0;
        BuildServerCard(std::move(request), name, side.Rows[size_t(hoverRow_ - 1)].IsDirectory != 0, size);
        return;
    }
    // The card is built on a worker (files are read there); only the upload waits for
    // the GUI thread. A build for a row left meanwhile is dropped when it ends.
    watcher_.setFuture(QtConcurrent::run([request] {
        std::optional<QuickInfoResult> result;
        try {
            result = BuildQuickInfoCard(request);
        } catch (...) {
            result.reset(); // a decoder that throws gives no card
        }
        return result;
    }));
}

// A server's file gets its card from a copy of no more than the card shows: the opening part of
// a document, a picture whole when it is small. Folders (that would be a second listing), sound,
// video and large pictures get none. The copy lives in a folder of its own in the temporary
// folder, under the file's own name (the card may show it), and goes when the card is built.
void ViewingController::BuildServerCard(QuickInfoRequest request, const QString& name, bool isFolder,
                                        qint64 size) {
    constexpr qint64 kDocumentHead = 256 * 1024;
    constexpr qint64 kLargestPicture = 16 * 1024 * 1024;
    const QString extension = ExtensionOf(name);
    qint64 limit = 0;
    if (isFolder)
        return;
    if (IsDocumentExtension(extension))
        limit = kDocumentHead;
    else if (IsDirectPictureExtension(extension) && size <= kLargestPicture)
        limit = kLargestPicture;
    else
        return;
    request.Thumbnails.reset(); // the shared cache names files by their local address
    remote::RemoteFiles* files = &window_.archiveService().Remote();
    const QString tempRoot = window_.TempFolder().isEmpty() ? QDir::tempPath() : window_.TempFolder();
    watcher_.setFuture(QtConcurrent::run([request, files, tempRoot, limit, name]() mutable {
        std::optional<QuickInfoResult> result;
        QTemporaryDir folder(QDir(tempRoot).filePath(QStringLiteral("card-XXXXXX")));
        if (!folder.isValid())
            return result;
        const QString copy = folder.filePath(name);
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly))
            return result;
        const remote::RemoteResult read = files->Read(
            request.FullPath, [&out](const char* data, qint64 n) { return out.write(data, n) == n; }, nullptr,
            limit);
        out.close();
        if (!read.Ok())
            return result;
        request.FullPath = copy;
        try {
            result = BuildQuickInfoCard(request);
        } catch (...) {
            result.reset(); // a decoder that throws gives no card
        }
        return result;
    }));
}

void ViewingController::UploadCard(const InfoCard& card) {
    SceneWidget* scene = window_.scenePanel();
    scene->makeCurrent();
    painter_.Upload(card.UseTextTexture, card.Image);
    scene->doneCurrent();
    info_.UseTextTexture = card.UseTextTexture;
    info_.ScaleX = card.ScaleX;
    info_.ScaleY = card.ScaleY;
}

void ViewingController::BuildFinished() {
    std::optional<QuickInfoResult> result = watcher_.result();
    if (buildGeneration_ != generation_ || !result)
        return;
    if (!window_.scenePanel()->isValid())
        return;
    video_.reset();
    info_.AviOpen = false;
    UploadCard(result->Card);
    if (result->Video) {
        video_ = std::move(result->Video);
        info_.AviOpen = true;
        info_.AviWidth = video_->FrameSize.width();
        info_.AviHeight = video_->FrameSize.height();
        info_.AviStep = video_->Step;
        // The strip holds the frames 1, 1 + Step, ...: the card wraps after the last one read.
        info_.AviLength =
            std::max(2, std::min(video_->Length, 1 + int(video_->Frames.size()) * video_->Step));
        info_.AviFrame = 1;
        info_.AviLastStep = window_.scene().LastFrameTime;
        info_.AviPlaying = video_->Frames.size() > 1;
    }
    info_.Visible = true;
    info_.OpenAngle = 0;
    window_.scene().RequestFrame();
    window_.scenePanel()->update();
}

void ViewingController::ShowAviFrame(int frame) {
    if (!video_ || video_->Frames.empty())
        return;
    const size_t k =
        std::min(size_t(std::max(0, frame - 1) / std::max(1, video_->Step)), video_->Frames.size() - 1);
    const InfoCard& card = video_->Frames[k];
    // Runs inside the frame: the context is current already.
    painter_.Upload(false, card.Image);
    info_.UseTextTexture = false;
    info_.ScaleX = card.ScaleX;
    info_.ScaleY = card.ScaleY;
}

ListerWindow* ViewingController::ViewCommand() {
    const int sideIndex = window_.scene().ActiveSide;
    const FilePanel& side = window_.panels().Side(sideIndex);
    const int row = side.Cursor;
    if (row < 1 || row > side.Names.size() || row > int(side.Rows.size()))
        return nullptr;
    if (!IsFileKey(side.Names.Key(row - 1)))
        return nullptr;
    return OpenLister(sideIndex, side.Path, side.Rows[size_t(row - 1)].Name, row - 1);
}

ListerWindow* ViewingController::OpenLister(int sideIndex, const QString& directory, const QString& name,
                                        int index) {
    const FilePanel& side = window_.panels().Side(sideIndex);
    ListerFile file;
    // The file's own name: a result row's name is its whole path below "/".
    const QString ownName = name.mid(name.lastIndexOf(u'/') + 1);
    file.Extension = ExtensionOf(ownName);
    if (file.Extension.isEmpty() && ownName.contains(u'.'))
        file.Extension.clear();
    const AppSettings& settings = window_.settings();
    file.ConverterPath = settings.useIrfan ? settings.irfan : QString();
    file.CodePage = settings.codepage;
    // A result row names its file by its whole path below "/"; one inside an archive is viewed
    // like a member of a side showing that archive's folder.
    if (side.SearchResults && window_.archives() && IsArchiveMemberPath(directory + name)) {
        const QString path = directory + name;
        const qsizetype slash = path.lastIndexOf(u'/');
        return OpenMember(file, path.left(slash + 1), path.mid(slash + 1));
    }
    if (side.ArchiveMode != 0 && window_.archives())
        return OpenMember(file, directory, name);
    file.FileName = directory + name;
    file.Directory = directory;
    file.FileIndex = index;
    for (const Finfo& r : side.Rows)
        file.FileNames << r.Name;
    return ShowLister(file);
}

ListerWindow* ViewingController::OpenMember(const ListerFile& file, const QString& directory,
                                            const QString& name) {
    lastLister_ = nullptr;
    // A member is viewed through its copy in the temporary folder, registered like an opened
    // member: when the window closes, a changed copy goes back after the question. A text shows
    // no more than its first 4 MB: only that much of a larger member is unpacked (read-only
    // then, nothing goes back).
    const qint64 preview = ListerShowsAsText(file) ? kListerTextBytes : -1;
    UnpackMember(
        directory, name,
        [this, file, directory, name](const QString& copyPath, const QString& tempName, qint64 fullSize) {
            ListerFile member = file;
            member.InArchive = true;
            // A partial copy never goes back, nor an edit to an archive that cannot change.
            member.WritesBack = fullSize <= 0 && window_.archiveService().CanChange(directory + name);
            member.FullSize = fullSize > 0 ? fullSize : -1;
            member.ArchiveMember = tempName;
            member.FileName = copyPath;
            ShowLister(member);
        },
        preview);
    return nullptr;
}

// What the worker unpacking a member shares with the GUI thread.
struct ViewingController::MemberLoad {
    std::atomic<bool> Cancel{false};
    std::atomic<int> Percent{0};
    QString Directory, Name, TempName;
    std::function<void(const QString&, const QString&, qint64)> Done;
    qint64 PreviewBytes = -1;
    qint64 FullSize = 0;
    ArchiveResult Result;
};

void ViewingController::UnpackMember(const QString& directory, const QString& name,
                                     std::function<void(const QString&, const QString&, qint64)> done,
                                     qint64 previewBytes) {
    if (memberJob_ != nullptr) {
        window_.statusPanel(2)->setText(
            QStringLiteral("Busy: an archive member is being unpacked"));
        return;
    }
    auto load = std::make_shared<MemberLoad>();
    load->Directory = directory;
    load->Name = name;
    load->Done = std::move(done);
    load->PreviewBytes = previewBytes;
    ArchiveController* archives = window_.archives();
    ArchiveEnvironment env = archives->Environment();
    env.Cancel = &load->Cancel;
    env.Progress = [load = load.get(), status = env.Progress](const QString& n, int percent) {
        load->Percent = percent;
        if (status)
            status(n, percent);
    };
    ArchiveService* service = &window_.archiveService();
    member_ = load;
    memberJob_ = new QFutureWatcher<void>(this);
    connect(memberJob_, &QFutureWatcher<void>::finished, this, &ViewingController::MemberLoaded);
    // A large member takes its time (and a damaged or hostile one may claim any size): it is
    // unpacked here, never on the GUI thread, and the box lets the user stop it.
    memberJob_->setFuture(QtConcurrent::run([load, env = std::move(env), service] {
        load->Result = service->ExtractForOpen(env, load->Directory, load->Name, load->TempName,
                                               load->PreviewBytes, &load->FullSize);
    }));
    memberBox_ = new QProgressDialog(QStringLiteral("Unpacking %1").arg(name),
                                     QStringLiteral("Cancel"), 0, 100, &window_);
    memberBox_->setObjectName(QStringLiteral("MemberLoadBox"));
    memberBox_->setWindowModality(Qt::WindowModal);
    // Shown only when the unpacking takes a moment, so that a small member does not flash a box.
    memberBox_->setMinimumDuration(0);
    memberBox_->hide();
    QTimer::singleShot(300, memberBox_, [box = memberBox_] {
        if (box)
            box->show();
    });
    memberBox_->setAutoClose(false);
    memberBox_->setAutoReset(false);
    connect(memberBox_, &QProgressDialog::canceled, this, [load] { load->Cancel = true; });
    memberTimer_ = new QTimer(this);
    connect(memberTimer_, &QTimer::timeout, this, [this, load] {
        if (memberBox_)
            memberBox_->setValue(std::clamp(load->Percent.load(), 0, 99));
    });
    memberTimer_->start(100);
}

void ViewingController::MemberLoaded() {
    std::shared_ptr<MemberLoad> load = std::move(member_);
    memberJob_->deleteLater();
    memberJob_ = nullptr;
    if (memberTimer_ != nullptr)
        memberTimer_->deleteLater();
    memberTimer_ = nullptr;
    if (memberBox_)
        memberBox_->deleteLater();
    memberBox_ = nullptr;
    if (load == nullptr)
        return;
    if (load->Cancel) {
        window_.statusPanel(2)->setText(QStringLiteral("Cancelled"));
        return;
    }
    if (!load->Result.Ok) {
        if (showMessage)
            showMessage(QStringLiteral("Lister"), load->Result.Error);
        else
            QMessageBox::warning(&window_, QStringLiteral("Lister"), load->Result.Error);
        return;
    }
    if (load->Done)
        load->Done(window_.TempFolder() + load->TempName, load->TempName, load->FullSize);
}

// Closing: the worker is told to stop and waited for a bounded time (it stops within one
// block of data); one that does not is left to end with the process.
void ViewingController::StopMemberLoad() {
    if (memberJob_ == nullptr || member_ == nullptr)
        return;
    member_->Cancel = true;
    QElapsedTimer waited;
    waited.start();
    while (memberJob_->isRunning() && waited.elapsed() < 3000)
        QThread::msleep(10);
    member_.reset();
}

ListerWindow* ViewingController::lastLister() const {
    return lastLister_.data();
}

ListerWindow* ViewingController::ShowLister(const ListerFile& file) {
    ListerHooks hooks;
    hooks.askSave = [this] {
        if (askSave)
            return askSave();
        return QMessageBox::question(nullptr, window_.LanguageText(26), window_.LanguageText(92),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    hooks.askSaveOrCancel = [this]() -> int {
        if (askSave)
            return askSave() ? 0 : 1;
        const QMessageBox::StandardButton b =
            QMessageBox::question(nullptr, window_.LanguageText(26), window_.LanguageText(92),
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        return b == QMessageBox::Save ? 0 : b == QMessageBox::Discard ? 1 : 2;
    };
    hooks.showMessage = showMessage;
    hooks.memberClosed = [this](const QString& member) {
        if (ArchiveController* archives = window_.archives())
            archives->WriteBackCopies(member);
    };
    HideQuickInfo();
    auto* lister = new ListerWindow(file, hooks, window_.font());
    listers_.erase(std::remove(listers_.begin(), listers_.end(), nullptr), listers_.end());
    listers_.emplace_back(lister);
    lister->showMaximized();
    lister->activateWindow();
    lastLister_ = lister;
    return lister;
}

} // namespace zev
