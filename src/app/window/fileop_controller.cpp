/*
 * Runs copy, move and delete on a worker thread, answers the worker's questions on the GUI thread,
 * and carries out the Mark commands that change the panels' selection. A command goes Snapshot,
 * then StartInput, then FileOpWorker::run, which holds the window's operation lock while
 * RunFileOperation works on the snapshot. The worker's Ask and ReleaseSelection block while
 * HandleDialogRequest or ReleaseSelection run on the GUI thread. cancel_ and progress_ are shared
 * with the worker through its OpContext, and a 100 ms timer shows progress_ in a progress box.
 * WorkerFinished, queued from the thread's finished signal, collects the errors and removed paths,
 * deletes the worker and emits operationFinished; while worker_ is set, new operations are
 * refused.
 */
#include "app/window/fileop_controller.h"
#include "app/window/panel_controller.h"
#include "app/window/remote_prompts.h"
#include "archives/archive_path.h"
#include "fileops/overwrite_details.h"

#include "app/window/boxes.h"
#include "app/window/fileop_boxes.h"
#include "app/window/main_window.h"
#include "archives/archive_path.h"
#include "panels/selection.h"
#include "platform/native_path.h"
#include "scene/scene_widget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>

namespace zev {

using namespace fileops;

namespace {
// Language entries of the overwrite question's file lines.
constexpr int kTextExistingFile = 267;
constexpr int kTextNewFile = 268;
} // namespace

// The worker of one file operation. It takes the operation lock for its whole run and never
// touches the panels: it works on the snapshot taken when the command started. Archives are
// read and changed through the window's archive service, whose writer locks keep it from
// committing over a write-back or a Compression of the same archive.
class FileOpController::FileOpWorker : public QThread, public OperationHost {
public:
    // The context points at the controller's own cancel flag and counters, so the progress timer
    // and the Cancel button see and steer this run without any further calls.
    FileOpWorker(FileOpController& owner, OperationInput input, QMutex& operationLock)
        : owner_(owner), input_(std::move(input)), lock_(operationLock) {
        ctx.Cancel = &owner.cancel_;
        ctx.Progress = &owner.progress_;
    }
    OpContext ctx;

    // The lambda captures result by reference, which holds only because the blocking connection
    // keeps this thread waiting until the GUI thread has run it; kResultClosed stays if the call
    // never runs.
    int Ask(int request, const QString& text) override {
        int result = kResultClosed;
        // The box is shown on the GUI thread; this thread waits for the answer.
        QMetaObject::invokeMethod(
            &owner_, [&] { result = owner_.HandleDialogRequest(request, text); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // Blocks like Ask, so the entries are gone from the panels' selection before the worker goes
    // on.
    void ReleaseSelection(const QSet<QString>& done) override {
        QMetaObject::invokeMethod(&owner_, [&] { owner_.ReleaseSelection(done); }, Qt::BlockingQueuedConnection);
    }
    ArchiveService& Archives() override { return owner_.window_.archiveService(); }
    // Read by the GUI thread once the worker has finished.
    void Gone(const QSet<QString>& paths) override { gone.unite(paths); }
    // Grows with each Gone call, since unite keeps earlier reports; WorkerFinished moves it out
    // after wait().
    QSet<QString> gone;

protected:
    void run() override {
        // Held for the whole run, so any other holder of the operation lock waits until this
        // operation ends.
        QMutexLocker locker(&lock_);
        RunFileOperation(*this, ctx, input_);
    }

private:
    FileOpController& owner_;
    OperationInput input_;
    QMutex& lock_;
};

// How long closing waits for a cancelled worker.
constexpr qint64 kStopWaitMs = 3000;

// 100 ms is how often ShowProgress refreshes the label; the box itself appears only after 500 ms
// of work.
FileOpController::FileOpController(MainWindow& window) : QObject(&window), window_(window) {
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &FileOpController::ShowProgress);
}

FileOpController::~FileOpController() {
    // A running worker is asked to stop and waited for, up to kStopWaitMs, before the controller's
    // members go.
    StopWorker();
}

void FileOpController::StopWorker() {
    if (worker_ == nullptr)
        return;
    cancel_ = true;
    // A question box may be waiting on this thread; the worker gets "closed" answers from
    // here on because the window is going. The wait is bounded: a worker stuck in a system
    // call (a network file system that went away) must not freeze the window; it is left
    // behind and ends with the process.
    QElapsedTimer waited;
    waited.start();
    // Polls in 20 ms steps; each round delivers the calls the worker posted to this object, so a
    // worker blocked in Ask or ReleaseSelection is released instead of waiting on this loop
    // forever (Ask then gets kResultClosed, since cancel_ is set).
    while (!worker_->wait(20)) {
        QCoreApplication::sendPostedEvents(this);
        if (waited.elapsed() > kStopWaitMs) {
            const QString note = QStringLiteral("The file operation did not stop; it was abandoned");
            window_.statusPanel(2)->setText(note);
            qWarning("%s", qPrintable(note));
            worker_ = nullptr; // deleting a running thread would end the program
            abandoned_ = true;
            return;
        }
    }
    // Reached only once wait has succeeded, so the thread has returned from run.
    delete worker_;
    worker_ = nullptr;
}

// Copies everything the worker needs at the start: the language texts, both sides' paths, row
// names and cursor file, and the selection, so the worker never reads panel state while the user
// keeps working.
OperationInput FileOpController::Snapshot(int code) const {
    OperationInput in;
    in.Code = code;
    in.ActiveSide = window_.scene().ActiveSide;
    in.TempFolder = window_.TempFolder();
    for (int t : {kTextCaption, kTextCopyIntoSelf, kTextCopyIntoInside, kTextOverwrite, kTextMoveIntoSelf,
                  kTextMoveIntoInside, kTextDeleteQuestion, kTextDeleteQuestionEnd, kTextDeleteToTrash,
                  kTextDeleteForGood})
        in.Texts[t] = window_.LanguageText(t);
    const PanelsState& p = window_.panels();
    // Sides are numbered 1 and 2; in.Sides is indexed 0 and 1.
    for (int side = 1; side <= 2; ++side) {
        const FilePanel& panel = p.Side(side);
        SideSnapshot& s = in.Sides[size_t(side - 1)];
        s.Path = panel.Path;
        s.ArchiveMode = panel.ArchiveMode;
        s.RowNames.reserve(qsizetype(panel.Rows.size()));
        for (const Finfo& r : panel.Rows)
            s.RowNames << r.Name;
        // Cursor is 1-based: with 5 rows a cursor of 5 names Rows[4]; the drive list and a cursor
        // out of range leave the cursor name empty.
        if (panel.Path != kDrivePath && panel.Cursor >= 1 && panel.Cursor <= int(panel.Rows.size())) {
            s.CursorName = panel.Rows[size_t(panel.Cursor - 1)].Name;
            // Falls back to the UTF-8 of the shown name when Names holds fewer entries than the
            // cursor position.
            s.CursorNative = panel.Cursor <= panel.Names.size() ? panel.Names.Item(panel.Cursor - 1).NativeName()
                                                                : s.CursorName.toUtf8();
        }
    }
    for (const Sinfo& e : p.Selection)
        in.Selection.push_back({e.Dir, e.Name, e.NativeName()});
    // Search results are no folder to copy or move into (their Path only prefixes the rows'
    // full paths): such a target reads as the drive list, which takes nothing.
    const int target = code == kOpCopyToSide2 || code == kOpMoveToSide2 ? 2
                       : code == kOpCopyToSide1 || code == kOpMoveToSide1 ? 1
                                                                          : 0;
    // For example kOpMoveToSide1 gives target 1; deletes give 0 and keep both paths as they are.
    if (target != 0 && p.Side(target).SearchResults)
        in.Sides[size_t(target - 1)].Path = kDrivePath;
    return in;
}

void FileOpController::StartOperation(int code) {
    // Making a folder asks its question and runs right here on the GUI thread, not on a worker,
    // yet it is still refused while a worker runs.
    if (code == kOpMakeDir) {
        if (worker_ == nullptr)
            MakeDirCommand();
        else
            window_.ShowError(QStringLiteral("Busy: a file operation is still running"));
        return;
    }
    StartInput(Snapshot(code));
}

// Splits each native path at its last slash: "/home/u/a.txt" gives folder "/home/u/" and name
// "a.txt". A path with no slash or ending in one, such as "/home/u/", is dropped, so the result
// can be empty.
std::vector<SelectedItem> FileOpController::ItemsOf(const QList<QByteArray>& files) {
    std::vector<SelectedItem> items;
    for (const QByteArray& f : files) {
        const qsizetype slash = f.lastIndexOf('/');
        if (slash < 0 || slash + 1 == f.size())
            continue;
        const QByteArray name = f.mid(slash + 1);
        items.push_back({PathFromNative(f.left(slash + 1)), DisplayPath(PathFromNative(name)), name});
    }
    return items;
}

void FileOpController::StartTransfer(const QList<QByteArray>& files, const QString& folder, bool move) {
    // The files stand in for a selection of side 1 and the folder for side 2.
    OperationInput in = Snapshot(move ? kOpMoveToSide2 : kOpCopyToSide2);
    // The given files are the source whichever side is active, so side 1 is made the active side
    // of the snapshot.
    in.ActiveSide = 1;
    in.Selection = ItemsOf(files);
    // Nothing usable was passed: no operation starts and nothing is said.
    if (in.Selection.empty())
        return;
    SideSnapshot& target = in.Sides[1];
    // When side 2 already shows this folder its snapshot rows stay; otherwise the target side is
    // rebuilt from the folder path alone.
    if (target.Path != folder) {
        target.Path = folder;
        target.ArchiveMode = SplitArchivePath(folder).Mode;
        target.RowNames.clear();
        // Only a plain folder is listed, hidden and system entries included; an archive folder
        // target keeps an empty name list.
        if (target.ArchiveMode == 0) {
            // The names already there, for the overwrite question.
            const QDir dir(QFile::decodeName(zev::NativePath(folder)));
            for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                target.RowNames << name;
        }
    }
    StartInput(std::move(in));
}

void FileOpController::StartDelete(const QList<QByteArray>& files, bool forGood) {
    OperationInput in = Snapshot(forGood ? kOpDeleteForGood : kOpDelete);
    in.Selection = ItemsOf(files);
    if (!in.Selection.empty())
        StartInput(std::move(in));
}

void FileOpController::StartInput(OperationInput in) {
    if (worker_ != nullptr) {
        // One operation at a time: the second command is refused, and said so.
        window_.ShowError(QStringLiteral("Busy: a file operation is still running"));
        return;
    }
    const int code = in.Code;
    lastInput_ = in; // the overwrite question looks up the files it is about
    pendingOperation_ = code;
    // Flag and counters are reset before the worker starts, since the worker and the timer read
    // them from its first moment.
    cancel_ = false;
    progress_.Bytes = 0;
    progress_.Items = 0;
    progress_.SetName({});
    worker_ = new FileOpWorker(*this, std::move(in), window_.operationLock());
    // Queued so that WorkerFinished runs on the GUI thread; it still waits for the thread before
    // deleting it.
    connect(worker_, &QThread::finished, this, &FileOpController::WorkerFinished, Qt::QueuedConnection);
    // startedMs_ is the clock ShowProgress compares with its 500 ms threshold.
    startedMs_ = QDateTime::currentMSecsSinceEpoch();
    progressTimer_.start();
    worker_->start(QThread::IdlePriority);
}

void FileOpController::CopyCommand() {
    StartOperation(window_.scene().ActiveSide == 1 ? kOpCopyToSide2 : kOpCopyToSide1);
}

void FileOpController::MoveCommand() {
    StartOperation(window_.scene().ActiveSide == 1 ? kOpMoveToSide2 : kOpMoveToSide1);
}

void FileOpController::DeleteCommand(bool forGood) {
    StartOperation(forGood ? kOpDeleteForGood : kOpDelete);
}

void FileOpController::MakeRemoteFolder(const QString& folder) {
    MakeFolderBox box(&window_, window_.LanguageText(kTextCaption), window_.LanguageText(kTextNewFolder));
    // A result other than 1 (OK), or an empty name, ends the command without asking the server.
    if (box.exec() != 1 || box.Name().isEmpty())
        return;
    const QString name = box.Name();
    ArchiveService& service = window_.archiveService();
    // The server answers on a worker; the window keeps drawing meanwhile.
    const ArchiveResult r = RunOffGuiThread(
        [&service, folder, name] { return service.MakeFolder(service.Environment(), folder, name); });
    // On success the callback gets the active side, and the sides showing servers are refreshed.
    if (r.Ok) {
        if (onFolderMade)
            onFolderMade(window_.scene().ActiveSide, folder, name);
        window_.panelController()->RefreshRemoteSides();
        return;
    }
    // The server's error text follows the language's line about the folder not being made.
    NoticeBox error(&window_, window_.LanguageText(kTextCaption),
                    window_.LanguageText(kTextCannotMakeDir) + u'\n' + r.Error);
    error.exec();
}

void FileOpController::MakeDirCommand() {
    FilePanel& panel = window_.panels().Side(window_.scene().ActiveSide);
    // The drive list and search results are no folder to make one in.
    if (panel.Path == kDrivePath || panel.SearchResults)
        return;
    window_.FormDeactivate();
    // Server folders go through the archive service; any other archive kind is refused with a
    // notice.
    if (panel.ArchiveMode == ArchiveModeRemote) {
        MakeRemoteFolder(panel.Path);
        return;
    }
    if (panel.ArchiveMode != 0) {
        NoticeBox box(&window_, window_.LanguageText(kTextCaption), window_.LanguageText(kTextNotSupported));
        box.exec();
        return;
    }
    const QString folder = panel.Path;
    MakeFolderBox box(&window_, window_.LanguageText(kTextCaption), window_.LanguageText(kTextNewFolder));
    if (box.exec() != 1)
        return;
    const QString name = box.Name();
    if (name.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(name);
    QString why;
    // Checked before touching the disk: a name holding a slash, "." and ".." are rejected, as is a
    // name over 259 characters or one whose encoded bytes exceed the file system's name limit for
    // this folder.
    if (name.contains(u'/') || name == u"." || name == u"..")
        why = QStringLiteral("\"%1\" is not a valid folder name").arg(name);
    else if (name.size() > 259 || native.size() > MaxNameLength(zev::NativePath(folder)))
        why = QStringLiteral("The name is too long for the file system");
    // A local context, not a worker's: its Errors receive MakeDirectory's failure and nothing else
    // reads it.
    OpContext ctx;
    // MakeDirectory runs only when the checks passed; a failed check skips it.
    if (why.isEmpty() && MakeDirectory(ctx, zev::NativePath(folder), native)) {
        if (onFolderMade)
            onFolderMade(window_.scene().ActiveSide, folder, name);
        return;
    }
    // The first error's text stands for the failure; with neither a check message nor an error,
    // the notice shows the language line alone.
    if (why.isEmpty() && !ctx.Errors.empty())
        why = ctx.Errors.front().Text();
    NoticeBox error(&window_, window_.LanguageText(kTextCaption), window_.LanguageText(kTextCannotMakeDir) + u'\n' + why);
    error.exec();
}

int FileOpController::HandleDialogRequest(int request, const QString& text) {
    // Once cancelled (closing, or Cancel pressed), every question answers kResultClosed without a
    // box, which is what lets StopWorker's wait finish.
    if (cancel_)
        return kResultClosed;
    window_.FormDeactivate();
    // Time spent answering is not work: the progress box steps aside and its clock restarts.
    questionOpen_ = true;
    if (progressBox_ != nullptr)
        progressBox_->hide();
    // Its destructor runs on every return below, after the box has closed: it clears
    // questionOpen_, restarts the clock, shows the progress box again and gives the scene its
    // focus back.
    const struct Resume {
        FileOpController* c;
        ~Resume() {
            c->questionOpen_ = false;
            c->startedMs_ = QDateTime::currentMSecsSinceEpoch();
            if (c->progressBox_ != nullptr)
                c->progressBox_->show();
            c->RefocusScene();
        }
    } resume{this};
    const QString caption = window_.LanguageText(kTextCaption);
    switch (request) {
    case kRequestMakeDir:
        MakeDirCommand();
        // The folder command's outcome is not passed back; 0 answers the request.
        return 0;
    case kRequestOverwrite: {
        QString shown = text;
        // When the question's text names a file of the snapshot, both files' details are added
        // below the question; otherwise the text is shown as it came.
        if (const auto pair = OverwritePairFor(lastInput_, OverwriteNameOf(lastInput_, text))) {
            const QString details = OverwriteDetails(*pair, window_.LanguageText(kTextExistingFile),
                                                     window_.LanguageText(kTextNewFile));
            if (!details.isEmpty())
                shown += QStringLiteral("\n\n") + details;
        }
        OverwriteBox box(&window_, caption, shown);
        // Returns the box's code: 10 All, 6 Yes, 7 No, 9 No To All, 2 when closed.
        return box.exec();
    }
    case kRequestMessage: {
        NoticeBox box(&window_, caption, text);
        box.exec();
        return 0;
    }
    case kRequestYesNo: {
        YesNoBox box(&window_, caption, text);
        // 1 Yes, 7 No, 2 when closed.
        return box.exec();
    }
    default:
        // An unknown request gets 0 and no box.
        return 0;
    }
}

// Runs on the GUI thread while the worker waits in its ReleaseSelection; an entry goes when its
// joined folder and name are among the done paths.
void FileOpController::ReleaseSelection(const QSet<QString>& done) {
    if (done.isEmpty())
        return;
    PanelsState& p = window_.panels();
    {
        // The scene lock keeps drawing out while entries are removed during the loop and the list
        // is packed once after it.
        QMutexLocker lock(&window_.sceneLock());
        for (size_t i = 0; i < p.Selection.size(); ++i)
            if (done.contains(fileops::JoinPath(p.Selection[i].Dir, p.Selection[i].Name)))
                RemoveEntry(p, i);
        PackSelection(p);
    }
    AfterSelectionChange();
}

void FileOpController::RefocusScene() {
    // Keys go back to the scene once a box has gone (the menu shortcuts need the window active).
    window_.activateWindow();
    window_.scenePanel()->setFocus();
}

void FileOpController::AfterSelectionChange() {
    PanelsState& p = window_.panels();
    SceneState& s = window_.scene();
    // After any selection change both sides' marks are redone and each side's visible window
    // refitted, since the strip shown while something is selected takes a line.
    MarkBothSides(p);
    // The strip takes a line while the selection is not empty.
    for (FilePanel& side : p.Sides)
        FitWindow(int(side.Rows.size()), s.Lines, side.End, side.First, side.Cursor, s.LineWidth,
                  !p.Selection.empty());
    window_.scenePanel()->update();
}

void FileOpController::ShowProgress() {
    // Nothing is drawn while a question is open, so the progress box stays hidden behind it.
    if (worker_ == nullptr || questionOpen_)
        return;
    // Work longer than half a second shows its progress and a way out.
    if (progressBox_ == nullptr && QDateTime::currentMSecsSinceEpoch() - startedMs_ >= 500) {
        progressBox_ = new QProgressDialog(&window_);
        progressBox_->setObjectName(QStringLiteral("FileOpProgress"));
        progressBox_->setWindowTitle(window_.LanguageText(kTextCaption));
        // A range of 0 to 0 shows a busy bar: the total amount of work is not known.
        progressBox_->setRange(0, 0);
        progressBox_->setMinimumDuration(0);
        // Neither closes nor resets by itself; WorkerFinished alone removes the box.
        progressBox_->setAutoClose(false);
        progressBox_->setAutoReset(false);
        progressBox_->setWindowModality(Qt::NonModal);
        // Cancel only sets the flag; the worker stops when it next looks, and WorkerFinished then
        // removes the box.
        connect(progressBox_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
        progressBox_->show();
    }
    if (progressBox_ != nullptr) {
        // Bytes shifted by 20 are whole megabytes, rounded down: 5,500,000 bytes shows as 5.
        const qint64 mb = progress_.Bytes.load() >> 20;
        progressBox_->setLabelText(QStringLiteral("%1\n%2 items, %3 MB")
                                       .arg(progress_.Name())
                                       .arg(progress_.Items.load())
                                       .arg(mb));
    }
}

void FileOpController::ShowErrors(const std::vector<OpError>& errors, const QString& title) {
    if (errors.empty())
        return;
    QStringList lines;
    // At most 12 errors are listed: with 15, lines holds 12 texts and "… and 3 more".
    for (size_t i = 0; i < errors.size() && i < 12; ++i)
        lines << errors[i].Text();
    if (errors.size() > 12)
        lines << QStringLiteral("… and %1 more").arg(errors.size() - 12);
    // The first error also goes to the status line before the box.
    window_.ShowError(errors.front().Text());
    NoticeBox box(&window_, title, QStringLiteral("These items could not be handled:\n") + lines.join(u'\n'));
    box.setObjectName(QStringLiteral("FileOpErrors"));
    box.exec();
}

void FileOpController::WorkerFinished() {
    // A worker abandoned by StopWorker is no longer in worker_, so its late finished signal is
    // ignored here.
    if (worker_ == nullptr)
        return;
    progressTimer_.stop();
    if (progressBox_ != nullptr)
        progressBox_->deleteLater();
    progressBox_ = nullptr;
    // Errors and the cancel flag are taken before the worker is deleted; wait() makes sure run has
    // returned, since finished was queued.
    std::vector<OpError> errors = std::move(worker_->ctx.Errors);
    const bool cancelled = cancel_.load();
    worker_->wait();
    lastGone_ = std::move(worker_->gone);
    delete worker_;
    worker_ = nullptr;
    // 0 means no operation is pending.
    pendingOperation_ = 0;
    AfterSelectionChange();
    // A cancelled run reports "Cancelled" and still lists the errors met before it stopped;
    // success is reported only with no errors at all.
    if (cancelled)
        window_.ShowError(QStringLiteral("Cancelled"));
    else if (errors.empty())
        window_.CommandSucceeded();
    ShowErrors(errors, window_.LanguageText(kTextCaption));
    RefocusScene();
    // Receivers can read LastGone() now for what this run removed.
    emit operationFinished();
}

// --- Selection ---

void FileOpController::ToggleCursorRow() {
    PanelsState& p = window_.panels();
    SceneState& s = window_.scene();
    FilePanel& panel = p.Side(s.ActiveSide);
    const int n = int(panel.Rows.size());
    // The drive list and an empty side have no row to toggle.
    if (panel.Path == kDrivePath || n == 0)
        return;
    zev::ToggleRow(p, s.ActiveSide, panel.Cursor - 1);
    // The cursor moves down one row unless it is on the last: with 3 rows a cursor of 3 stays.
    if (panel.Cursor < n)
        ++panel.Cursor;
    AfterSelectionChange();
}

void FileOpController::ToggleRow(int side, int row) {
    // row is 1-based here and 0-based for zev::ToggleRow.
    zev::ToggleRow(window_.panels(), side, row - 1);
    AfterSelectionChange();
}

void FileOpController::SelectGroupCommand(bool select) {
    PanelsState& p = window_.panels();
    // Unselecting with nothing selected asks nothing.
    if (!select && p.Selection.empty())
        return;
    AppSettings& settings = window_.settings();
    // The mask history is kept as comma text in settings and offered in the box.
    const QStringList history = FromCommaText(settings.shablonFileSelect);
    window_.FormDeactivate();
    MaskDialog box(&window_, window_.LanguageText(68), window_.LanguageText(69), history);
    if (box.exec() != QDialog::Accepted)
        return;
    QString error;
    // A mask that does not compile shows its error and leaves both the selection and the history
    // as they were.
    const std::optional<FileMask> mask = FileMask::Compile(box.Mask(), &error);
    if (!mask) {
        QMessageBox::critical(&window_, window_.windowTitle(), error);
        return;
    }
    // Only a mask that compiled enters the history; PickedItem is -1 for typed text.
    settings.shablonFileSelect = UpdateMaskHistory(settings.shablonFileSelect, box.Mask(), box.PickedItem());
    if (select)
        SelectGroup(p, window_.scene().ActiveSide, *mask);
    else
        UnselectGroup(p, window_.scene().ActiveSide, *mask);
    AfterSelectionChange();
    RefocusScene();
}

bool FileOpController::KeypadCommand(int key, Qt::KeyboardModifiers mods) {
    // Only keypad keys are Mark commands; the main keyboard's +, -, * and / pass through with
    // false.
    if (!(mods & Qt::KeypadModifier))
        return false;
    const bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Plus:
        // Ctrl with + or - asks for a mask; alone they select or unselect all of the active side.
        ctrl ? SelectGroupCommand(true) : SelectAllCommand();
        return true;
    case Qt::Key_Minus:
        ctrl ? SelectGroupCommand(false) : UnselectAllCommand();
        return true;
    case Qt::Key_Asterisk:
        InvertSelectionCommand();
        return true;
    case Qt::Key_Slash:
        UnselectAllSelectionCommand();
        return true;
    default:
        return false;
    }
}

void FileOpController::SelectAllCommand() {
    SelectAllRows(window_.panels(), window_.scene().ActiveSide);
    AfterSelectionChange();
}

void FileOpController::UnselectAllCommand() {
    UnselectAll(window_.panels(), window_.scene().ActiveSide);
    AfterSelectionChange();
}

void FileOpController::InvertSelectionCommand() {
    InvertSelection(window_.panels(), window_.scene().ActiveSide);
    AfterSelectionChange();
}

void FileOpController::UnselectAllSelectionCommand() {
    {
        // Clearing the whole selection takes the scene lock, as ReleaseSelection does.
        QMutexLocker lock(&window_.sceneLock());
        UnselectAllSelection(window_.panels());
    }
    AfterSelectionChange();
}

} // namespace zev
