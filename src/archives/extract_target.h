#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

#include "platform/temp_journal.h"

namespace zev {

// Writes unpacked members below one folder and never outside it: every folder on the way is
// opened relative to the one before without following links, so neither ".." in a member's
// name nor a link (in the archive or already on disk) can lead a write elsewhere. Files are
// written under their final name only when that name was free; an existing file is replaced
// by a rename once the new content is complete, and a failed member leaves no file behind.
// Every file is written under a temporary name recorded in the journal and takes its name only
// after its data is on the disk (Finish, or every few hundred files), so that a killed run
// leaves no short file under a member's name.
class ExtractTarget {
public:
    explicit ExtractTarget(const QString& root); // root is created when missing
    ~ExtractTarget();                            // the files not yet named by Finish are removed
    ExtractTarget(const ExtractTarget&) = delete;
    ExtractTarget& operator=(const ExtractTarget&) = delete;

    bool Ok() const { return m_rootFd >= 0; }
    const QString& Error() const { return m_error; }
    const QString& Root() const { return m_root; }

    // The components of a member path below the target: "/" and "\" separate, leading
    // separators (absolute names) and "." are dropped; nullopt when a component is "..". An
    // empty list is the target itself (".", "./", "/").
    static std::optional<QStringList> SafeParts(const QString& memberPath);

    // Creates the folder parts (and those above it). Empty on success, else why not.
    QString MakeDirectory(const QStringList& parts);
    // Writes the file parts: fill gets a sink (false from the sink: the write failed) and
    // returns empty on success, else the cause; mtime (seconds since the epoch, 0: leave) is
    // set afterwards. Empty on success, else why not.
    // maxBytes (when not negative): more data than that fails the member, as a damaged or
    // hostile archive whose data runs past its declared size.
    using Sink = std::function<bool(const char* data, qint64 size)>;
    QString WriteFile(const QStringList& parts, qint64 mtime, const std::function<QString(const Sink&)>& fill,
                      qint64 maxBytes = -1);
    // Set: a file being written stops at its next block once it turns true.
    void SetCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // Called with the bytes of the current file written so far, after each block.
    void SetProgress(std::function<void(qint64 written)> progress) { m_progress = std::move(progress); }
    // Permission bits of the files written next (0: the default, 0666 less the umask).
    void SetFileMode(int mode) { m_fileMode = mode; }
    // Set (not negative): files are written only up to that many bytes, and that is success.
    void SetTruncateAt(qint64 bytes) { m_truncateAt = bytes; }
    // Bytes free for an unprivileged writer on the target's file system.
    qint64 FreeBytes() const;
    // Gives every file written so far its name, after one sync of their file system. Empty
    // on success, else the members that failed and why.
    QString Finish();

private:
    int OpenParent(const QStringList& parts, QString* error);

    QString m_root;
    QString m_error;
    int m_rootFd = -1;
    QString m_cachedKey; // parent folder of the last file, relative; its descriptor below
    int m_cachedFd = -1;
    RenameBatch m_batch;
    const std::atomic<bool>* m_cancel = nullptr;
    std::function<void(qint64)> m_progress;
    qint64 m_truncateAt = -1;
    int m_fileMode = 0;
};

} // namespace zev
