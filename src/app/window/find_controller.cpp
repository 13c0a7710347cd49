/*
 * Searches for files by masks, contained text and start folder, and shows the hits as a panel's
 * content. FindCommand opens FindDialog; Start runs FindFiles on a QtConcurrent thread, sharing a
 * cancel flag, a found count and the folder being searched through shared pointers that a 100 ms
 * timer reads into a progress box. Finished turns the result into panel content and keeps it in
 * shown_. An event filter on the scene makes Enter and double clicks go to a hit's folder and
 * Backspace go back to origin_, and after each file operation DropVanishedResults removes hits
 * that are gone.
 */
#include "app/window/find_controller.h"

#include "app/window/fileop_controller.h"
#include "app/window/input_controller.h"
#include "app/window/main_window.h"
#include "app/window/panel_controller.h"
#include "archives/archive_path.h"
#include "panels/navigation.h"
#include "platform/native_path.h"
#include "scene/scene_widget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutex>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <sys/stat.h>

namespace zev {

namespace {

// Language entries of the find dialog, its progress box and the results.
constexpr int kTextCaption = 270;
constexpr int kTextMasks = 271;
constexpr int kTextContaining = 272;
constexpr int kTextStartFolder = 273;
constexpr int kTextIntoArchives = 274;
constexpr int kTextSearch = 275;
constexpr int kTextCancel = 276;
constexpr int kTextSearching = 277;
constexpr int kTextFound = 278;
constexpr int kTextResults = 279;
constexpr int kTextResultsHeader = 315;
constexpr int kTextFolderType = 62; // type name of folders inside archives

} // namespace

FindDialog::FindDialog(MainWindow& window, const QString& startFolder) : QDialog(&window) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(window.LanguageText(kTextCaption));
    auto* form = new QFormLayout(this);
    // The mask starts as "*" and selected, so typing replaces it.
    masks_ = new QLineEdit(QStringLiteral("*"), this);
    masks_->setObjectName(QStringLiteral("FindMasks"));
    masks_->selectAll();
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("FindText"));
    folder_ = new QLineEdit(startFolder, this);
    folder_->setObjectName(QStringLiteral("FindFolder"));
    folder_->setMinimumWidth(360);
    archives_ = new QCheckBox(window.LanguageText(kTextIntoArchives), this);
    archives_->setObjectName(QStringLiteral("FindIntoArchives"));
    form->addRow(window.LanguageText(kTextMasks), masks_);
    form->addRow(window.LanguageText(kTextContaining), text_);
    form->addRow(window.LanguageText(kTextStartFolder), folder_);
    form->addRow(QString(), archives_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(window.LanguageText(kTextSearch), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(window.LanguageText(kTextCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

SearchRequest FindDialog::Request() const {
    SearchRequest r;
    // The folder is only trimmed here; Start adds its trailing slash.
    r.Masks = SplitSearchMasks(masks_->text());
    r.Text = text_->text();
    r.StartFolder = folder_->text().trimmed();
    r.IntoArchives = archives_->isChecked();
    return r;
}

FindController::FindController(MainWindow& window) : QObject(&window), window_(window) {
    // Sees the scene's keys and double clicks before the input controller: Enter, Backspace and
    // a double click mean something else on a results side.
    window_.scenePanel()->installEventFilter(this);
    // Nothing watches a results side; a file operation is what changes it from here.
    connect(window_.fileOps(), &FileOpController::operationFinished, this,
            &FindController::DropVanishedResults);
}

// Sides not showing results, or still loading, are left alone.
void FindController::DropVanishedResults() {
    for (int side = 1; side <= 2; ++side) {
        FilePanel& panel = window_.panels().Side(side);
        SearchResult& shown = shown_[size_t(side - 1)];
        if (!panel.SearchResults || window_.panelController()->Loading(side))
            continue;
        // Files on disk are asked for; members of archives are gone when the operation says
        // so, for themselves or for a folder above them.
        const QSet<QString>& reported = window_.fileOps()->LastGone();
        // A file on disk is gone when lstat fails; lstat looks at a link itself, so a link whose
        // target went still counts. An archive member is checked against LastGone by itself and
        // each prefix ending before a slash: "/x/a.zip/d/f" tests itself, "/x/a.zip/d", "/x/a.zip"
        // and "/x".
        const auto gone = [&reported](const SearchHit& hit) {
            struct stat st {};
            if (!hit.Native.isEmpty())
                return ::lstat(hit.Native.constData(), &st) != 0;
            for (qsizetype slash = hit.Path.size(); slash > 0; slash = hit.Path.lastIndexOf(u'/', slash - 1))
                if (reported.contains(hit.Path.left(slash)))
                    return true;
            return false;
        };
        const auto from = std::remove_if(shown.Hits.begin(), shown.Hits.end(), gone);
        // Nothing gone: the side is not rebuilt, so its cursor and view stay.
        if (from == shown.Hits.end())
            continue;
        shown.Hits.erase(from, shown.Hits.end());
        // Rebuilt in the side's current sort order and under the caption it already had.
        LoadedPanel content = MakeResultsContent(shown, panel.Order, window_.LanguageText(kTextFolderType));
        content.ResultsCaption = panel.ResultsCaption;
        // The cursor stays with its file, or goes to the nearest one left, not back to the top.
        content.Cursor = CursorAfterDrop(panel.Rows, panel.Cursor, content.Content.Rows);
        window_.panelController()->ShowContent(side, std::move(content));
    }
}

FindController::~FindController() {
    Cancel();
    // The search reads archives through the window's archive service, which goes with the
    // window: the worker is given a moment to see the cancel (it looks between blocks of 64 KB).
    // One stuck in a read of a vanished network file system is left behind, as a file
    // operation's worker is.
    QElapsedTimer waited;
    // Polls every 5 ms for at most 3000 ms; an absent or finished watcher ends the wait at once.
    waited.start();
    while (watcher_ && !watcher_->isFinished() && waited.elapsed() < 3000)
        QThread::msleep(5);
}

void FindController::FindCommand() {
    if (Running())
        return;
    const int side = window_.scene().ActiveSide;
    const FilePanel& panel = window_.panels().Side(side);
    // On the drive list or a results side the search starts where the last search on this side
    // started; otherwise in the side's folder.
    QString start = panel.Path == kDrivePath || panel.SearchResults ? origin_[size_t(side - 1)] : panel.Path;
    // Inside an archive the folder holding the archive file is used: "/home/u/a.zip" gives
    // "/home/u/"; from the drive list, "/".
    if (start.isEmpty() || SplitArchivePath(start).Mode != ArchiveModeNone)
        start = panel.Path == kDrivePath ? QStringLiteral("/")
                                         : SplitArchivePath(start).ArchiveFile.section(u'/', 0, -2) + u'/';
    window_.FormDeactivate();
    FindDialog dialog(window_, DisplayPath(start));
    const int result = dialog.exec();
    // Focus returns to the scene whether the dialog was accepted or not.
    window_.activateWindow();
    window_.scenePanel()->setFocus();
    if (result == QDialog::Accepted)
        Start(side, dialog.Request());
}

void FindController::Start(int side, SearchRequest request) {
    // One search at a time; Start while one runs does nothing.
    if (Running())
        return;
    // With the slash added, "/home/u" and "/home/u/" name the same start.
    if (!request.StartFolder.endsWith(u'/'))
        request.StartFolder += u'/';
    startFolder_ = request.StartFolder;
    // Flag, count, folder and lock live in shared pointers, fresh for each search, so the worker's
    // callbacks and the timer's lambda keep them valid as long as either holds them, and an
    // earlier search's callbacks never touch this one.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    found_ = std::make_shared<std::atomic<int>>(0);
    auto currentFolder = std::make_shared<QString>();
    auto folderLock = std::make_shared<QMutex>();
    request.Cancelled = [cancel = cancel_] { return cancel->load(); };
    request.Archives = &window_.archiveService();
    // Called on the search thread: the count is atomic and the folder is written under folderLock,
    // which the timer also takes before reading it.
    request.Progress = [found = found_, currentFolder, folderLock](const QString& folder, int count) {
        found->store(count);
        QMutexLocker lock(folderLock.get());
        *currentFolder = folder;
    };

    progress_ = new QProgressDialog(&window_);
    progress_->setObjectName(QStringLiteral("FindProgress"));
    progress_->setWindowTitle(window_.LanguageText(kTextCaption));
    progress_->setRange(0, 0);
    progress_->setCancelButtonText(window_.LanguageText(kTextCancel));
    // A search shorter than 300 ms shows no box.
    progress_->setMinimumDuration(300);
    // The box deletes itself on close, and the timer, its child, goes with it.
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    connect(progress_, &QProgressDialog::canceled, this, &FindController::Cancel);
    auto* tick = new QTimer(progress_);
    connect(tick, &QTimer::timeout, this, [this, currentFolder, folderLock] {
        // The box may already be closed and deleted.
        if (!progress_)
            return;
        QMutexLocker lock(folderLock.get());
        progress_->setLabelText(
            window_.LanguageText(kTextSearching).replace(QLatin1String("%1"), DisplayPath(*currentFolder)) +
            u'\n' +
            window_.LanguageText(kTextFound).replace(QLatin1String("%1"), QString::number(found_->load())));
    });
    tick->start(100);

    watcher_ = new QFutureWatcher<SearchResult>(this);
    connect(watcher_, &QFutureWatcher<SearchResult>::finished, this, [this, side] { Finished(side); });
    // The request is moved into the task; the watcher's finished signal brings Finished to the GUI
    // thread with the side the search was started for.
    watcher_->setFuture(QtConcurrent::run([request = std::move(request)] { return FindFiles(request); }));
}

void FindController::Cancel() {
    // Only sets the flag; FindFiles stops when it next checks, and Finished still runs.
    if (cancel_)
        cancel_->store(true);
}

void FindController::Finished(int side) {
    // The result is taken, not copied; the watcher is deleted later since this runs from its own
    // signal.
    SearchResult result = watcher_->future().takeResult();
    watcher_->deleteLater();
    watcher_ = nullptr;
    if (progress_)
        progress_->close();
    window_.activateWindow();
    window_.scenePanel()->setFocus();
    // An error goes to the status line and leaves the side as it was.
    if (!result.Error.isEmpty()) {
        window_.ShowError(result.Error);
        return;
    }
    // A cancelled search still shows what it found so far.
    FilePanel& panel = window_.panels().Side(side);
    // While a side goes on showing results origin_ keeps the first search's start folder, so
    // Backspace leads back there.
    origin_[size_t(side - 1)] = panel.SearchResults ? origin_[size_t(side - 1)] : startFolder_;
    LoadedPanel content = MakeResultsContent(result, panel.Order, window_.LanguageText(kTextFolderType));
    content.ResultsCaption =
        window_.LanguageText(kTextResultsHeader).replace(QLatin1String("%1"), DisplayPath(startFolder_));
    // shown_ keeps the hits so DropVanishedResults can rebuild the side later.
    shown_[size_t(side - 1)] = std::move(result);
    window_.panelController()->ShowContent(side, std::move(content));
    // Said once the results are in: a side that loads clears what was said about earlier loads.
    const QString said =
        window_.LanguageText(kTextResults) + QStringLiteral(": ") +
        window_.LanguageText(kTextFound)
            .replace(QLatin1String("%1"), QString::number(shown_[size_t(side - 1)].Hits.size()));
    auto* wait = new QTimer(this);
    // Polls every 50 ms until the side stops loading or the deadline runs out; the message is
    // shown only if the side still shows results by then.
    auto deadline = std::make_shared<int>(400); // 20 s of 50 ms ticks
    connect(wait, &QTimer::timeout, this, [this, wait, side, said, deadline] {
        if (window_.panelController()->Loading(side) && --*deadline > 0)
            return;
        wait->deleteLater();
        if (window_.panels().Side(side).SearchResults)
            window_.ShowError(said, side);
    });
    wait->start(50);
}

void FindController::GoToResult(int side, int row) {
    FilePanel& panel = window_.panels().Side(side);
    // An empty path, or any side still loading, ends here. Otherwise "/home/u/a.txt" gives folder
    // "/home/u/" and name "a.txt", which the navigation puts the cursor on.
    const QString path = RowPath(panel, row);
    if (path.isEmpty() || window_.panelController()->Loading())
        return;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    window_.input()->Execute(side, NavigateTo(panel, folder + kAllFilesMask, path.mid(slash + 1)));
}

bool FindController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.scenePanel())
        return false;
    SceneState& s = window_.scene();
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        const int side = s.ActiveSide;
        FilePanel& panel = window_.panels().Side(side);
        // Sides not showing results, and blocked input, leave keys to the input controller.
        if (!panel.SearchResults || s.InputBlocked)
            return false;
        // Plain allows the keypad modifier, so the keypad's Enter counts.
        const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain && !panel.Rows.empty()) {
            GoToResult(side, panel.Cursor);
            // true consumes the key, so the input controller never sees it.
            return true;
        }
        if (e->key() == Qt::Key_Backspace && plain && !origin_[size_t(side - 1)].isEmpty() &&
            !window_.panelController()->Loading()) {
            window_.input()->Execute(side, NavigateTo(panel, origin_[size_t(side - 1)] + kAllFilesMask));
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* e = static_cast<QMouseEvent*>(event);
        // Double clicks go by the front side, keys by the active side.
        const int side = s.FrontSide;
        if (!window_.panels().Side(side).SearchResults || e->button() != Qt::LeftButton)
            return false;
        // The position is scaled to device pixels for RowAt; a row below 1 is no row, and the
        // click passes on.
        const QPoint p = (e->position() * window_.scenePanel()->devicePixelRatioF()).toPoint();
        const int row = window_.input()->RowAt(side, p.x(), p.y());
        if (row < 1)
            return false;
        GoToResult(side, row);
        return true;
    }
    return false;
}

} // namespace zev
