#include "archives/extract_target.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

QString ErrnoText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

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

ExtractTarget::ExtractTarget(const QString& root) : m_root(root) {
    QDir().mkpath(root);
    m_rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_rootFd < 0)
        m_error = root + QStringLiteral(": ") + ErrnoText(errno);
}

ExtractTarget::~ExtractTarget() {
    if (m_cachedFd >= 0 && m_cachedFd != m_rootFd)
        ::close(m_cachedFd);
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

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
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

int ExtractTarget::OpenParent(const QStringList& parts, QString* error) {
    const QStringList folders = parts.mid(0, parts.size() - 1);
    const QString key = folders.join(QLatin1Char('/'));
    if (m_cachedFd >= 0 && key == m_cachedKey)
        return m_cachedFd;
    if (m_cachedFd >= 0 && m_cachedFd != m_rootFd)
        ::close(m_cachedFd);
    m_cachedFd = -1;
    int fd = m_rootFd;
    for (const QString& folder : folders) {
        const QByteArray name = QFile::encodeName(folder);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
                *error = folder + QStringLiteral(": ") + ErrnoText(errno);
                if (fd != m_rootFd)
                    ::close(fd);
                return -1;
            }
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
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
    withLeaf.append(QStringLiteral("x")); // OpenParent makes every folder but the last part
    return OpenParent(withLeaf, &error) < 0 ? error : QString();
}

std::optional<QString> ExtractTarget::ParentPath(const QStringList& parts, QString* error) {
    if (OpenParent(parts, error) < 0)
        return std::nullopt;
    QString path = m_root;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        path += parts[i] + QLatin1Char('/');
    return path;
}

QString ExtractTarget::WriteFile(const QStringList& parts, qint64 mtime,
                                 const std::function<QString(const Sink&)>& fill) {
    QString error;
    const int parent = OpenParent(parts, &error);
    if (parent < 0)
        return error;
    const QByteArray name = QFile::encodeName(parts.last());
    // A free name is written in place (one system call less per member); an existing one is
    // replaced only when the new content is complete. O_NOFOLLOW|O_EXCL: a link planted under
    // the name is never written through.
    QByteArray writeName = name;
    bool replacing = false;
    int fd = ::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        replacing = true;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            writeName = ".zev-part-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++m_tempCounter);
            fd = ::openat(parent, writeName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        return parts.last() + QStringLiteral(": ") + ErrnoText(errno);
    int writeErrno = 0;
    QString cause = fill([&](const char* data, qint64 size) {
        if (WriteAll(fd, data, size))
            return true;
        writeErrno = errno;
        return false;
    });
    if (cause.isEmpty() && writeErrno != 0)
        cause = ErrnoText(writeErrno);
    if (cause.isEmpty() && mtime > 0) {
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::futimens(fd, times);
    }
    if (::close(fd) != 0 && cause.isEmpty())
        cause = ErrnoText(errno);
    if (cause.isEmpty() && replacing && ::renameat(parent, writeName.constData(), parent, name.constData()) != 0)
        cause = ErrnoText(errno);
    if (!cause.isEmpty()) {
        ::unlinkat(parent, writeName.constData(), 0);
        return parts.join(QLatin1Char('/')) + QStringLiteral(": ") + cause;
    }
    return QString();
}

} // namespace zev
