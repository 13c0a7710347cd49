#pragma once

#include "archives/archive_ops.h"
#include "archives/temp_copies.h"

#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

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

signals:
    // A command's work ended (for the status and for tests).
    void workFinished(bool ok, const QString& error);

private:
    void StartJob(std::function<ArchiveResult(const ArchiveEnvironment&)> work);
    void JobDone();
    void StartNextWriteBack();
    void WriteBackDone();
    // Shown on the GUI thread while the calling worker waits; never from the GUI thread.
    bool AskFromWorker(const QString& text);
    // The overwrite question (All / Yes / No / No To All) from a worker; the box's result.
    int AskOverwriteFromWorker(const QString& text);
    void OfferRecovered();
    void ShowError(const QString& text);
    void ClearSelection();
    QStringList SourcesOfActiveSide() const;
    QString OtherSidePath() const;

    struct Answer {
        QSemaphore done;
        bool yes = false;
        int result = 0;
    };

    MainWindow& window_;
    QMutex answersLock_;
    std::vector<std::shared_ptr<Answer>> answers_; // questions whose worker waits
    bool closingDown_ = false;
    std::unique_ptr<QLockFile> tempClaim_;
    std::vector<TempCopy> recovered_;
    QStringList dragCopies_; // copies handed to a drop, removed at the close
    std::atomic<bool> cancel_{false};
    QFutureWatcher<ArchiveResult>* job_ = nullptr;
    QFutureWatcher<void>* writeBack_ = nullptr;
    std::deque<QString> pendingKeeps_; // a run with this keep; "\n" marks the run at close
    bool closeRequested_ = false;
    bool closeApproved_ = false;
};

} // namespace zev
