#pragma once

#include "archives/archive_ops.h"
#include "archives/temp_copies.h"

#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QTimer>

#include <atomic>

#include <deque>
#include <functional>
#include <memory>

class QDialog;
class QThreadPool;
class QLockFile;

namespace zev {

class MainWindow;

// The archive commands of the window: Compression and Decompression with their dialogs, the
// temporary copies of archive members and their write-back, and the close question while
// copies remain. Long work runs on a worker while the scene keeps drawing; its questions are
// shown on the GUI thread (as non-blocking boxes) while the worker waits for the answer.
class ArchiveController : public QObject {
    Q_OBJECT
public:
    explicit ArchiveController(MainWindow& window);
    ~ArchiveController() override;

    void Compression1Click();
    void Deompression1Click();

    // A write-back run on a worker: keep is the TempName of the opened member whose program
    // or viewer ended (empty after a load). Runs queue up behind each other.
    void WriteBackCopies(const QString& keep = QString());
    // Makes (or finds) the copy of the member name of the archive folder folder (a side's
    // Path) for opening; copyPath is the file to open, tempName the keep for WriteBackCopies.
    ArchiveResult ExtractForOpen(const QString& folder, const QString& name, QString& copyPath, QString& tempName);

    // Copies members (pseudo-paths) out for a drag to another program: the copies' real paths
    // in the temporary folder's "ex/" (cleared at the next start); empty with the reason in
    // the status bar when they cannot be made.
    QList<QByteArray> ExtractForDrag(const QStringList& members);

    // The window's close query: true when the window may close now. Otherwise the inner
    // archives are written back first (and, while opened members remain, the user is asked);
    // the window is closed again from here when that is settled.
    bool CloseQuery();

    // The environment of this controller's work, from the window's archive service.
    ArchiveEnvironment Environment();
    TempCopies& Copies();
    // Whether the opened member's copy (TempName) differs from what was extracted.
    bool CopyChanged(const QString& tempName);
    // Copies of opened members that an earlier run left edited (written back after a question
    // once the window is up).
    const std::vector<TempCopy>& Recovered() const { return recovered_; }
    // The drop of a drag of member copies has ended: copies that nothing took go now, taken
    // ones at the close (the receiver may still be reading them).
    void DropEnded(const QList<QByteArray>& copies, bool taken);
    // True while packing, unpacking or a write-back runs.
    bool Working() const { return job_ != nullptr || writeBack_ != nullptr; }
    // True once the close left a worker behind that did not stop in time (stuck in a system
    // call): the process should end without tearing down what that worker may still touch.
    bool Abandoned() const { return abandoned_; }

signals:
    // A command's work ended (for the status and for tests).
    void workFinished(bool ok, const QString& error);

private:
    void StartJob(std::function<ArchiveResult(const ArchiveEnvironment&)> work);
    void JobDone();
    void StartNextWriteBack();
    void WriteBackDone();
    struct Answer;
    struct WorkerLink;
    // Runs show on the GUI thread while the calling worker waits for the answer it releases;
    // null when this object is going. Never from the GUI thread.
    static std::shared_ptr<Answer> WaitForGui(const std::shared_ptr<WorkerLink>& link, ArchiveController* self,
                                              std::function<void(const std::shared_ptr<Answer>&)> show);
    // Opens box (non-blocking); take reads its result before the worker is released.
    void ShowBox(QDialog* box, const std::shared_ptr<Answer>& answer, std::function<void(int)> take);
    // For workers: the Yes/No question prefix + item (true: Yes).
    std::function<bool(const QString&)> YesNoQuestion(const QString& prefix);
    // For workers: the overwrite question (All / Yes / No / No To All); the box's result.
    std::function<int(const QString&)> OverwriteQuestion(const QString& prefix);
    void OfferRecovered();
    void ShowError(const QString& text);
    void ClearSelection();
    // The close's bound ran out: the worker still running is left behind and the close goes on.
    void AbandonAtClose();
    // Waits (pumping this object's posted calls) at most the close's bound for the workers.
    bool WaitForWorkers();
    QStringList SourcesOfActiveSide() const;
    QString OtherSidePath() const;

    struct Answer {
        QSemaphore done;
        bool yes = false;
        int result = 0;
        QStringList paths;
    };
    // What a worker shares with this object. Held by the workers too, so that one left behind
    // at the close never reads freed memory: it touches this object only under the lock and
    // while closingDown is false, and the destructor sets closingDown under the same lock.
    struct WorkerLink {
        QMutex lock;
        std::vector<std::shared_ptr<Answer>> answers; // questions whose worker waits
        bool closingDown = false;
        std::atomic<bool> cancel{false};
    };

    MainWindow& window_;
    std::shared_ptr<WorkerLink> link_ = std::make_shared<WorkerLink>();
    std::unique_ptr<QLockFile> tempClaim_;
    std::vector<TempCopy> recovered_;
    QStringList dragCopies_; // copies handed to a drop, removed at the close
    QFutureWatcher<ArchiveResult>* job_ = nullptr;
    QFutureWatcher<void>* writeBack_ = nullptr;
    std::deque<QString> pendingKeeps_; // a run with this keep; "\n" marks the run at close
    bool closeRequested_ = false;
    bool closeApproved_ = false;
    bool abandoned_ = false;
    QTimer closeWatch_; // the bound of the close's wait for a worker
    int openQuestions_ = 0; // boxes a worker waits on: the close's bound stands still meanwhile
    // The workers' own pool: a task stuck in a system call must not take a thread of the
    // global pool, which Qt's own painting uses. Not a child: deleting it waits for its tasks.
    QThreadPool* pool_;
    std::vector<QFutureWatcherBase*> abandonedWork_; // watchers of tasks left behind
};

} // namespace zev
