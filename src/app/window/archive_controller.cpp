#include "app/window/archive_controller.h"
#include "app/window/panel_controller.h"
#include "app/window/remote_prompts.h"

#include "app/window/archive_dialogs.h"
#include "app/window/fileop_boxes.h"
#include "app/window/main_window.h"
#include "archives/archive_path.h"
#include "archives/archive_service.h"
#include "archives/oem_names.h"
#include "archives/write_back.h"
#include "panels/panels_state.h"
#include "panels/selection.h"
#include "platform/native_path.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace zev {

namespace {

// The run made at close (every inner archive, shown or not).
const QString kCloseRun = QStringLiteral("\n");
// The overwrite box's answer when the window goes while it waits.
constexpr int kNoToAll = 9;
// How long the close waits for a worker that was told to stop (the file operations' bound):
// one stuck in a system call (a network file system that went away) is left behind instead of
// freezing the window.
constexpr int kStopWaitMs = 3000;

} // namespace

ArchiveController::ArchiveController(MainWindow& window)
    : QObject(&window), window_(window), pool_(new QThreadPool) {
    closeWatch_.setSingleShot(true);
    closeWatch_.setInterval(kStopWaitMs);
    connect(&closeWatch_, &QTimer::timeout, this, &ArchiveController::AbandonAtClose);
    // Copies left by an earlier run are of no use any more, unless they hold an edit that never
    // went back; another running instance keeps its own.
    tempClaim_ = ClaimTempFolder(window_.TempFolder(), &recovered_);
    if (!recovered_.empty())
        QTimer::singleShot(0, this, &ArchiveController::OfferRecovered);
}

void ArchiveController::OfferRecovered() {
    // Each goes through the write-back's own question; the record keeps the snapshot taken at
    // extraction, so the copy counts as changed.
    for (const TempCopy& entry : recovered_) {
        Copies().Add(entry);
        WriteBackCopies(entry.TempName);
    }
}

TempCopies& ArchiveController::Copies() {
    return window_.archiveService().Copies();
}

bool ArchiveController::CopyChanged(const QString& tempName) {
    for (const TempCopy& e : Copies().Entries())
        if (e.TempName == tempName)
            return zev::CopyChanged(window_.TempFolder(), e);
    return false;
}

void ArchiveController::DropEnded(const QList<QByteArray>& copies, bool taken) {
    const QString scratch = window_.TempFolder() + QStringLiteral("ex/");
    QStringList paths;
    for (const QByteArray& c : copies) {
        const QString path = PathFromNative(c);
        if (path.startsWith(scratch)) // only what was made for the drag
            paths << path;
    }
    if (taken)
        dragCopies_ << paths;
    else
        DeleteTempFiles(paths);
}

ArchiveController::~ArchiveController() {
    DeleteTempFiles(dragCopies_);
    link_->cancel = true;
    {
        // From here a worker touches nothing of this object: a question it waits for, or the
        // sides' paths, come back empty ("No").
        QMutexLocker lock(&link_->lock);
        link_->closingDown = true;
        for (const auto& answer : link_->answers)
            answer->done.release();
    }
    if (!WaitForWorkers()) {
        // Deleting the watcher of a running task is harmless; the task holds only the link.
        // Its pool is left too: deleting it would wait for the task.
        qWarning("An archive worker did not stop; it was abandoned");
        abandoned_ = true;
        return;
    }
    delete pool_;
}

bool ArchiveController::WaitForWorkers() {
    QElapsedTimer waited;
    waited.start();
    std::vector<QFutureWatcherBase*> running = abandonedWork_;
    running.push_back(job_);
    running.push_back(writeBack_);
    for (QFutureWatcherBase* w : running) {
        while (w && !w->isFinished()) {
            if (waited.elapsed() > kStopWaitMs)
                return false;
            QCoreApplication::sendPostedEvents(this);
            QThread::msleep(5);
        }
    }
    return true;
}

ArchiveEnvironment ArchiveController::Environment() {
    return window_.archiveService().Environment(&link_->cancel);
}

QString ArchiveController::OtherSidePath() const {
    const int other = window_.scene().ActiveSide == 1 ? 2 : 1;
    const FilePanel& side = window_.panels().Side(other);
    return side.SearchResults ? kDrivePath : side.Path; // search results are no folder to write into
}

QStringList ArchiveController::SourcesOfActiveSide() const {
    const PanelsState& panels = window_.panels();
    QStringList sources;
    for (const Sinfo& s : panels.Selection)
        sources << s.Dir + s.Name;
    if (!sources.isEmpty())
        return sources;
    const FilePanel& side = panels.Side(window_.scene().ActiveSide);
    if (side.Path == kDrivePath || side.Cursor < 1 || side.Cursor > int(side.Rows.size()))
        return {};
    return {side.Path + side.Rows[size_t(side.Cursor - 1)].Name};
}

void ArchiveController::ClearSelection() {
    PanelsState& panels = window_.panels();
    if (panels.Selection.empty())
        return;
    QMutexLocker lock(&window_.sceneLock());
    // Through RemoveEntry, so that what each entry holds (its strip texture) is released.
    for (size_t i = 0; i < panels.Selection.size(); ++i)
        RemoveEntry(panels, i);
    PackSelection(panels);
    for (int side = 1; side <= 2; ++side)
        MarkSelectedRows(panels.Side(side), panels.Selection);
}

void ArchiveController::Compression1Click() {
    const QString target = OtherSidePath();
    if (target == kDrivePath || Working())
        return;
    const QStringList sources = SourcesOfActiveSide();
    if (sources.isEmpty())
        return;
    AppSettings& s = window_.settings();
    const bool rarAvailable = s.useWinRar && !s.winRar.isEmpty();
    if (!rarAvailable && s.compressionType == 2)
        s.compressionType = 1;
    window_.FormDeactivate();
    auto* dialog = new PackDialog(&window_, sources, target, s.compressionType, rarAvailable,
                              [this](int i) { return window_.LanguageText(i); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(window_.font());
    connect(dialog, &QDialog::accepted, this, [this, dialog, sources] {
        window_.settings().compressionType = dialog->Type();
        const QString archive = dialog->ArchivePath();
        ClearSelection(); // whatever the packing's result
        if (archive.isEmpty())
            return;
        StartJob([archive, sources, service = &window_.archiveService()](const ArchiveEnvironment& env) {
            return service->Pack(env, archive, sources);
        });
    });
    dialog->open();
}

void ArchiveController::Deompression1Click() {
    const QString target = OtherSidePath();
    if (target == kDrivePath || Working())
        return;
    QStringList sources;
    for (const QString& path : SourcesOfActiveSide()) {
        // Archives themselves and anything inside one.
        if (SplitArchivePath(path).Mode != ArchiveModeNone)
            sources << path;
    }
    if (sources.isEmpty())
        return;
    window_.FormDeactivate();
    auto* dialog = new UnpackDialog(&window_, target, window_.settings().decompressionType,
                              [this](int i) { return window_.LanguageText(i); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(window_.font());
    connect(dialog, &QDialog::accepted, this, [this, dialog, sources, target] {
        const bool ownFolders = dialog->OwnFolders();
        window_.settings().decompressionType = ownFolders;
        // A folder typed into the field is taken; an emptied field means the other side.
        const QString folder = dialog->TargetFolder().isEmpty() ? target : dialog->TargetFolder();
        ClearSelection();
        // Files of the same name in the target get the overwrite question, as with F5.
        auto answers = std::make_shared<int>(0); // All or No To All once given
        StartJob([ask = OverwriteQuestion(window_.LanguageText(72) + QStringLiteral("    ")), sources, folder, ownFolders,
                  answers, service = &window_.archiveService()](const ArchiveEnvironment& base) {
            ArchiveEnvironment env = base;
            env.AskOverwrite = [ask, answers](const QString& name) {
                if (*answers == 10 || *answers == 9)
                    return *answers == 10;
                const int a = ask(name);
                if (a == 10 || a == 9)
                    *answers = a;
                return a == 10 || a == 6;
            };
            return service->ExtractSelection(env, sources, folder, ownFolders);
        });
    });
    dialog->open();
}

void ArchiveController::StartJob(std::function<ArchiveResult(const ArchiveEnvironment&)> work) {
    link_->cancel = false;
    ArchiveEnvironment env = Environment();
    job_ = new QFutureWatcher<ArchiveResult>(this);
    connect(job_, &QFutureWatcher<ArchiveResult>::finished, this, &ArchiveController::JobDone);
    // The task holds the link, whose cancel flag the environment points at.
    job_->setFuture(QtConcurrent::run(pool_,
        [env = std::move(env), work = std::move(work), link = link_] { return work(env); }));
}

void ArchiveController::JobDone() {
    const ArchiveResult result = job_->result();
    job_->deleteLater();
    job_ = nullptr;
    if (!result.Ok)
        ShowError(result.Error);
    emit workFinished(result.Ok, result.Error);
    StartNextWriteBack(); // also the run at close, when the window waits for this job
}

void ArchiveController::ShowError(const QString& text) {
    window_.ShowError(text.section(QLatin1Char('\n'), 0, 0));
    if (qEnvironmentVariableIsSet("ZEV_NO_ERROR_BOXES"))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::Ok, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

ArchiveResult ArchiveController::ExtractForOpen(const QString& folder, const QString& name, QString& copyPath,
                                                QString& tempName) {
    const ArchiveEnvironment env = Environment();
    ArchiveService& service = window_.archiveService();
    // A server's file comes over the network: on a worker, with the window drawing meanwhile.
    const ArchiveResult r = ArchiveService::IsRemote(folder)
                                ? RunOffGuiThread([&service, env, folder, name, &tempName] {
                                      return service.ExtractForOpen(env, folder, name, tempName);
                                  })
                                : service.ExtractForOpen(env, folder, name, tempName);
    if (r.Ok)
        copyPath = env.TempFolder + tempName;
    return r;
}

QList<QByteArray> ArchiveController::ExtractForDrag(const QStringList& members) {
    QStringList extracted, plain;
    const ArchiveEnvironment env = Environment();
    ArchiveService& service = window_.archiveService();
    const auto extract = [&service, env, members, &extracted, &plain] {
        return service.ExtractForCopy(env, members, env.TempFolder + QStringLiteral("ex/"), extracted, plain);
    };
    const bool remote = std::any_of(members.begin(), members.end(), &ArchiveService::IsRemote);
    const ArchiveResult r = remote ? RunOffGuiThread(extract) : extract();
    QList<QByteArray> out;
    if (!r.Ok) {
        window_.statusPanel(2)->setText(r.Error);
        return out;
    }
    for (const QString& e : extracted)
        out.append(NativePath(e));
    return out;
}

void ArchiveController::WriteBackCopies(const QString& keep) {
    if (Copies().Count() == 0)
        return;
    pendingKeeps_.push_back(keep);
    StartNextWriteBack();
}

void ArchiveController::StartNextWriteBack() {
    if (writeBack_ || job_ || pendingKeeps_.empty())
        return;
    const QString keep = pendingKeeps_.front();
    pendingKeeps_.pop_front();
    WriteBackHooks hooks;
    hooks.SidePaths = [link = link_, self = this] {
        const auto answer = WaitForGui(link, self, [self](const std::shared_ptr<Answer>& a) {
            a->paths = QStringList{self->window_.panels().Side(1).Path, self->window_.panels().Side(2).Path};
            a->done.release();
        });
        return answer ? answer->paths : QStringList();
    };
    hooks.Ask = YesNoQuestion(window_.LanguageText(63));
    hooks.Stopping = [link = link_] {
        QMutexLocker lock(&link->lock);
        return link->closingDown;
    };
    hooks.Report = [link = link_, self = this](const QString& error) {
        QMutexLocker lock(&link->lock);
        if (!link->closingDown)
            QMetaObject::invokeMethod(self, [self, error] { self->ShowError(error); }, Qt::QueuedConnection);
    };
    if (closeRequested_ && openQuestions_ == 0)
        closeWatch_.start();
    writeBack_ = new QFutureWatcher<void>(this);
    connect(writeBack_, &QFutureWatcher<void>::finished, this, &ArchiveController::WriteBackDone);
    writeBack_->setFuture(QtConcurrent::run(pool_, [service = &window_.archiveService(), hooks = std::move(hooks), keep] {
        WriteBack run(*service, hooks);
        if (keep == kCloseRun)
            run.WriteBackAll();
        else
            run.WriteBackCopies(keep);
    }));
}

std::shared_ptr<ArchiveController::Answer>
ArchiveController::WaitForGui(const std::shared_ptr<WorkerLink>& link, ArchiveController* self,
                              std::function<void(const std::shared_ptr<Answer>&)> show) {
    // The worker waits on a semaphore; the GUI thread runs show without a loop of its own and
    // releases the worker when it has the answer. Posting under the link's lock means the
    // call reaches a live object or none (Qt drops calls posted to an object being deleted).
    auto answer = std::make_shared<Answer>();
    {
        QMutexLocker lock(&link->lock);
        if (link->closingDown)
            return nullptr;
        link->answers.push_back(answer);
        QMetaObject::invokeMethod(self, [show = std::move(show), answer] { show(answer); }, Qt::QueuedConnection);
    }
    answer->done.acquire();
    QMutexLocker lock(&link->lock);
    std::erase(link->answers, answer);
    return answer;
}

void ArchiveController::ShowBox(QDialog* box, const std::shared_ptr<Answer>& answer,
                                std::function<void(int)> take) {
    window_.FormDeactivate();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setFont(window_.font());
    // The user's time to answer does not count against the close's bound.
    ++openQuestions_;
    closeWatch_.stop();
    connect(box, &QDialog::finished, this, [this, answer, take = std::move(take)](int result) {
        take(result);
        answer->done.release();
        if (--openQuestions_ == 0 && closeRequested_ && Working())
            closeWatch_.start();
    });
    box->open();
}

std::function<bool(const QString&)> ArchiveController::YesNoQuestion(const QString& prefix) {
    return [link = link_, self = this, prefix](const QString& item) {
        const auto answer = WaitForGui(link, self, [self, text = prefix + item](const std::shared_ptr<Answer>& a) {
            auto* box = new QMessageBox(QMessageBox::Question, self->window_.LanguageText(26), text,
                                        QMessageBox::Yes | QMessageBox::No, &self->window_);
            box->setObjectName(QStringLiteral("WriteBackQuestion"));
            self->ShowBox(box, a, [box, a](int) { a->yes = box->clickedButton() == box->button(QMessageBox::Yes); });
        });
        return answer && answer->yes;
    };
}

std::function<int(const QString&)> ArchiveController::OverwriteQuestion(const QString& prefix) {
    return [link = link_, self = this, prefix](const QString& item) {
        const auto answer = WaitForGui(link, self, [self, text = prefix + item](const std::shared_ptr<Answer>& a) {
            auto* box = new OverwriteBox(&self->window_, self->window_.LanguageText(26), text);
            box->setObjectName(QStringLiteral("UnpackOverwriteQuestion"));
            self->ShowBox(box, a, [a](int result) { a->result = result; });
        });
        return !answer || answer->result == 0 ? kNoToAll : answer->result;
    };
}

void ArchiveController::WriteBackDone() {
    writeBack_->deleteLater();
    writeBack_ = nullptr;
    // A file written back to a server changed a folder nothing watches.
    if (!closeRequested_ && window_.panelController())
        window_.panelController()->RefreshRemoteSides();
    if (closeRequested_) {
        closeWatch_.stop();
        if (!pendingKeeps_.empty() && pendingKeeps_.front() == kCloseRun) {
            StartNextWriteBack();
            return;
        }
        // Only opened members can remain: their programs still have them.
        if (Copies().Count() == 0) {
            closeApproved_ = true;
            window_.close();
            return;
        }
        window_.FormDeactivate();
        auto* box = new QMessageBox(QMessageBox::Question, window_.LanguageText(26), window_.LanguageText(65),
                                    QMessageBox::Ok | QMessageBox::Cancel, &window_);
        box->setObjectName(QStringLiteral("CloseQuestion"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, box](int) {
            closeRequested_ = false;
            if (box->clickedButton() == box->button(QMessageBox::Ok)) {
                closeApproved_ = true;
                QMetaObject::invokeMethod(&window_, [this] { window_.close(); }, Qt::QueuedConnection);
            }
        });
        box->open();
        return;
    }
    StartNextWriteBack();
}

bool ArchiveController::CloseQuery() {
    if (closeApproved_)
        return true;
    if (closeRequested_)
        return false; // settling is under way
    if (Copies().Count() == 0 && !Working())
        return true;
    // Packing or unpacking that runs is told to stop (it leaves no partial file: its writes
    // go to temporary names); every wait of the close is bounded by closeWatch_.
    closeRequested_ = true;
    pendingKeeps_.clear();
    pendingKeeps_.push_back(kCloseRun);
    if (job_) {
        link_->cancel = true;
        if (openQuestions_ == 0)
            closeWatch_.start();
    } else if (writeBack_) {
        if (openQuestions_ == 0)
            closeWatch_.start(); // the run under way ends first, then the run at close
    } else {
        StartNextWriteBack();
    }
    return false;
}

void ArchiveController::AbandonAtClose() {
    if (!closeRequested_ || !Working())
        return;
    // The task keeps running with the link (it holds it); nothing of the close waits for it
    // any more. Its half-written file is a journaled temporary name, swept at the next start;
    // an edited copy whose write-back did not end is offered again then.
    abandoned_ = true;
    const bool wasJob = job_ != nullptr;
    QFutureWatcherBase* watcher = wasJob ? static_cast<QFutureWatcherBase*>(job_) : writeBack_;
    watcher->disconnect(this);
    abandonedWork_.push_back(watcher); // the destructor gives it one more bounded wait
    const QString note = wasJob ? QStringLiteral("Packing or unpacking did not stop; it was abandoned")
                                : QStringLiteral("Writing back into the archive did not end; it was abandoned");
    window_.statusPanel(2)->setText(note);
    qWarning("%s", qPrintable(note));
    // The task still holds the archives' busy flag, so no write-back could run now: edited
    // copies stay in the temporary folder and are offered again at the next start.
    job_ = nullptr;
    writeBack_ = nullptr;
    pendingKeeps_.clear();
    closeApproved_ = true;
    window_.close();
}

} // namespace zev
