/*
 * Implements ExtractTarget by opening the root folder once and reaching every member folder with
 * openat relative to it, refusing links and files on the way. Each file is created under a
 * journaled temporary name with O_EXCL and filled through a sink that checks cancel, the declared
 * size and the truncation limit. It then gets its mode and time and is handed to a RenameBatch,
 * which names it after a sync when the batch is full or on Finish. A one-entry cache keeps the
 * last parent folder's descriptor, so files in one folder skip the walk.
 */
#include "archives/extract_target.h"

#include "platform/fault_seam.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zev {

namespace {

QString ErrnoText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// write may take fewer bytes than asked, so the loop advances by what was written; EINTR retries,
// and any other error returns with errno left for the caller.
bool WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// The batch's fault hook names the sync step or the rename step, depending on which one it is
// asked about.
ExtractTarget::ExtractTarget(const QString& root)
    : m_root(root), m_batch([](bool sync, const QByteArray& path) {
          return FaultAt(sync ? "extract.fsync" : "extract.rename", path);
      }) {
    QDir().mkpath(root);
    // When this open fails, Ok() is false and m_error holds the reason for the caller.
    m_rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_rootFd < 0)
        m_error = root + QStringLiteral(": ") + ErrnoText(errno);
}

ExtractTarget::~ExtractTarget() {
    // Files still waiting in the batch are dropped before the folder descriptors are closed.
    m_batch.Discard();
    // The cached descriptor is the root itself for a file at the top level, so it is closed only
    // when it differs, to avoid closing the root twice.
    if (m_cachedFd >= 0 && m_cachedFd != m_rootFd)
        ::close(m_cachedFd);
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

// Example: "a\\b/./c" gives ["a","b","c"], "/x/../y" gives nullopt, and "./" gives an empty list.
std::optional<QStringList> ExtractTarget::SafeParts(const QString& memberPath) {
    QStringList parts;
    QString normalised = memberPath;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        parts.append(part);
    }
    return parts;
}

int ExtractTarget::OpenParent(const QStringList& parts, QString* error) {
    const QStringList folders = parts.mid(0, parts.size() - 1);
    const QString key = folders.join(QLatin1Char('/'));
    // Consecutive files in "a/b" reuse one descriptor; a file in "a/c" closes it and walks again
    // from the root.
    if (m_cachedFd >= 0 && key == m_cachedKey)
        return m_cachedFd;
    if (m_cachedFd >= 0 && m_cachedFd != m_rootFd)
        ::close(m_cachedFd);
    // Cleared first, so a failed walk leaves no cache and the next call starts again.
    m_cachedFd = -1;
    int fd = m_rootFd;
    for (const QString& folder : folders) {
        const QByteArray name = QFile::encodeName(folder);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is accepted, so a folder that appeared after the failed open is then simply
            // opened.
            if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
                *error = folder + QStringLiteral(": ") + ErrnoText(errno);
                if (fd != m_rootFd)
                    ::close(fd);
                return -1;
            }
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // errno is saved before close, which may change it.
        const int openError = errno;
        if (fd != m_rootFd)
            ::close(fd);
        if (next < 0) {
            // ELOOP / ENOTDIR: a link or a file stands where a folder belongs; never go through.
            *error = folder + QStringLiteral(": ") +
                     (openError == ELOOP || openError == ENOTDIR ? QStringLiteral("not a folder")
                                                                 : ErrnoText(openError));
            return -1;
        }
        fd = next;
    }
    m_cachedKey = key;
    m_cachedFd = fd;
    return fd;
}

QString ExtractTarget::MakeDirectory(const QStringList& parts) {
    QString error;
    QStringList withLeaf = parts;
    // For ["a","b"], the list ["a","b","x"] makes both a and b; "x" itself is never created.
    withLeaf.append(QStringLiteral("x")); // OpenParent makes every folder but the last part
    return OpenParent(withLeaf, &error) < 0 ? error : QString();
}

QString ExtractTarget::WriteFile(const QStringList& parts, qint64 mtime,
                                 const std::function<QString(const Sink&)>& fill, qint64 maxBytes) {
    if (parts.isEmpty())
        return QStringLiteral("no name");
    QString error;
    const int parent = OpenParent(parts, &error);
    if (parent < 0)
        return error;
    const QByteArray name = QFile::encodeName(parts.last());
    // The path string serves only the journal and the fault and failure names; the file is opened
    // through the parent descriptor.
    QString folder = m_root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        folder += QLatin1Char('/') + parts[i];
    const QByteArray folderPath = QFile::encodeName(folder);
    const QByteArray finalPath = folderPath + '/' + name;
    // O_NOFOLLOW|O_EXCL on a fresh name: nothing planted in the folder is written through;
    // the rename at the end replaces a link under the member's name, never its target.
    JournaledTemp temp(parent, folderPath);
    const int fd =
        ::openat(parent, temp.Name().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        temp.Done();
        return parts.last() + QStringLiteral(": ") + ErrnoText(e);
    }
    int writeErrno = 0;
    qint64 written = 0;
    QString tooLong;
    bool truncated = false;
    QString cause = fill([&](const char* data, qint64 size) {
        if (truncated)
            return false;
        if (const int e = FaultAt("extract.write", finalPath)) {
            writeErrno = e;
            return false;
        }
        if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
            writeErrno = ECANCELED;
            return false;
        }
        if (maxBytes >= 0 && size > maxBytes - written) {
            tooLong = QStringLiteral("more data than the archive declares");
            return false;
        }
        // With a limit of 100, 60 bytes written and a block of 50, only 40 bytes are written and
        // the sink returns false so the reader stops; the >= also stops a block that ends exactly
        // at the limit.
        if (m_truncateAt >= 0 && size >= m_truncateAt - written) {
            truncated = true; // the rest is not wanted: the reader is told to stop
            size = m_truncateAt - written;
            if (size == 0)
                return false;
            if (!WriteAll(fd, data, size)) {
                writeErrno = errno;
                return false;
            }
            written += size;
            return false;
        }
        if (WriteAll(fd, data, size)) {
            written += size;
            if (m_progress)
                m_progress(written);
            return true;
        }
        writeErrno = errno;
        return false;
    });
    // A truncated file counts as success even though fill reports that it was stopped.
    if (truncated && writeErrno == 0 && tooLong.isEmpty())
        cause.clear(); // the reader reports the stop as its own failure
    if (cause.isEmpty() && !tooLong.isEmpty())
        cause = tooLong;
    if (cause.isEmpty() && writeErrno != 0)
        cause = ErrnoText(writeErrno);
    // The mode and time are set on the descriptor before the rename, so the file never shows under
    // its name without them.
    if (cause.isEmpty() && m_fileMode > 0 && ::fchmod(fd, mode_t(m_fileMode)) != 0)
        cause = ErrnoText(errno);
    if (cause.isEmpty() && mtime > 0) {
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::futimens(fd, times);
    }
    if (::close(fd) != 0 && cause.isEmpty())
        cause = ErrnoText(errno);
    if (!cause.isEmpty())
        return parts.join(QLatin1Char('/')) + QStringLiteral(": ") + cause; // temp removes the file
    // When Add fills the batch, Finish renames everything written so far.
    m_batch.Add(std::move(temp), parent, name, finalPath, written);
    return m_batch.Full() ? Finish() : QString();
}

qint64 ExtractTarget::FreeBytes() const {
    struct statvfs fs;
    // An unknown amount counts as unlimited, so the free-space check refuses nothing.
    if (m_rootFd < 0 || ::fstatvfs(m_rootFd, &fs) != 0)
        return std::numeric_limits<qint64>::max();
    // Example: 1000 available blocks of 4096 bytes give 4096000.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// One line per failed rename, with the final path and its errno text.
QString ExtractTarget::Finish() {
    QStringList failures;
    for (const RenameBatch::Failure& f : m_batch.Flush())
        failures.append(QFile::decodeName(f.FinalPath) + QStringLiteral(": ") + ErrnoText(f.Errno));
    return failures.join(QLatin1Char('\n'));
}

} // namespace zev
