#pragma once

// The file-operation engine: copy, move, permanent delete and make-directory on plain files
// and folders. Paths are native byte strings (QFile::encodeName), so names that are not valid
// UTF-8 keep their real bytes. Nothing here shows anything: failures are collected in the
// context with the file and the reason, and the caller decides what the user sees.

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace zev::fileops {

// Points where a test can make the engine's I/O fail (the fault seam).
enum class FaultPoint { Open, Write, Fsync, Rename, Unlink, Mkdir };

struct OpError {
    QByteArray File; // native path of the file that failed
    QString Reason;  // why, for people
    QString Text() const;
};

// Progress for the GUI: written by the worker, polled by the progress dialog.
struct OpProgress {
    std::atomic<qint64> Bytes{0};
    std::atomic<qint64> Items{0};
    void SetName(const QByteArray& name);
    QString Name() const;

private:
    mutable QMutex lock_;
    QByteArray name_;
};

// What one run of the engine shares: cancel flag, progress, errors and the fault seam.
struct OpContext {
    const std::atomic<bool>* Cancel = nullptr;
    OpProgress* Progress = nullptr;
    // Tests only: asked before each I/O step with the native path it acts on; a non-zero
    // errno makes that step fail with it.
    std::function<int(FaultPoint, const QByteArray& path)> Fault;
    std::vector<OpError> Errors;

    bool Cancelled() const { return Cancel != nullptr && Cancel->load(std::memory_order_relaxed); }
    void Fail(const QByteArray& file, int err);
    void Fail(const QByteArray& file, const QString& reason);
};

// Last path component of a native path ("/a/b/" gives "b").
QByteArray BaseName(const QByteArray& path);
// The folder holding path, without a trailing "/" ("/a/b" gives "/a", "/a" gives "/").
QByteArray ParentOf(const QByteArray& path);
// True when path is folder or lies inside it (component-wise, after resolving both).
bool IsInside(const QByteArray& path, const QByteArray& folder);

// Copies source (file, link, folder or special file; links never followed) into targetFolder
// under its own name, keeping permissions and times. Files are written under journaled
// temporary names and take their names only once complete and synced (many at a time, after
// one syncfs), so a killed copy leaves no short file under a real name; an existing file is
// replaced by that rename; an existing folder is merged into. FIFOs, sockets and devices are
// never opened: they are made anew with their modes. With durable set, the folders made are
// flushed too before the call returns (a move deletes its source after that).
// False when anything failed (each failure is in ctx.Errors); nothing half-written remains.
bool CopyItem(OpContext& ctx, const QByteArray& source, const QByteArray& targetFolder,
              bool durable = false);
// Moves source into targetFolder: a rename on the same file system, else a copy and, once the
// copy is complete, closed and flushed, the deletion of the source. forceCopy takes the copy
// path even where a rename would do (tests of the cross-device path).
bool MoveItem(OpContext& ctx, const QByteArray& source, const QByteArray& targetFolder,
              bool forceCopy = false);
// Deletes path for good; a folder with everything below it. Links are removed, never followed.
bool DeleteItem(OpContext& ctx, const QByteArray& path);
// Creates folder/name as one directory (not its parents). An existing directory is success.
bool MakeDirectory(OpContext& ctx, const QByteArray& folder, const QByteArray& name);
// The longest file name the file system holding folder accepts (bytes).
long MaxNameLength(const QByteArray& folder);

} // namespace zev::fileops
