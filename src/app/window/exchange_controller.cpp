/*
 * Connects panel rows to other programs: opening files with their default or chosen application,
 * file lists on the clipboard, drag and drop in both directions, and the row context menu.
 * Applications are found as desktop entries and launched detached. An archive member is first
 * unpacked to a temporary copy and its program started as a child. A detached thread waits for
 * that child, then a queued call on the GUI thread decides about writing back. When the program
 * ended quickly and left the copy unchanged, the copy is polled once a second and written back
 * after it changed and then stayed stable.
 */
#include "app/window/exchange_controller.h"
#include "app/window/viewing_controller.h"

#include "app/window/archive_controller.h"
#include "app/window/boxes.h"
#include "app/window/fileop_boxes.h"
#include "app/window/main_window.h"
#include "app/window/properties_dialog.h"
#include "archives/archive_path.h"
#include "panels/drop_rules.h"
#include "panels/panels_state.h"
#include "platform/default_apps.h"
#include "platform/file_lists.h"
#include "platform/native_path.h"
#include "scene/scene_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QWindow>

#include <sys/wait.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

// The parent folder of a native path; a path with no slash, or with only a leading one, gives "/".
QString FolderOf(const QByteArray& nativePath) {
    const qsizetype slash = nativePath.lastIndexOf('/');
    return PathFromNative(slash > 0 ? nativePath.left(slash) : QByteArray("/"));
}

// By name and content; a name that is not UTF-8 is read through an open file.
QString MimeOf(const QByteArray& nativePath) {
    QFile f;
    // O_NONBLOCK keeps open from hanging on a FIFO or device. The raw descriptor opens the native
    // byte name without converting it to a QString.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const QString name = QString::fromUtf8(nativePath.mid(nativePath.lastIndexOf('/') + 1));
    // When the file cannot be opened, only the name's extension decides the type; fd is closed
    // here because QFile did not take it.
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    }
    // Through AutoCloseHandle, f closes the descriptor when it is destroyed.
    return QMimeDatabase().mimeTypeForFileNameAndData(name, &f).name();
}

// A program that returns sooner than this after being handed a file most likely gave the file
// to an instance that was already running.
constexpr qint64 kHandOffMs = 2500;
// The watched copy of such a program is written back once it changed and then stayed the same
// for this many ticks of one second.
constexpr int kStableTicks = 3;

// Modification time in nanoseconds, or -1 when stat fails; when size is given, it receives the
// file size.
qint64 MTimeNs(const QByteArray& path, qint64* size = nullptr) {
    struct stat st{};
    if (::stat(path.constData(), &st) != 0)
        return -1;
    if (size)
        *size = st.st_size;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Starts argv as our child in dir; -1 when it cannot be started.
pid_t SpawnChild(const QList<QByteArray>& argv, const QByteArray& dir) {
    // The local copy provides the writable char buffers execvp needs; raw points into args, so it
    // must not outlive it.
    QList<QByteArray> args = argv;
    std::vector<char*> raw;
    for (QByteArray& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    int fds[2];
    // The close-on-exec pipe reports whether exec succeeded. A successful exec closes the write
    // end with no data written, while a failed one writes errno into it.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0)
            ::_exit(127);
        ::execvp(raw[0], raw.data());
        // errno is sent to the parent, and the child leaves through _exit, which runs no atexit
        // handlers inherited from the parent.
        const int e = errno;
        (void)!::write(fds[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    int e = 0;
    ssize_t n;
    // read retries on EINTR and returns 0 once a successful exec has closed the write end.
    while ((n = ::read(fds[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    // A full errno means exec failed. The dead child is reaped so no zombie stays, and -1 is
    // returned.
    if (n == ssize_t(sizeof e)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    // The caller owns the returned pid and has to wait for it.
    return pid;
}

bool TakesManyFiles(const DesktopEntry& e) {
    // Per the desktop entry format, %F and %U take a list of files in one run, while %f and %u
    // take one file each.
    return e.Exec.contains(QLatin1String("%F")) || e.Exec.contains(QLatin1String("%U"));
}

} // namespace

ExchangeController::ExchangeController(MainWindow& window) : QObject(&window), window_(window) {
    // Menu items are connected only when the window has them.
    if (QAction* a = window_.menuItem(QStringLiteral("Copyfiletoclipboard1")))
        connect(a, &QAction::triggered, this, &ExchangeController::CopyFileToClipboard);
    if (QAction* a = window_.menuItem(QStringLiteral("Copy1")))
        connect(a, &QAction::triggered, this, &ExchangeController::CopyPathToClipboard);
    view_ = window_.scenePanel();
    window_.scenePanel()->setAcceptDrops(true);
    window_.scenePanel()->installEventFilter(this);
    // Drags reach the native window the scene is presented in; they are taken there, before the
    // window would hand them on to its container (which hands them back to the window).
    surface_ = window_.scenePanel()->surface();
    if (surface_)
        surface_->installEventFilter(this);
}

void ExchangeController::ShowError(const QString& text) {
    window_.FormDeactivate();
    NoticeBox box(&window_, window_.LanguageText(26), text);
    box.exec();
}

QByteArray ExchangeController::RowNativePath(int side, int row) const {
    const FilePanel& panel = window_.panels().Side(side);
    // Rows inside an archive have no native path and yield an empty one.
    if (panel.ArchiveMode != 0)
        return {};
    return NativeRowPath(panel, row);
}

bool ExchangeController::Launch(const QString& desktopId, const QList<QByteArray>& nativePaths, QString* error) {
    const auto entry = FindDesktopEntry(desktopId);
    if (!entry) {
        if (error)
            *error = QStringLiteral("The application %1 cannot be found.").arg(desktopId);
        return false;
    }
    QList<QStringList> runs;
    QStringList files; // with escaped bytes where a name is not UTF-8, undone for the exec
    for (const QByteArray& p : nativePaths)
        files.append(PathFromNative(p));
    // One run with every file when the entry takes a list or there is at most one file; otherwise
    // one run per file. For example, three files with %f start the program three times.
    if (TakesManyFiles(*entry) || files.size() <= 1) {
        runs.append(files);
    } else {
        for (const QString& f : files)
            runs.append(QStringList{f});
    }
    for (const QStringList& run : runs) {
        const QStringList argv = ExpandExec(*entry, run, error);
        // ExpandExec signals failure with an empty list, and the remaining runs are then not
        // started.
        if (argv.isEmpty())
            return false;
        // Working folder: the entry's own, else the first file's folder, else "/".
        QByteArray dir = NativePath(entry->WorkingDirectory);
        if (dir.isEmpty() && !run.isEmpty())
            dir = NativePath(FolderOf(NativePath(run.first())));
        if (dir.isEmpty())
            dir = "/";
        QList<QByteArray> native;
        for (const QString& arg : argv)
            native.append(NativePath(arg));
        // Stops at the first run that cannot start; runs already started keep running.
        if (!StartDetachedNative(native, dir, error))
            return false;
    }
    return true;
}

void ExchangeController::OpenFile(const QByteArray& nativePath) {
    // Executables start directly in their own folder; any other file goes to the default
    // application for its MIME type.
    if (IsDirectExecutable(nativePath)) {
        QString error;
        if (!StartDetachedNative({nativePath}, NativePath(FolderOf(nativePath)), &error))
            ShowError(error);
        return;
    }
    QString error;
    const auto app = DefaultApplication(MimeOf(nativePath), &error);
    if (!app) {
        ShowError(QStringLiteral("%1\n%2").arg(QFile::decodeName(nativePath), error));
        return;
    }
    if (!Launch(app->Id, {nativePath}, &error))
        ShowError(error);
}

void ExchangeController::CopyFileToClipboard() {
    const int sideNo = window_.scene().ActiveSide;
    const FilePanel& side = window_.panels().Side(sideNo);
    // Cursor is 1-based, valid over 1..size; 0 or beyond the end means there is no row.
    if (side.Cursor < 1 || side.Cursor > int(side.Rows.size()))
        return;
    const QString name = side.Rows[size_t(side.Cursor - 1)].Name;
    const QByteArray path = RowNativePath(sideNo, side.Cursor);
    // Without a native path, as for an archive row, only the name goes to the clipboard as text.
    if (path.isEmpty()) {
        QApplication::clipboard()->setText(name);
        return;
    }
    // A file list for programs that paste files; the bare name for those that paste text.
    auto data = MakeFileListData({path});
    data->setData(QStringLiteral("text/plain;charset=utf-8"), name.toUtf8());
    data->setText(name);
    QApplication::clipboard()->setMimeData(data.release());
}

void ExchangeController::CopyPathToClipboard() {
    const FilePanel& side = window_.panels().Side(window_.scene().ActiveSide);
    if (side.Cursor < 1 || side.Cursor > int(side.Rows.size()))
        return;
    const QString name = side.Rows[size_t(side.Cursor - 1)].Name;
    // On the drive list the name alone, else the display path with the name appended.
    QApplication::clipboard()->setText(side.Path == kDrivePath ? name : DisplayPath(side.Path) + name);
}

QList<QByteArray> ExchangeController::SelectionPaths() const {
    QList<QByteArray> out;
    // Every selected entry is taken as it is, without checking whether it lies in an archive.
    for (const Sinfo& s : window_.panels().Selection)
        out.append(NativePath(s.Dir + s.Name));
    return out;
}

QList<QByteArray> ExchangeController::DragPaths(int sideNo, int row, bool* copiesMade) {
    PanelsState& p = window_.panels();
    FilePanel& side = p.Side(sideNo);
    QList<QByteArray> paths;
    *copiesMade = false; // the paths are copies of archive members, made for this drag
    if (row < 1 || row > int(side.Rows.size()) || side.Path == kDrivePath)
        return paths;
    // The selection is dragged only when the pressed row is itself selected; otherwise only that
    // row is dragged.
    if (side.Rows[size_t(row - 1)].Selected && !p.Selection.empty()) {
        // Members of archives among the selection are copied out first, like the cursor's row:
        // the other program gets files that exist.
        QStringList members;
        for (const Sinfo& s : p.Selection) {
            if (SplitArchivePath(s.Dir).Mode != ArchiveModeNone)
                members << s.Dir + s.Name;
            else
                paths.append(NativePath(s.Dir + s.Name));
        }
        if (!members.isEmpty()) {
            const QList<QByteArray> copies = extractMembersForDrag ? extractMembersForDrag(members) : QList<QByteArray>();
            // When extraction yields nothing or no extractor is set, the whole drag is dropped,
            // plain paths included.
            if (copies.isEmpty())
                return {};
            paths.append(copies);
            *copiesMade = true;
        }
        // The marks go at once: the receiver does the copying, and the change watch refreshes.
        if (clearSelection)
            clearSelection();
    } else if (side.ArchiveMode != 0) {
        // An archive row is extracted through extractForDrag. Without it, paths stays empty and
        // StartDrag does nothing, even though copiesMade is set.
        if (extractForDrag)
            paths = extractForDrag(sideNo, {row});
        *copiesMade = true;
    } else {
        paths.append(RowNativePath(sideNo, row));
    }
    return paths;
}

void ExchangeController::StartDrag(int sideNo, int row) {
    const FilePanel& side = window_.panels().Side(sideNo);
    if (row < 1 || row > int(side.Rows.size()) || side.Path == kDrivePath)
        return;
    const QString iconName = side.Rows[size_t(row - 1)].IconName;
    const QString genericIconName = side.Rows[size_t(row - 1)].GenericIconName;
    bool copiesMade = false;
    const QList<QByteArray> paths = DragPaths(sideNo, row, &copiesMade);
    if (paths.isEmpty())
        return;
    // The drag is parented to the scene panel.
    auto* drag = new QDrag(window_.scenePanel());
    drag->setMimeData(MakeFileListData(paths).release());
    const QIcon icon = QIcon::fromTheme(iconName, QIcon::fromTheme(genericIconName));
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(32, 32));
    // exec blocks until the drop ends; Move is the default action.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Only for extracted copies: DropEnded learns whether any drop happened, i.e. whether the
    // action was other than IgnoreAction.
    if (copiesMade && window_.archives())
        window_.archives()->DropEnded(paths, action != Qt::IgnoreAction);
}

QString ExchangeController::DropFolderAt(int x, int y, bool* archive) const {
    const SceneState& s = window_.scene();
    const PanelsState& p = window_.panels();
    // Empty inside the no-drop band or when DropTargetFor refuses the target. archive, when given,
    // reports whether the target lies in an archive, and without rowAt row 0 is used.
    if (InNoDropBand(y, s.Height, !p.Selection.empty()))
        return {};
    const int side = DropSideAt(x, s.Width);
    const int row = rowAt ? rowAt(side, x, y) : 0;
    const DropTarget t = DropTargetFor(p.Side(side), row);
    if (archive)
        *archive = t.Archive;
    return t.Accepted ? t.Folder : QString();
}

bool ExchangeController::eventFilter(QObject* watched, QEvent* event) {
    // Plain pointer comparisons: this also sees the events of the scene's own teardown.
    if (watched != view_ || watched == nullptr) {
        if (watched != surface_ || watched == nullptr)
            return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
        // Drag events are consumed here, so neither the scene nor the surface processes them
        // further.
        DragMove(static_cast<QDragEnterEvent*>(event), true);
        return true;
    case QEvent::DragMove:
        DragMove(static_cast<QDragMoveEvent*>(event), false);
        return true;
    case QEvent::DragLeave:
        // DragLeave is consumed as well; no hover state is kept that would need clearing.
        return true;
    case QEvent::Drop:
        Drop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

void ExchangeController::DragMove(QDragMoveEvent* e, bool enter) {
    const QMimeData* data = e->mimeData();
    if (!data || LocalFilesOf(*data).isEmpty()) {
        e->ignore();
        return;
    }
    if (enter)
        window_.scenePanel()->setFocus();
    // Event positions are in logical pixels, and multiplying by the device pixel ratio gives
    // device pixels; e.g. 100,50 at ratio 2 becomes 200,100.
    const QPoint pos = (e->position() * window_.scenePanel()->devicePixelRatioF()).toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const Qt::DropActions allowed = e->possibleActions();
    // Ctrl and Shift, combined with the actions the source allows, choose copy, move or none.
    const DropEffect effect = DropEffectFor(mods & Qt::ControlModifier, mods & Qt::ShiftModifier,
                                            allowed & Qt::CopyAction, allowed & Qt::MoveAction);
    // Refused where no folder accepts the drop, so no drop is offered at that spot.
    if (effect == DropEffect::None || DropFolderAt(pos.x(), pos.y()).isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(effect == DropEffect::Move ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
}

void ExchangeController::Drop(QDropEvent* e) {
    const QMimeData* data = e->mimeData();
    const QList<QByteArray> files = data ? LocalFilesOf(*data) : QList<QByteArray>{};
    const QPoint pos = (e->position() * window_.scenePanel()->devicePixelRatioF()).toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const Qt::DropActions allowed = e->possibleActions();
    const DropEffect effect = DropEffectFor(mods & Qt::ControlModifier, mods & Qt::ShiftModifier,
                                            allowed & Qt::CopyAction, allowed & Qt::MoveAction);
    // No folder is looked up when the data holds no local files, which refuses the drop.
    const QString folder = files.isEmpty() ? QString() : DropFolderAt(pos.x(), pos.y());
    if (effect == DropEffect::None || folder.isEmpty()) {
        e->ignore();
        return;
    }
    const bool move = effect == DropEffect::Move;
    // The action is set and the event accepted before the transfer is started.
    e->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
    if (transferInto)
        transferInto(files, folder, move);
}

void ExchangeController::FillOpenWith(QMenu* menu, const QList<QByteArray>& paths) {
    // paths must not be empty, since first() is taken. The MIME type of the first path alone picks
    // the applications for all of them.
    const QList<DesktopEntry> apps = ApplicationsFor(MimeOf(paths.first()));
    if (apps.isEmpty()) {
        menu->setEnabled(false);
        return;
    }
    for (const DesktopEntry& app : apps) {
        if (app.NoDisplay)
            continue;
        QAction* a = menu->addAction(QIcon::fromTheme(app.Icon), app.Name.isEmpty() ? app.Id : app.Name);
        const QString id = app.Id;
        // paths and id are captured by value; the menu owns the action, so the lambda lives
        // exactly as long as the menu.
        connect(a, &QAction::triggered, this, [this, id, paths] {
            QString error;
            if (!Launch(id, paths, &error))
                ShowError(error);
        });
    }
}

void ExchangeController::ShowContextMenu(int sideNo, int row, const QPoint& globalPos) {
    PanelsState& p = window_.panels();
    FilePanel& side = p.Side(sideNo);
    if (row < 1 || row > int(side.Rows.size()) || side.Path == kDrivePath)
        return;
    const bool inArchive = side.ArchiveMode != 0;
    // Acts on the selection only when the pressed row is selected. Otherwise it acts on that row
    // alone, which has no path inside an archive.
    const bool forSelection = side.Rows[size_t(row - 1)].Selected && !p.Selection.empty();
    QList<QByteArray> paths;
    if (forSelection)
        paths = SelectionPaths();
    else if (!inArchive)
        paths.append(RowNativePath(sideNo, row));
    // rowPath is the Copy path text used when paths is empty, as for an archive row.
    const QString rowPath = DisplayPath(side.Path) + side.Rows[size_t(row - 1)].Name;

    window_.FormDeactivate();
    QMenu menu(&window_);
    QAction* open = menu.addAction(QIcon::fromTheme(QStringLiteral("document-open")), tr("Open"));
    connect(open, &QAction::triggered, this, [this, sideNo, row, inArchive, forSelection, paths] {
        // A single archive row opens through openArchiveMember; otherwise each path opens through
        // OpenFile.
        if (inArchive && !forSelection) {
            if (openArchiveMember)
                openArchiveMember(sideNo, row);
            return;
        }
        for (const QByteArray& path : paths)
            OpenFile(path);
    });
    // all_of over an empty list is true, so empty paths count as all folders. Open With is offered
    // only when at least one path is not a folder.
    const bool allDirs = std::all_of(paths.begin(), paths.end(),
                                     [](const QByteArray& f) {
                                         struct stat st{};
                                         return ::stat(f.constData(), &st) == 0 && S_ISDIR(st.st_mode);
                                     });
    if (!paths.isEmpty() && !allDirs) {
        QMenu* with = menu.addMenu(tr("Open With"));
        FillOpenWith(with, paths);
    } else if (!paths.isEmpty() && forSelection) {
        // A selection made only of folders cannot be opened from here.
        open->setEnabled(false);
    }
    if (!paths.isEmpty() && side.Rows[size_t(row - 1)].IsDirectory && !forSelection)
        open->setEnabled(false); // folders open by double click in the panel itself
    menu.addSeparator();
    QAction* copy = menu.addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), tr("Copy"));
    QAction* cut = menu.addAction(QIcon::fromTheme(QStringLiteral("edit-cut")), tr("Cut"));
    QAction* copyPath = menu.addAction(tr("Copy path"));
    copy->setEnabled(!paths.isEmpty());
    cut->setEnabled(!paths.isEmpty());
    connect(copy, &QAction::triggered, this,
            [paths] { QApplication::clipboard()->setMimeData(MakeFileListData(paths).release()); });
    connect(cut, &QAction::triggered, this,
            [paths] { QApplication::clipboard()->setMimeData(MakeFileListData(paths, true).release()); });
    connect(copyPath, &QAction::triggered, this, [paths, rowPath] {
        QStringList text;
        for (const QByteArray& p : paths)
            text.append(DisplayPath(PathFromNative(p)));
        QApplication::clipboard()->setText(text.isEmpty() ? rowPath : text.join(QLatin1Char('\n')));
    });
    menu.addSeparator();
    QAction* trash = menu.addAction(QIcon::fromTheme(QStringLiteral("user-trash")), tr("Move to Trash"));
    QAction* forGood = menu.addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Delete permanently"));
    // Both delete actions stay disabled without deleteFiles, so their lambdas never call an empty
    // function.
    trash->setEnabled(!paths.isEmpty() && deleteFiles != nullptr);
    forGood->setEnabled(!paths.isEmpty() && deleteFiles != nullptr);
    connect(trash, &QAction::triggered, this, [this, paths] { deleteFiles(paths, false); });
    connect(forGood, &QAction::triggered, this, [this, paths] { deleteFiles(paths, true); });
    menu.addSeparator();
    QAction* props = menu.addAction(QIcon::fromTheme(QStringLiteral("document-properties")), tr("Properties"));
    props->setEnabled(!paths.isEmpty());
    if (side.ArchiveMode == ArchiveModeRemote && !forSelection) {
        // A server's file: what its listing told (nothing more is asked of the server).
        props->setEnabled(true);
        // Item is 0-based while row is 1-based.
        const Myf item = side.Names.Item(row - 1);
        connect(props, &QAction::triggered, this,
                [this, item, rowPath] { ShowRemoteProperties(item, rowPath); });
    } else {
        connect(props, &QAction::triggered, this, [this, paths] { ShowProperties(paths); });
    }
    menu.exec(globalPos);
}

void ExchangeController::ShowRemoteProperties(const Myf& item, const QString& address) {
    QString mode;
    // Bits 8 down to 0 hold rwx for owner, group and others, and bit%3 maps 2 to r, 1 to w and 0
    // to x. For example, mode 0755 prints rwxr-xr-x.
    for (int bit = 8; bit >= 0; --bit)
        mode += (item.Mode & (1u << bit)) ? QLatin1Char("xwr"[bit % 3]) : QLatin1Char('-');
    // Folders show no size.
    const QString size = item.IsDirectory() ? QString()
                                            : QLocale().formattedDataSize(item.Size) + QStringLiteral(" (") +
                                                  QLocale().toString(item.Size) + QStringLiteral(" B)");
    // ModifiedNs is in nanoseconds; dividing by 1000000 gives the milliseconds QDateTime expects.
    const QString text =
        tr("Location:") + u' ' + address + u'\n' +
        (size.isEmpty() ? QString() : tr("Size:") + u' ' + size + u'\n') + tr("Permissions:") + u' ' +
        (item.IsDirectory() ? u'd' : u'-') + mode + u'\n' + tr("Modified:") + u' ' +
        QLocale().toString(QDateTime::fromMSecsSinceEpoch(item.ModifiedNs / 1000000), QLocale::LongFormat);
    NoticeBox box(&window_, tr("Properties"), text);
    box.exec();
}

void ExchangeController::ShowProperties(const QList<QByteArray>& paths) {
    auto* dialog = new PropertiesDialog(&window_, paths);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ExchangeController::OpenArchiveMember(int sideNo, const QString& location) {
    ArchiveController* archives = window_.archives();
    const FilePanel& side = window_.panels().Side(sideNo);
    // location has to start with the side's path, and the rest of it is the member name.
    if (!archives || !location.startsWith(side.Path))
        return;
    const QString name = location.mid(side.Path.size());
    window_.FormDeactivate();
    YesNoBox box(&window_, window_.LanguageText(26), window_.LanguageText(67) + DisplayPath(name));
    // Only an answer of 1 from YesNoBox goes on.
    if (box.exec() != 1)
        return;
    // Unpacked on a worker (a large member takes its time); the program starts once it is there.
    window_.viewing()->UnpackMember(side.Path, name, [this](const QString& copyPath, const QString& tempName, qint64) {
        RunAndWait(NativePath(copyPath), tempName);
    });
}

void ExchangeController::RunAndWait(const QByteArray& copy, const QString& tempName) {
    QList<QByteArray> argv;
    // Programs start in ps/ under the temp folder unless their desktop entry names a working
    // folder.
    QByteArray dir = NativePath(window_.TempFolder() + QStringLiteral("ps/"));
    if (IsDirectExecutable(copy)) {
        argv = {copy};
    } else {
        QString error;
        const auto app = DefaultApplication(MimeOf(copy), &error);
        QStringList expanded;
        if (app)
            expanded = ExpandExec(*app, {PathFromNative(copy)}, &error);
        if (expanded.isEmpty()) {
            // Nothing to wait for: the desktop's opener gets the copy, and the copy is watched.
            if (!StartDetachedNative({"xdg-open", copy}, dir, &error)) {
                ShowError(error);
                return;
            }
            // Passing 0 ms makes ProgramEnded either write back a changed copy at once or start
            // watching it.
            ProgramEnded(copy, tempName, 0);
            return;
        }
        for (const QString& a : expanded)
            argv.append(NativePath(a));
        if (!app->WorkingDirectory.isEmpty())
            dir = NativePath(app->WorkingDirectory);
    }
    const pid_t pid = SpawnChild(argv, dir);
    if (pid < 0) {
        ShowError(QStringLiteral("%1 could not be started.").arg(QFile::decodeName(argv.first())));
        return;
    }
    // The wait runs on a thread of its own (the program may run for hours); its end comes back
    // to the GUI thread as a queued call. A detached thread, not a pool thread: the program may
    // outlive this window, and nothing must wait for it at exit.
    QPointer<ExchangeController> self(this);
    std::thread([pid, self, copy, tempName] {
        QElapsedTimer ran;
        ran.start();
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        const qint64 ms = ran.elapsed();
        // Posting to qApp with a queued connection runs the call on the GUI thread's event loop.
        QMetaObject::invokeMethod(
            qApp,
            [self, copy, tempName, ms] {
                if (self)
                    self->ProgramEnded(copy, tempName, ms);
            },
            Qt::QueuedConnection);
    }).detach();
}

void ExchangeController::ProgramEnded(const QByteArray& copy, const QString& tempName, qint64 ranMs) {
    // A copy that differs from what was extracted is written back now, however quickly its
    // program ended (many save and exit at once); an unchanged copy of a program that ended at
    // once was most likely handed to another instance, and is watched.
    if (ranMs >= kHandOffMs || MTimeNs(copy) < 0 || window_.archives()->CopyChanged(tempName)) {
        window_.archives()->WriteBackCopies(tempName);
        return;
    }
    Watched w;
    w.Copy = copy;
    w.TempName = tempName;
    // StartMTime is the time the copy had when the program ended; the watch writes back only once
    // the time has moved away from it.
    w.StartMTime = w.LastMTime = MTimeNs(copy, &w.LastSize);
    watched_.append(w);
    // The timer is created once and restarted for each new entry.
    if (!watchTimer_) {
        watchTimer_ = new QTimer(this);
        watchTimer_->setInterval(1000);
        connect(watchTimer_, &QTimer::timeout, this, &ExchangeController::WatchTick);
    }
    watchTimer_->start();
}

void ExchangeController::WatchTick() {
    // Walking backwards keeps removeAt from skipping the entry after a removed one.
    for (qsizetype i = watched_.size() - 1; i >= 0; --i) {
        Watched& w = watched_[i];
        qint64 size = -1;
        const qint64 mtime = MTimeNs(w.Copy, &size);
        bool done = mtime < 0; // gone: the write-back drops its entry
        // Any change of time or size resets the stability count.
        if (!done && (mtime != w.LastMTime || size != w.LastSize)) {
            w.LastMTime = mtime;
            w.LastSize = size;
            w.StableTicks = 0;
        } else if (!done && mtime != w.StartMTime && ++w.StableTicks >= kStableTicks) {
            done = true;
        }
        if (done) {
            // The name is copied before removeAt, which invalidates w.
            const QString keep = w.TempName;
            watched_.removeAt(i);
            window_.archives()->WriteBackCopies(keep);
        }
    }
    // The timer stops once nothing is left to watch.
    if (watched_.isEmpty())
        watchTimer_->stop();
}

} // namespace zev
