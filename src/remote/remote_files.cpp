#include "remote/remote_files.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstring>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev::remote {

namespace {

using Clock = std::chrono::steady_clock;

// 64 KiB per request, 64 requests in flight: 4 MiB on the way, enough to keep a fast link
// busy (OpenSSH's server answers up to 255 KiB per read, so every request is served whole).
constexpr uint32_t kReadChunk = 64 * 1024;
constexpr int kReadsInFlight = 64;
constexpr qint64 kWriteChunk = 64 * 1024;
constexpr int kRecentHostsKept = 8; // cards beside the drives

RemoteEntry FromAttributes(sftp_attributes a) {
    RemoteEntry e;
    e.Name = QString::fromUtf8(a->name ? a->name : "");
    e.Size = qint64(a->size);
    e.MTime = a->mtime64 ? qint64(a->mtime64) : qint64(a->mtime);
    e.Permissions = a->permissions;
    e.IsLink = a->type == SSH_FILEXFER_TYPE_SYMLINK;
    e.IsDirectory = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
    e.IsSpecial = a->type == SSH_FILEXFER_TYPE_SPECIAL;
    e.Owner = QString::fromUtf8(a->owner ? a->owner : "");
    e.Group = QString::fromUtf8(a->group ? a->group : "");
    return e;
}

struct AttributesFree {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesFree>;

class RemoteFile {
public:
    explicit RemoteFile(sftp_file f) : m_file(f) {}
    ~RemoteFile() { Close(); }
    RemoteFile(const RemoteFile&) = delete;
    RemoteFile& operator=(const RemoteFile&) = delete;
    sftp_file Get() const { return m_file; }
    int Close() {
        const int rc = m_file ? sftp_close(m_file) : SSH_OK;
        m_file = nullptr;
        return rc;
    }

private:
    sftp_file m_file;
};

QByteArray Bytes(const QString& s) {
    return s.toUtf8();
}

void PutU32(QByteArray& b, uint32_t v) {
    const char c[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    b.append(c, 4);
}
void PutString(QByteArray& b, const QByteArray& s) {
    PutU32(b, uint32_t(s.size()));
    b.append(s);
}
uint32_t GetU32(const char* p) {
    return uint32_t(uchar(p[0])) << 24 | uint32_t(uchar(p[1])) << 16 | uint32_t(uchar(p[2])) << 8 |
           uint32_t(uchar(p[3]));
}

bool ReadExact(ssh_channel channel, char* data, uint32_t size) {
    while (size > 0) {
        const int n = ssh_channel_read(channel, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= uint32_t(n);
    }
    return true;
}

// posix-rename@openssh.com: replaces to atomically, like rename(2). libssh 0.10 has no call
// for it, and the protocol's own rename refuses an existing target, so the request is sent on
// the channel directly. Only called with no other request of the session in flight, so the
// next packet on the channel is its answer. -1: the connection broke, else the status code.
int PosixRename(sftp_session sftp, const QByteArray& from, const QByteArray& to) {
    constexpr uint8_t kExtended = 200, kStatus = 101;
    const uint32_t id = ++sftp->id_counter; // the session's own numbering, so ids stay unique
    QByteArray body;
    body.append(char(kExtended));
    PutU32(body, id);
    PutString(body, QByteArrayLiteral("posix-rename@openssh.com"));
    PutString(body, from);
    PutString(body, to);
    QByteArray packet;
    PutU32(packet, uint32_t(body.size()));
    packet.append(body);
    if (ssh_channel_write(sftp->channel, packet.constData(), uint32_t(packet.size())) != packet.size())
        return -1;
    char header[4];
    if (!ReadExact(sftp->channel, header, 4))
        return -1;
    const uint32_t length = GetU32(header);
    if (length < 9 || length > 64 * 1024)
        return -1;
    QByteArray reply(qsizetype(length), '\0');
    if (!ReadExact(sftp->channel, reply.data(), length))
        return -1;
    if (uint8_t(reply[0]) != kStatus || GetU32(reply.constData() + 1) != id)
        return -1;
    return int(GetU32(reply.constData() + 5));
}

// Renames a complete temporary file onto its final name.
RemoteResult RenameInto(RemoteSession& s, CallGuard& guard, const QString& temp, const QString& final) {
    const QByteArray from = Bytes(temp), to = Bytes(final);
    if (s.HasExtension("posix-rename@openssh.com", "1")) {
        const int status = PosixRename(s.Sftp(), from, to);
        if (status == SSH_FX_OK)
            return RemoteResult::Success();
        if (status < 0) {
            s.MarkBroken();
            return RemoteResult::Failure(guard.Fired() != ErrorKind::None ? guard.Fired() : ErrorKind::Lost,
                                         final + QStringLiteral(": the connection was lost while renaming"));
        }
        return RemoteResult::Failure(ErrorKind::Remote,
                                     final + QStringLiteral(": the server refused the rename (status ") +
                                         QString::number(status) + QLatin1Char(')'));
    }
    // Without posix-rename the protocol's rename does not replace: the old file steps aside
    // under a temporary name first and is removed only once the new one has its name.
    if (sftp_rename(s.Sftp(), from.constData(), to.constData()) == SSH_OK)
        return RemoteResult::Success();
    Attributes old(sftp_lstat(s.Sftp(), to.constData()));
    if (!old)
        return s.Failure(guard, final);
    const QByteArray aside = Bytes(temp + QStringLiteral(".old"));
    if (sftp_rename(s.Sftp(), to.constData(), aside.constData()) != SSH_OK)
        return s.Failure(guard, final);
    if (sftp_rename(s.Sftp(), from.constData(), to.constData()) != SSH_OK) {
        RemoteResult r = s.Failure(guard, final);
        sftp_rename(s.Sftp(), aside.constData(), to.constData());
        return r;
    }
    sftp_unlink(s.Sftp(), aside.constData());
    return RemoteResult::Success();
}

RemoteResult ListOn(RemoteSession& s, CallGuard& guard, const QString& folder, const QString& label,
                    std::vector<RemoteEntry>& entries) {
    sftp_dir dir = sftp_opendir(s.Sftp(), Bytes(folder).constData());
    if (!dir)
        return s.Failure(guard, label);
    std::vector<size_t> links;
    while (sftp_attributes a = sftp_readdir(s.Sftp(), dir)) {
        Attributes owned(a);
        guard.Progress();
        // A name is one component: a server that sends "..", an empty name or one with "/"
        // would otherwise steer a copy or a delete out of the folder it was meant for.
        if (!a->name || !*a->name || qstrcmp(a->name, ".") == 0 || qstrcmp(a->name, "..") == 0 ||
            strchr(a->name, '/') != nullptr)
            continue;
        if (qstrncmp(a->name, ".zev-up-", 8) == 0)
            continue; // an upload in progress (or one a killed run left): not a file yet
        entries.push_back(FromAttributes(a));
        if (entries.back().IsLink)
            links.push_back(entries.size() - 1);
        if (guard.Fired() != ErrorKind::None)
            break;
    }
    const bool complete = sftp_dir_eof(dir) == 1;
    RemoteResult failure = complete ? RemoteResult::Success() : s.Failure(guard, label);
    sftp_closedir(dir);
    if (!complete)
        return failure;
    // A link is entered like what it points to.
    for (size_t i : links) {
        Attributes target(
            sftp_stat(s.Sftp(), Bytes(folder + QLatin1Char('/') + entries[i].Name).constData()));
        guard.Progress();
        if (target) {
            entries[i].IsDirectory = target->type == SSH_FILEXFER_TYPE_DIRECTORY;
            entries[i].Size = qint64(target->size);
        }
    }
    return RemoteResult::Success();
}

RemoteResult RemoveOn(RemoteSession& s, CallGuard& guard, const QString& path, const QString& label) {
    Attributes a(sftp_lstat(s.Sftp(), Bytes(path).constData()));
    if (!a)
        return s.Failure(guard, label);
    if (a->type != SSH_FILEXFER_TYPE_DIRECTORY) {
        if (sftp_unlink(s.Sftp(), Bytes(path).constData()) != SSH_OK)
            return s.Failure(guard, label);
        return RemoteResult::Success();
    }
    std::vector<RemoteEntry> entries;
    if (RemoteResult r = ListOn(s, guard, path, label, entries); !r.Ok())
        return r;
    for (const RemoteEntry& e : entries) {
        if (guard.Cancelled())
            return RemoteResult::Failure(ErrorKind::Cancelled, QStringLiteral("cancelled"));
        const QString child = path + QLatin1Char('/') + e.Name;
        if (RemoteResult r = RemoveOn(s, guard, child, label + QLatin1Char('/') + e.Name); !r.Ok())
            return r;
        guard.Progress();
    }
    if (sftp_rmdir(s.Sftp(), Bytes(path).constData()) != SSH_OK)
        return s.Failure(guard, label);
    return RemoteResult::Success();
}

} // namespace

RemoteFiles::RemoteFiles(ConnectOptions options) : m_options(std::move(options)) {}

RemoteFiles::~RemoteFiles() = default;

void RemoteFiles::Configure(ConnectOptions options) {
    QMutexLocker lock(&m_mutex);
    m_options = std::move(options);
}

void RemoteFiles::DropIdle() {
    decltype(m_idle) dropped;
    {
        QMutexLocker lock(&m_mutex);
        dropped.swap(m_idle);
    }
}

int RemoteFiles::IdleCount() const {
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const auto& [key, list] : m_idle)
        n += int(list.size());
    return n;
}

void RemoteFiles::SetIdleLimit(std::chrono::seconds limit) {
    QMutexLocker lock(&m_mutex);
    m_idleLimit = limit;
}

std::unique_ptr<RemoteSession> RemoteFiles::Acquire(const RemoteUrl& url, const std::atomic<bool>* cancel,
                                                    RemoteResult* r, bool* reused) {
    const QString key = url.ConnectionKey();
    std::vector<std::unique_ptr<RemoteSession>> expired; // closed outside the lock
    std::shared_ptr<QMutex> connecting;
    ConnectOptions options;
    {
        QMutexLocker lock(&m_mutex);
        auto& list = m_idle[key];
        const auto now = Clock::now();
        while (!list.empty()) {
            std::unique_ptr<RemoteSession> s = std::move(list.back());
            list.pop_back();
            if (now - s->LastUsed < m_idleLimit) {
                *reused = true;
                return s;
            }
            expired.push_back(std::move(s));
        }
        auto& slot = m_connecting[key];
        if (!slot)
            slot = std::make_shared<QMutex>();
        connecting = slot;
        options = m_options;
    }
    *reused = false;
    // One handshake per host at a time, so that two commands do not ask the same host-key
    // question twice; the second one then finds the key in known_hosts.
    QMutexLocker one(connecting.get());
    std::unique_ptr<RemoteSession> session = RemoteSession::Open(url, options, cancel, r);
    if (session) {
        const QString root = url.Root() + QLatin1Char('/');
        QMutexLocker lock(&m_mutex);
        m_recent.removeAll(root);
        m_recent.prepend(root);
        while (m_recent.size() > kRecentHostsKept)
            m_recent.removeLast();
    }
    return session;
}

void RemoteFiles::SetRecentHosts(const QStringList& hosts) {
    QStringList kept;
    for (const QString& host : hosts) {
        const std::optional<RemoteUrl> url = ParseRemoteUrl(host);
        if (!url)
            continue;
        const QString root = url->Root() + QLatin1Char('/');
        if (!kept.contains(root) && kept.size() < kRecentHostsKept)
            kept.append(root);
    }
    QMutexLocker lock(&m_mutex);
    m_recent = kept;
}

QStringList RemoteFiles::RecentHosts() const {
    QMutexLocker lock(&m_mutex);
    return m_recent;
}

void RemoteFiles::Release(const QString& key, std::unique_ptr<RemoteSession> session) {
    if (!session || session->Broken())
        return;
    session->LastUsed = Clock::now();
    QMutexLocker lock(&m_mutex);
    m_idle[key].push_back(std::move(session));
}

RemoteResult RemoteFiles::WithSession(
    const QString& address, const std::atomic<bool>* cancel,
    const std::function<RemoteResult(RemoteSession&, const QString& path, bool& changed)>& work) {
    const std::optional<RemoteUrl> url = ParseRemoteUrl(address);
    if (!url)
        return RemoteResult::Failure(ErrorKind::Remote, address + QStringLiteral(": not an sftp:// address"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (cancel && cancel->load())
            return RemoteResult::Failure(ErrorKind::Cancelled, QStringLiteral("cancelled"));
        RemoteResult r;
        bool reused = false;
        std::unique_ptr<RemoteSession> session = Acquire(*url, cancel, &r, &reused);
        if (!session)
            return r;
        bool changed = false;
        r = work(*session, url->Path, changed);
        const bool retry = r.Kind == ErrorKind::Lost && reused && !changed;
        Release(url->ConnectionKey(), std::move(session));
        // A connection that the server dropped while it lay idle: connect again, once.
        if (!retry)
            return r;
    }
    return RemoteResult::Failure(ErrorKind::Lost, address + QStringLiteral(": the connection was lost"));
}

RemoteResult RemoteFiles::List(const QString& folder, std::vector<RemoteEntry>& entries,
                               const std::atomic<bool>* cancel) {
    return WithSession(folder, cancel, [&](RemoteSession& s, const QString& path, bool&) {
        entries.clear();
        CallGuard guard(s, cancel);
        return ListOn(s, guard, path, folder, entries);
    });
}

RemoteResult RemoteFiles::Stat(const QString& address, RemoteEntry& entry, const std::atomic<bool>* cancel,
                               bool noFollow) {
    return WithSession(address, cancel, [&](RemoteSession& s, const QString& path, bool&) {
        CallGuard guard(s, cancel);
        const QByteArray p = Bytes(path);
        Attributes a(noFollow ? sftp_lstat(s.Sftp(), p.constData()) : sftp_stat(s.Sftp(), p.constData()));
        if (!a)
            return s.Failure(guard, address);
        entry = FromAttributes(a.get());
        entry.Name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        return RemoteResult::Success();
    });
}

RemoteResult RemoteFiles::Read(const QString& address, const DataSink& sink, const std::atomic<bool>* cancel,
                               qint64 maxBytes, const ProgressSink& progress) {
    return WithSession(address, cancel, [&](RemoteSession& s, const QString& path, bool& changed) {
        CallGuard guard(s, cancel);
        RemoteFile file(sftp_open(s.Sftp(), Bytes(path).constData(), O_RDONLY, 0));
        if (!file.Get())
            return s.Failure(guard, address);
        Attributes a(sftp_fstat(file.Get()));
        if (a && a->type != SSH_FILEXFER_TYPE_REGULAR && a->type != SSH_FILEXFER_TYPE_SYMLINK)
            return RemoteResult::Failure(ErrorKind::Remote, address + QStringLiteral(": not a regular file"));
        const qint64 total = a ? qint64(a->size) : -1;
        quint64 limit = maxBytes < 0 ? ~quint64(0) : quint64(maxBytes);
        // Requests stop at the size the file had when it was opened (a file that grows meanwhile
        // is copied as far as that); only a file without a size is read until its end.
        if (total >= 0)
            limit = std::min<quint64>(limit, quint64(total));
        struct Pending {
            int Id;
            quint64 Offset;
            uint32_t Length;
        };
        std::deque<Pending> inFlight;
        quint64 next = 0, done = 0;
        bool eof = false;
        QByteArray buffer(kReadChunk, Qt::Uninitialized);
        RemoteResult failure;
        auto stop = [&](RemoteResult r) {
            // Answers still on their way would arrive for a request nobody waits for.
            if (!inFlight.empty())
                s.MarkBroken();
            failure = r;
        };
        while (true) {
            while (!eof && int(inFlight.size()) < kReadsInFlight && next < limit) {
                const uint32_t length = uint32_t(std::min<quint64>(kReadChunk, limit - next));
                sftp_seek64(file.Get(), next);
                const int id = sftp_async_read_begin(file.Get(), length);
                if (id < 0) {
                    stop(s.Failure(guard, address));
                    break;
                }
                inFlight.push_back({id, next, length});
                next += length;
            }
            if (!failure.Ok() || inFlight.empty())
                break;
            const Pending p = inFlight.front();
            inFlight.pop_front();
            // libssh answers 0 without reading the answer once its file saw the end: every
            // answer in flight is taken, so none stays queued in the session.
            sftp_seek64(file.Get(), p.Offset);
            int n = sftp_async_read(file.Get(), buffer.data(), p.Length, uint32_t(p.Id));
            if (n < 0) {
                stop(s.Failure(guard, address));
                break;
            }
            guard.Progress();
            if (n == 0 || eof) { // end of file: the requests behind it only bring their EOF
                eof = true;
                continue;
            }
            if (cancel && cancel->load()) {
                stop(RemoteResult::Failure(ErrorKind::Cancelled, QStringLiteral("cancelled")));
                break;
            }
            changed = true; // the sink got data: a second attempt would repeat it
            if (!sink(buffer.constData(), n)) {
                stop(RemoteResult::Failure(ErrorKind::Local,
                                           address + QStringLiteral(": the copy cannot be written")));
                break;
            }
            done += quint64(n);
            if (uint32_t(n) < p.Length) {
                // A short answer leaves a gap before the pieces behind it. They
                // are taken (in order: libssh waits for a new packet before it looks into its
                // queue, so an answer must never be read out of turn) and thrown away, and the
                // reading goes on from where this answer ended.
                while (!inFlight.empty()) {
                    const Pending q = inFlight.front();
                    inFlight.pop_front();
                    sftp_seek64(file.Get(), q.Offset);
                    if (sftp_async_read(file.Get(), buffer.data(), q.Length, uint32_t(q.Id)) < 0) {
                        stop(s.Failure(guard, address));
                        break;
                    }
                }
                next = p.Offset + quint64(n);
            }
            if (!failure.Ok())
                break;
            if (progress)
                progress(qint64(done), total);
        }
        if (!failure.Ok())
            return failure;
        return RemoteResult::Success();
    });
}

RemoteResult RemoteFiles::Upload(const QByteArray& localPath, const QString& address,
                                 const std::atomic<bool>* cancel, const ProgressSink& progress) {
    const int fd = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return RemoteResult::Failure(ErrorKind::Local, QFile::decodeName(localPath) + QStringLiteral(": ") +
                                                           QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    fstat(fd, &st);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (!S_ISREG(st.st_mode))
        return RemoteResult::Failure(ErrorKind::Local,
                                     QFile::decodeName(localPath) + QStringLiteral(": not a regular file"));
    QString leftover; // a temporary file that a broken connection kept us from removing
    RemoteResult result =
        WithSession(address, cancel, [&](RemoteSession& s, const QString& path, bool& changed) {
            CallGuard guard(s, cancel);
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            const QString folder = path.left(slash);
            const QString temp = folder + QLatin1Char('/') + UploadTempPrefix() +
                                 QString::number(QRandomGenerator::global()->generate64(), 36);
            Attributes old(sftp_stat(s.Sftp(), Bytes(path).constData()));
            if (old && old->type == SSH_FILEXFER_TYPE_DIRECTORY)
                return RemoteResult::Failure(ErrorKind::Remote,
                                             address + QStringLiteral(": a folder of that name is there"));
            const mode_t mode = old ? mode_t(old->permissions & 07777) : mode_t(st.st_mode & 0777);
            // Only we can read the part file; it gets its mode once complete.
            RemoteFile file(sftp_open(s.Sftp(), Bytes(temp).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
            if (!file.Get())
                return s.Failure(guard, address);
            changed = true;
            auto removeTemp = [&] {
                file.Close();
                if (s.Broken() || sftp_unlink(s.Sftp(), Bytes(temp).constData()) != SSH_OK)
                    leftover = temp;
            };
            QByteArray buffer(kWriteChunk, Qt::Uninitialized);
            qint64 done = 0;
            ::lseek(fd, 0, SEEK_SET);
            while (true) {
                const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
                if (n < 0) {
                    const QString why = QString::fromLocal8Bit(strerror(errno));
                    removeTemp();
                    return RemoteResult::Failure(ErrorKind::Local,
                                                 QFile::decodeName(localPath) + QStringLiteral(": ") + why);
                }
                if (n == 0)
                    break;
                if (cancel && cancel->load()) {
                    removeTemp();
                    return RemoteResult::Failure(ErrorKind::Cancelled, QStringLiteral("cancelled"));
                }
                qint64 off = 0;
                while (off < n) {
                    const ssize_t w = sftp_write(file.Get(), buffer.constData() + off, size_t(n - off));
                    if (w <= 0) {
                        RemoteResult r = s.Failure(guard, address);
                        removeTemp();
                        return r;
                    }
                    off += w;
                    guard.Progress();
                }
                done += n;
                if (progress)
                    progress(done, qint64(st.st_size));
            }
            sftp_chmod(s.Sftp(), Bytes(temp).constData(), mode);
            if (file.Close() != SSH_OK) {
                RemoteResult r = s.Failure(guard, address);
                removeTemp();
                return r;
            }
            RemoteResult r = RenameInto(s, guard, temp, path);
            if (!r.Ok())
                removeTemp();
            return r;
        });
    if (!leftover.isEmpty()) {
        // Cancel shuts the connection down when it comes in the middle of a call: the part
        // file goes on a new one (bounded by the time limit, not by the Cancel just given).
        std::optional<RemoteUrl> url = ParseRemoteUrl(address);
        url->Path = leftover;
        WithSession(url->ToString(), nullptr, [&](RemoteSession& s, const QString& path, bool&) {
            CallGuard guard(s, nullptr);
            sftp_unlink(s.Sftp(), Bytes(path).constData());
            return RemoteResult::Success();
        });
    }
    return result;
}

RemoteResult RemoteFiles::MakeDirectory(const QString& address, const std::atomic<bool>* cancel) {
    return WithSession(address, cancel, [&](RemoteSession& s, const QString& path, bool&) {
        CallGuard guard(s, cancel);
        if (sftp_mkdir(s.Sftp(), Bytes(path).constData(), 0777) != SSH_OK)
            return s.Failure(guard, address);
        return RemoteResult::Success();
    });
}

RemoteResult RemoteFiles::Remove(const QString& address, const std::atomic<bool>* cancel) {
    return WithSession(address, cancel, [&](RemoteSession& s, const QString& path, bool& changed) {
        if (path == QLatin1String("/"))
            return RemoteResult::Failure(ErrorKind::Remote,
                                         address + QStringLiteral(": the root is not deleted"));
        CallGuard guard(s, cancel);
        changed = true;
        return RemoveOn(s, guard, path, address);
    });
}

RemoteResult RemoteFiles::Rename(const QString& from, const QString& to, const std::atomic<bool>* cancel) {
    const std::optional<RemoteUrl> target = ParseRemoteUrl(to);
    if (!target)
        return RemoteResult::Failure(ErrorKind::Remote, to + QStringLiteral(": not an sftp:// address"));
    return WithSession(from, cancel, [&](RemoteSession& s, const QString& path, bool&) {
        CallGuard guard(s, cancel);
        if (sftp_rename(s.Sftp(), Bytes(path).constData(), Bytes(target->Path).constData()) != SSH_OK)
            return s.Failure(guard, from);
        return RemoteResult::Success();
    });
}

} // namespace zev::remote
