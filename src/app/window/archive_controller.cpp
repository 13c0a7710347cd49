#include "app/window/archive_controller.h"

#include "app/window/archive_dialogs.h"
#include "app/window/main_window.h"
#include "archives/archive_path.h"
#include "archives/oem_names.h"
#include "archives/write_back.h"
#include "panels/panels_state.h"
#include "platform/native_path.h"

#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace zev {

namespace {

// The run made at close (every inner archive, shown or not).
const QString kCloseRun = QStringLiteral("\n");

} // namespace

ArchiveController::ArchiveController(MainWindow& window) : QObject(&window), window_(window) {
    // Copies left by an earlier run are of no use any more; another running instance keeps
    // its own.
    tempClaim_ = ClaimTempFolder(window_.TempFolder());
}

ArchiveController::~ArchiveController() {
    cancel_ = true;
    {
        // A worker waiting for an answer that no box will give any more gets "No".
        QMutexLocker lock(&answersLock_);
        closingDown_ = true;
        for (const auto& answer : answers_)
            answer->done.release();
    }
    for (QFutureWatcher<ArchiveResult>* w : {job_})
        if (w)
            w->waitForFinished();
    if (writeBack_)
        writeBack_->waitForFinished();
}

ArchiveEnvironment ArchiveController::Environment() {
    const AppSettings& s = window_.settings();
    ArchiveEnvironment env;
    env.TempFolder = window_.TempFolder();
    env.WinRAR = s.winRar;
    env.use_WinRAR = s.useWinRar;
    const OemCodePage page = OemCodePageForSetting(s.codepage);
    env.OemCodepage = page == OemCodePage::Cp866 ? QStringLiteral("rus")
                      : page == OemCodePage::Cp852 ? QStringLiteral("EE")
                                                   : QStringLiteral("WE");
    SetDefaultOemCodePage(page);
    env.Copies = &copies_;
    env.ArchiveBusy = &window_.panels().ArchiveBusy;
    env.Cancel = &cancel_;
    env.PackerFailedText = window_.LanguageText(64);
    ProgressFields* fields = &window_.progress();
    env.Progress = [fields](const QString& name, int percent) {
        QMutexLocker lock(&fields->lock);
        if (percent == fields->ProgressPercent && name == fields->ProgressName)
            return;
        fields->ProgressName = name;
        fields->ProgressPercent = percent;
        fields->ProgressChanged = true;
    };
    return env;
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
    panels.Selection.clear();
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
        StartJob([archive, sources](const ArchiveEnvironment& env) {
            return AddToArchive(env, archive, sources, QString());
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
        StartJob([sources, folder, ownFolders](const ArchiveEnvironment& env) {
            return ExtractSelection(env, sources, folder, ownFolders);
        });
    });
    dialog->open();
}

void ArchiveController::StartJob(std::function<ArchiveResult(const ArchiveEnvironment&)> work) {
    cancel_ = false;
    ArchiveEnvironment env = Environment();
    job_ = new QFutureWatcher<ArchiveResult>(this);
    connect(job_, &QFutureWatcher<ArchiveResult>::finished, this, &ArchiveController::JobDone);
    job_->setFuture(QtConcurrent::run([env = std::move(env), work = std::move(work)] { return work(env); }));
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
    window_.statusPanel(2)->setText(text.section(QLatin1Char('\n'), 0, 0));
    if (qEnvironmentVariableIsSet("ZEV_NO_ERROR_BOXES"))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::Ok, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

ArchiveResult ArchiveController::ExtractForOpen(const QString& folder, const QString& name, QString& copyPath,
                                                QString& tempName) {
    const ArchiveEnvironment env = Environment();
    const ArchiveResult r = zev::ExtractForOpen(env, copies_, name, folder, tempName);
    if (r.Ok)
        copyPath = env.TempFolder + tempName;
    return r;
}

QList<QByteArray> ArchiveController::ExtractForDrag(const QStringList& members) {
    QStringList extracted, plain;
    const ArchiveEnvironment env = Environment();
    const ArchiveResult r = ExtractForCopy(env, members, extracted, env.TempFolder + QStringLiteral("ex/"), plain);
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
    if (copies_.Count() == 0)
        return;
    pendingKeeps_.push_back(keep);
    StartNextWriteBack();
}

void ArchiveController::StartNextWriteBack() {
    if (writeBack_ || job_ || pendingKeeps_.empty())
        return;
    const QString keep = pendingKeeps_.front();
    pendingKeeps_.pop_front();
    ArchiveEnvironment env = Environment();
    WriteBackHooks hooks;
    hooks.SidePaths = [this] {
        QStringList paths;
        QMetaObject::invokeMethod(
            this,
            [this] {
                return QStringList{window_.panels().Side(1).Path, window_.panels().Side(2).Path};
            },
            Qt::BlockingQueuedConnection, &paths);
        return paths;
    };
    hooks.Ask = [this](const QString& virtualPath) { return AskFromWorker(window_.LanguageText(63) + virtualPath); };
    hooks.Report = [this](const QString& error) {
        QMetaObject::invokeMethod(this, [this, error] { ShowError(error); }, Qt::QueuedConnection);
    };
    writeBack_ = new QFutureWatcher<void>(this);
    connect(writeBack_, &QFutureWatcher<void>::finished, this, &ArchiveController::WriteBackDone);
    writeBack_->setFuture(QtConcurrent::run([env = std::move(env), hooks = std::move(hooks), keep, this] {
        WriteBack run(env, copies_, hooks);
        if (keep == kCloseRun)
            run.WriteBackAll();
        else
            run.WriteBackCopies(keep);
    }));
}

bool ArchiveController::AskFromWorker(const QString& text) {
    // The worker waits on a semaphore; the GUI thread shows the box without a loop of its own
    // and releases the worker from the box's finished signal.
    auto answer = std::make_shared<Answer>();
    {
        QMutexLocker lock(&answersLock_);
        if (closingDown_)
            return false;
        answers_.push_back(answer);
    }
    QMetaObject::invokeMethod(
        this,
        [this, text, answer] {
            window_.FormDeactivate();
            auto* box = new QMessageBox(QMessageBox::Question, window_.LanguageText(26), text,
                                        QMessageBox::Yes | QMessageBox::No, &window_);
            box->setObjectName(QStringLiteral("WriteBackQuestion"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setFont(window_.font());
            connect(box, &QMessageBox::finished, this, [box, answer](int) {
                answer->yes = box->clickedButton() == box->button(QMessageBox::Yes);
                answer->done.release();
            });
            box->open();
        },
        Qt::QueuedConnection);
    answer->done.acquire();
    QMutexLocker lock(&answersLock_);
    std::erase(answers_, answer);
    return answer->yes;
}

void ArchiveController::WriteBackDone() {
    writeBack_->deleteLater();
    writeBack_ = nullptr;
    if (closeRequested_) {
        if (!pendingKeeps_.empty() && pendingKeeps_.front() == kCloseRun) {
            StartNextWriteBack();
            return;
        }
        // Only opened members can remain: their programs still have them.
        if (copies_.Count() == 0) {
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
    if (copies_.Count() == 0 && !Working())
        return true;
    // Packing or unpacking that runs is finished first: stopping it would lose the work.
    closeRequested_ = true;
    pendingKeeps_.clear();
    pendingKeeps_.push_back(kCloseRun);
    if (!Working())
        StartNextWriteBack();
    return false;
}

} // namespace zev
