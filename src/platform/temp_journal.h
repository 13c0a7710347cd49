#pragma once

// Files the program writes appear under a temporary name in their target folder first and take
// their final name only when they are complete and on the disk. A process killed on the way
// leaves those temporary files behind; the journal is what lets the next start remove them
// without ever touching a file the program did not make.
//
// Each running instance appends to a journal file of its own (held with an exclusive lock
// while the instance lives): "+name" before a temporary file is created, "-name" once it was
// renamed or removed. A journal whose lock can be taken belongs to an instance that is gone;
// Sweep removes what that journal still names, then the journal.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace zev {

class TempJournal {
public:
    // Starts this process's journal in folder (made when missing). False with *error set when
    // it cannot be written; the program then runs without one.
    static bool Start(const QByteArray& folder, QString* error = nullptr);
    // Removes what the own journal still names and the journal itself (a clean exit).
    static void Stop();
    static bool Active();
    // Removes the leftovers named by the journals of instances that no longer run, and those
    // journals. Only names this program makes (IsTempName) are removed. Returns the paths of
    // the files removed.
    static QList<QByteArray> Sweep(const QByteArray& folder);

    // Native absolute paths.
    static void Record(const QByteArray& path);
    static void Clear(const QByteArray& path);
};

// A fresh temporary file name (no folder): short, so that a final name near the file system's
// limit still has room for its twin, and unique across processes.
QByteArray NewTempName();
bool IsTempName(const QByteArray& name);

// A temporary name beside a final one, recorded in the journal from construction until Done
// (called once the file was renamed or removed) or destruction (which removes the file when
// Done was not called).
class JournaledTemp {
public:
    JournaledTemp() = default;
    // folderPath: absolute native path of the folder the file goes into; dirFd: that folder.
    JournaledTemp(int dirFd, const QByteArray& folderPath);
    ~JournaledTemp();
    JournaledTemp(JournaledTemp&& other) noexcept;
    JournaledTemp& operator=(JournaledTemp&& other) noexcept;
    JournaledTemp(const JournaledTemp&) = delete;
    JournaledTemp& operator=(const JournaledTemp&) = delete;

    const QByteArray& Name() const { return name_; }
    const QByteArray& Path() const { return path_; }
    // Renames the file onto finalName in the same folder (errno on failure, the file stays).
    int RenameTo(const QByteArray& finalName);
    // Removes the file (when there) and ends the record.
    void Discard();
    void Done();
    // The folder is now reached through dirFd (a duplicate of the first descriptor).
    void Rebind(int dirFd);

private:
    int dirFd_ = -1;
    QByteArray name_;
    QByteArray path_;
};

// Completed temporary files waiting for their final names. Renames are held back so that one
// syncfs puts the data of many files on the disk before any of them takes its name: a file per
// fsync would make copying many small files many times slower. A batch of a few files syncs
// each of them instead.
class RenameBatch {
public:
    // Asked before the sync (sync true) and before the rename of each file with its final
    // path; a non-zero errno fails that file with it (the fault seam).
    using Fault = std::function<int(bool sync, const QByteArray& finalPath)>;
    explicit RenameBatch(Fault fault = {}) : fault_(std::move(fault)) {}
    ~RenameBatch(); // discards what was not flushed
    RenameBatch(const RenameBatch&) = delete;
    RenameBatch& operator=(const RenameBatch&) = delete;

    struct Failure {
        QByteArray FinalPath;
        int Errno = 0;
    };
    // Takes a complete, closed temporary file that is to become dirFd/finalName.
    void Add(JournaledTemp temp, int dirFd, const QByteArray& finalName, const QByteArray& finalPath,
             qint64 bytes);
    bool Full() const;
    bool Empty() const { return items_.empty(); }
    // Syncs the file system of the files, then renames each. Returns the failures (the files
    // that failed are removed).
    std::vector<Failure> Flush();
    // Removes every waiting file (a cancelled or failed run).
    void Discard();

private:
    struct Item {
        JournaledTemp Temp;
        int DirFd = -1; // a duplicate, closed after the rename
        QByteArray FinalName;
        QByteArray FinalPath;
    };
    // Batches of at most this many files sync each file instead of the whole file system.
    static constexpr size_t kFsyncEachUpTo = 8;
    Fault fault_;
    std::vector<Item> items_;
    qint64 bytes_ = 0;
};

// Writes bytes as the file path (a link: the file it leads to) through a journaled temporary
// file in its folder, synced and renamed into place; an existing file's permissions are kept.
// Empty on success, else why not (the old file is then as it was).
QString WriteWholeFile(const QString& path, const QByteArray& bytes);

// Absolute form of a native path (relative ones are taken from the working folder).
QByteArray AbsoluteNative(const QByteArray& path);

} // namespace zev
