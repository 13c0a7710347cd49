#include "platform/dir_watch.h"

#include "platform/native_path.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zev {

namespace {

// Everything that changes what a panel lists or what its rows say. IN_ONLYDIR refuses a
// plain file; IN_DELETE_SELF / IN_MOVE_SELF tell that the shown folder itself went away.
constexpr uint32_t kEntriesMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kWatchMask = kEntriesMask | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

QString ErrorText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

// --- DirWatch ---

DirWatch::~DirWatch() {
    Close();
}

DirWatch::DirWatch(DirWatch&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_directoryFd(std::exchange(other.m_directoryFd, -1)),
      m_wd(other.m_wd), m_directory(std::move(other.m_directory)),
      m_error(std::move(other.m_error)), m_gone(other.m_gone), m_overflowed(other.m_overflowed),
      m_changed(std::move(other.m_changed)) {}

DirWatch& DirWatch::operator=(DirWatch&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_directoryFd = std::exchange(other.m_directoryFd, -1);
        m_wd = other.m_wd;
        m_directory = std::move(other.m_directory);
        m_error = std::move(other.m_error);
        m_gone = other.m_gone;
        m_overflowed = other.m_overflowed;
        m_changed = std::move(other.m_changed);
    }
    return *this;
}

bool DirWatch::Open(const QString& directory, const QByteArray& nativeDirectory) {
    Close();
    m_directory = directory;
    const QByteArray native = nativeDirectory.isEmpty() ? NativePath(directory) : nativeDirectory;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        m_error = ErrorText(errno);
        return false;
    }
    m_wd = ::inotify_add_watch(fd, native.constData(), kWatchMask);
    if (m_wd < 0) {
        m_error = ErrorText(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool DirWatch::OpenEntries(const QString& directory, const QByteArray& nativeDirectory) {
    Close();
    m_directory = directory;
    const QByteArray native = nativeDirectory.isEmpty() ? NativePath(directory) : nativeDirectory;
    // The folder itself, held for Widen: by then its path may name another folder (renamed,
    // replaced), and the watch must stay on this one.
    const int directoryFd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) {
        m_error = ErrorText(errno);
        return false;
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        m_error = ErrorText(errno);
        ::close(directoryFd);
        return false;
    }
    m_wd = ::inotify_add_watch(fd, ("/proc/self/fd/" + QByteArray::number(directoryFd)).constData(), kEntriesMask);
    if (m_wd < 0 && errno == ENOENT) // no /proc: by its path, which Widen then checks
        m_wd = ::inotify_add_watch(fd, native.constData(), kEntriesMask);
    if (m_wd < 0) {
        m_error = ErrorText(errno);
        ::close(fd);
        ::close(directoryFd);
        return false;
    }
    m_fd = fd;
    m_directoryFd = directoryFd;
    return true;
}

bool DirWatch::Widen() {
    if (m_fd < 0 || m_directoryFd < 0)
        return m_fd >= 0;
    // The same folder through the descriptor held since OpenEntries: the kernel finds the watch
    // it has and extends its mask (the same watch, so no event falls between two watches).
    int wd = ::inotify_add_watch(m_fd, ("/proc/self/fd/" + QByteArray::number(m_directoryFd)).constData(), kWatchMask);
    if (wd < 0 && errno == ENOENT)
        wd = ::inotify_add_watch(m_fd, NativePath(m_directory).constData(), kWatchMask);
    const int err = errno;
    ::close(m_directoryFd);
    m_directoryFd = -1;
    if (wd < 0) {
        m_error = ErrorText(err);
        return false;
    }
    if (wd != m_wd) { // cannot happen for the same folder; should it, the events stay one watch's
        ::inotify_rm_watch(m_fd, wd);
        m_error = QStringLiteral("the folder changed while it was being watched");
        return false;
    }
    return true;
}

void DirWatch::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_directoryFd >= 0)
        ::close(m_directoryFd);
    m_fd = -1;
    m_directoryFd = -1;
    m_wd = -1;
    m_error.clear();
    m_gone = false;
    m_overflowed = false;
    m_changed.clear();
}

bool DirWatch::Signalled() {
    if (m_fd < 0)
        return false;
    // Large enough for a few hundred events per read; a burst simply takes more reads.
    alignas(inotify_event) char buffer[64 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: drained
        }
        if (n == 0)
            break;
        if (!any) {
            // A new batch: the names of the previous one are no longer news.
            any = true;
            m_changed.clear();
            m_overflowed = false;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                m_overflowed = true;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))
                m_gone = true;
            if (event->len > 0)
                m_changed.insert(QByteArray(event->name)); // NUL-padded by the kernel
        }
    }
    return any;
}

QStringList DirWatch::ChangedNames() const {
    QStringList names;
    names.reserve(m_changed.size());
    for (const QByteArray& name : m_changed)
        names << PathFromNative(name);
    return names;
}

bool DirWatch::ChangedEntry(const QString& name) const {
    return m_overflowed || m_changed.contains(NativePath(name));
}

// --- RootWatch ---

void RootWatch::Open(const QString& root, SpaceQuery query) {
    m_open = true;
    m_root = root;
    m_query = std::move(query);
    m_last = Query();
}

void RootWatch::Close() {
    m_open = false;
    m_root.clear();
    m_query = nullptr;
    m_last.reset();
}

std::optional<DiskSpace> RootWatch::Query() const {
    return m_query ? m_query(m_root) : QueryDiskSpace(m_root);
}

bool RootWatch::Signalled() {
    if (!m_open)
        return false;
    const std::optional<DiskSpace> now = Query();
    if (!now)
        return false;
    const bool changed =
        !m_last || m_last->FreeBytes != now->FreeBytes || m_last->TotalBytes != now->TotalBytes;
    m_last = now;
    return changed;
}

} // namespace zev
