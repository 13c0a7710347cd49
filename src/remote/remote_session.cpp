/*
 * Opens SFTP sessions through libssh on a TCP socket it connects itself, checks the server's host
 * key against the known hosts file, logs in, and bounds every blocking libssh call with one shared
 * watchdog thread. A CallGuard registers the session's watched descriptor with a time limit and a
 * cancel flag; the watchdog shuts that socket down when the call stalls or is cancelled, so libssh
 * returns with an error, and Fired tells why. Open runs its steps in a fixed order (options, TCP
 * connect, handshake, host key, login, SFTP start), calling Progress between them. Failure turns a
 * failed call into a RemoteResult and marks the session broken when the connection is gone, and
 * the destructor says goodbye only to a session that is not broken.
 */
#include "remote/remote_session.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zev::remote {

using Clock = std::chrono::steady_clock;

// Shared through a shared_ptr by the guard and the watchdog's list. Fd, TimeoutMs and Cancel are
// set before arming and not changed afterwards; LastProgressMs and FiredKind are atomic because
// the calling thread and the watchdog thread touch them without a common lock.
struct CallGuard::Armed {
    int Fd = -1;
    int TimeoutMs = 0;
    const std::atomic<bool>* Cancel = nullptr;
    std::atomic<qint64> LastProgressMs{0};
    std::atomic<int> FiredKind{int(ErrorKind::None)};
};

namespace {

// Steady-clock milliseconds; only differences between two readings are used, so the clock's epoch
// does not matter.
qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// One thread for every guarded call: it looks at them a few times a second and shuts the
// socket of a call that is over its time limit or cancelled. shutdown() (not close()) keeps
// the descriptor valid, so the blocked libssh call returns with an error and nothing else
// can get that descriptor number meanwhile. The thread runs only while calls are guarded: it
// ends when the last one is disarmed and is started again by the next. Plain sleeps and a
// QMutex (no condition variable), so that ThreadSanitizer sees every hand-over.
class Watchdog {
public:
    // Created by the first guard and destroyed at program exit, where its destructor stops and
    // joins the thread.
    static Watchdog& Instance() {
        static Watchdog dog;
        return dog;
    }
    void Arm(const std::shared_ptr<CallGuard::Armed>& a) {
        QMutexLocker lock(&m_mutex);
        m_armed.push_back(a);
        // m_running is false either before the first guard or after a thread saw the list empty.
        // That thread has already released the mutex, so joining it here cannot deadlock, and a
        // joinable std::thread is never overwritten, which would call std::terminate.
        if (!m_running) {
            if (m_thread.joinable())
                m_thread.join(); // a thread that saw the list empty and is ending
            m_running = true;
            m_thread = std::thread([this] { Run(); });
        }
    }
    // After Disarm returns, the watchdog does not touch a's descriptor any more.
    void Disarm(const std::shared_ptr<CallGuard::Armed>& a) {
        QMutexLocker lock(&m_mutex);
        // Entries are matched by pointer. If this empties the list, the thread notices on its next
        // tick and ends.
        std::erase(m_armed, a);
    }
    ~Watchdog() {
        // The flag is set under the lock, and the lock is released before joining because Run
        // needs the mutex to see the flag; the thread may sleep up to 50 ms before it does.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        lock.unlock();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run() {
        for (;;) {
            // The tick sets the resolution: a call is cut at most about 50 ms after its limit is
            // passed or its cancel flag is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QMutexLocker lock(&m_mutex);
            if (m_stop || m_armed.empty()) {
                // m_running is cleared under the same lock that Arm checks, so a guard armed just
                // after this starts a new thread and is never left unwatched.
                m_running = false;
                return;
            }
            const qint64 now = NowMs();
            for (const auto& a : m_armed) {
                // A guard that has already fired is skipped, so its socket is shut down only once.
                if (a->FiredKind.load() != int(ErrorKind::None))
                    continue;
                ErrorKind why = ErrorKind::None;
                // Cancel wins over the time limit when both hold.
                if (a->Cancel && a->Cancel->load())
                    why = ErrorKind::Cancelled;
                else if (now - a->LastProgressMs.load() > a->TimeoutMs)
                    why = ErrorKind::Timeout;
                if (why == ErrorKind::None)
                    continue;
                // The reason is stored before the socket is shut down, so by the time the blocked
                // call returns with an error, Fired already says why.
                a->FiredKind.store(int(why));
                // A guard with no descriptor (Fd -1) only records the reason; nothing is shut
                // down.
                if (a->Fd >= 0)
                    ::shutdown(a->Fd, SHUT_RDWR);
            }
        }
    }

    QMutex m_mutex;
    std::vector<std::shared_ptr<CallGuard::Armed>> m_armed;
    std::thread m_thread;
    bool m_running = false;
    bool m_stop = false;
};

QString SshError(ssh_session s) {
    return QString::fromUtf8(ssh_get_error(s));
}

QString HomeSshFolder() {
    return QDir::homePath() + QStringLiteral("/.ssh");
}

// A TCP connection to host:port that gives up on cancel or after timeoutMs, in short slices
// so that Cancel is seen at once. -1 with *error set on failure.
int ConnectTcp(const QByteArray& host, int port, int timeoutMs, const std::atomic<bool>* cancel,
               RemoteResult* error) {
    // AF_UNSPEC lets the resolver return both IPv4 and IPv6 addresses, tried below in its order.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (const int rc = getaddrinfo(host.constData(), service.constData(), &hints, &list); rc != 0) {
        *error = RemoteResult::Failure(ErrorKind::Connect, QString::fromUtf8(host) + QStringLiteral(": ") +
                                                               QString::fromUtf8(gai_strerror(rc)));
        return -1;
    }
    // One deadline for all addresses together, so a host with several addresses still gives up
    // after timeoutMs in total.
    const qint64 deadline = NowMs() + timeoutMs;
    QString last = QStringLiteral("no address");
    int fd = -1;
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS and the wait can be sliced; CLOEXEC keeps
        // the socket out of child processes.
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
        // An immediate success skips the wait; any other immediate error falls through with
        // connect's errno.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            // Leaving the loop by deadline or cancel keeps rc at -1 and errno at connect's
            // EINPROGRESS, which becomes ETIMEDOUT below.
            rc = -1;
            while (NowMs() < deadline && !(cancel && cancel->load())) {
                const int n = ::poll(&p, 1, 50);
                // The socket becomes writable (or reports an error) when the attempt finishes, and
                // SO_ERROR tells whether it succeeded; a poll that returns 0 or fails just loops
                // on.
                if (n > 0) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
                    rc = err == 0 ? 0 : -1;
                    // errno takes the socket's own error, so strerror below names the real cause,
                    // such as ECONNREFUSED.
                    errno = err;
                    break;
                }
            }
            if (rc != 0 && errno == EINPROGRESS)
                errno = ETIMEDOUT;
        }
        if (rc == 0) {
            fd = s;
            break;
        }
        // Only the last address's error is kept for the message.
        last = QString::fromLocal8Bit(strerror(errno));
        ::close(s);
        // A cancel stops at once instead of trying the remaining addresses.
        if (cancel && cancel->load())
            break;
    }
    freeaddrinfo(list);
    if (fd < 0) {
        // With no cancel the message reads like "server:22: Connection refused", naming the host
        // as given.
        const bool cancelled = cancel && cancel->load();
        *error = RemoteResult::Failure(cancelled ? ErrorKind::Cancelled : ErrorKind::Connect,
                                       cancelled ? QStringLiteral("cancelled")
                                                 : QString::fromUtf8(host) + QLatin1Char(':') +
                                                       QString::number(port) + QStringLiteral(": ") + last);
        return -1;
    }
    // libssh switches the socket itself between blocking and not.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Every SFTP request waits for its answer: without this, Nagle's algorithm and delayed
    // acknowledgements hold each small packet back for tens of milliseconds.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Zeroes a typed secret before its memory goes.
void Wipe(QByteArray& secret) {
    // Overwrites the bytes with zeros before clear() lets the buffer go.
    secret.fill('\0');
    secret.clear();
}

// Builds a HostKeyQuestion (SHA-256 fingerprint, key type, host and port) from the server's key,
// then decides by the known hosts lookup.
RemoteResult CheckHostKey(ssh_session s, const ConnectOptions& options) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s, &key) != SSH_OK)
        return RemoteResult::Failure(ErrorKind::Connect, SshError(s));
    unsigned char* hash = nullptr;
    size_t hashLen = 0;
    HostKeyQuestion q;
    // If the hash cannot be made, Fingerprint stays empty and the question is still asked.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLen) == 0) {
        char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLen);
        q.Fingerprint = QString::fromLatin1(text);
        ssh_string_free_char(text);
        ssh_clean_pubkey_hash(&hash);
    }
    q.KeyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    ssh_key_free(key);
    char* host = nullptr;
    // Read back from the session, so a HostName set by the config file is what gets shown.
    ssh_options_get(s, SSH_OPTIONS_HOST, &host);
    q.Host = QString::fromUtf8(host);
    ssh_string_free_char(host);
    unsigned int port = 22;
    ssh_options_get_port(s, &port);
    q.Port = int(port);
    // Ports other than 22 are shown as "[host]:port", the form known hosts entries use; port 22
    // shows the bare host.
    const QString where = port == 22 ? q.Host : QStringLiteral("[%1]:%2").arg(q.Host).arg(port);

    switch (ssh_session_is_known_server(s)) {
    case SSH_KNOWN_HOSTS_OK:
        return RemoteResult::Success();
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        // Never accepted silently: a changed key is what a man in the middle looks like.
        return RemoteResult::Failure(
            ErrorKind::HostKeyChanged,
            QStringLiteral("The host key of %1 has CHANGED (now %2 %3). Someone could be intercepting the "
                           "connection, or the server was reinstalled. The connection was refused; if the "
                           "change is expected, remove the old key of %1 from the known hosts file.")
                .arg(where, q.KeyType, q.Fingerprint));
    // A host with no entry, or a missing known hosts file, goes to the user.
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        return RemoteResult::Failure(ErrorKind::Connect,
                                     where + QStringLiteral(": the known hosts file cannot be read: ") +
                                         SshError(s));
    }
    // Without an AcceptUnknownHost callback an unknown key is refused.
    if (!options.AcceptUnknownHost || !options.AcceptUnknownHost(q))
        return RemoteResult::Failure(ErrorKind::HostKeyRefused,
                                     where + QStringLiteral(": the host key was not accepted"));
    // The accepted key is written to the known hosts file set in Open, so the next connection
    // finds it.
    if (ssh_session_update_known_hosts(s) != SSH_OK)
        return RemoteResult::Failure(
            ErrorKind::Connect,
            where + QStringLiteral(": the key cannot be written to the known hosts file: ") + SshError(s));
    return RemoteResult::Success();
}

// Tries methods in a fixed order (none, public key, keyboard-interactive, password) and returns at
// the first success.
RemoteResult Authenticate(ssh_session s, const ConnectOptions& options, const QString& who) {
    int rc = ssh_userauth_none(s, nullptr);
    if (rc == SSH_AUTH_SUCCESS)
        return RemoteResult::Success();
    // Asked after the "none" attempt, whose refusal is what carries the server's list of methods.
    const int methods = ssh_userauth_list(s, nullptr);
    // The agent first, then the keys of the ssh folder (publickey_auto does both in that order).
    if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
        rc = ssh_userauth_publickey_auto(s, nullptr, nullptr);
        if (rc == SSH_AUTH_SUCCESS)
            return RemoteResult::Success();
        // An error, unlike a denial, means the transport failed, so it ends the login as Lost
        // instead of trying the next method.
        if (rc == SSH_AUTH_ERROR)
            return RemoteResult::Failure(ErrorKind::Lost, SshError(s));
    }
    if ((methods & SSH_AUTH_METHOD_INTERACTIVE) && options.AskSecret) {
        // At most 8 rounds; the server may send several prompt rounds, each answered in full,
        // until the status is no longer INFO.
        for (int round = 0; round < 8; ++round) {
            rc = ssh_userauth_kbdint(s, nullptr, nullptr);
            if (rc != SSH_AUTH_INFO)
                break;
            const int prompts = ssh_userauth_kbdint_getnprompts(s);
            for (int i = 0; i < prompts; ++i) {
                // A nonzero echo means the answer may be shown while typed.
                char echo = 0;
                const char* prompt = ssh_userauth_kbdint_getprompt(s, unsigned(i), &echo);
                std::optional<QByteArray> answer =
                    options.AskSecret(who + QStringLiteral(": ") + QString::fromUtf8(prompt), echo != 0);
                // No answer means the user cancelled, which ends the whole login, not just this
                // method.
                if (!answer)
                    return RemoteResult::Failure(ErrorKind::Cancelled, QStringLiteral("cancelled"));
                ssh_userauth_kbdint_setanswer(s, unsigned(i), answer->constData());
                // The local copy of the answer is zeroed once it has been handed over.
                Wipe(*answer);
            }
        }
        if (rc == SSH_AUTH_SUCCESS)
            return RemoteResult::Success();
    }
    if ((methods & SSH_AUTH_METHOD_PASSWORD) && options.AskSecret) {
        // Up to three passwords: a denial asks again, an error stops asking.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<QByteArray> password =
                options.AskSecret(QStringLiteral("Password for ") + who, false);
            if (!password)
                return RemoteResult::Failure(ErrorKind::Cancelled, QStringLiteral("cancelled"));
            rc = ssh_userauth_password(s, nullptr, password->constData());
            Wipe(*password);
            if (rc == SSH_AUTH_SUCCESS)
                return RemoteResult::Success();
            if (rc == SSH_AUTH_ERROR)
                break;
        }
    }
    // Reached when every offered method was refused or no AskSecret callback can supply a secret.
    return RemoteResult::Failure(ErrorKind::Auth, who + QStringLiteral(": the server refused the login (") +
                                                      SshError(s) + QLatin1Char(')'));
}

} // namespace

// The guard watches the session's own descriptor; libssh works on a duplicate of it, and shutting
// down one descriptor of a socket affects both.
CallGuard::CallGuard(RemoteSession& session, const std::atomic<bool>* cancel)
    : CallGuard(session.m_watchFd, session.m_timeoutMs, cancel) {}

// All fields are set before Arm, so the watchdog never sees a half-filled entry; the limit counts
// from now.
CallGuard::CallGuard(int fd, int timeoutMs, const std::atomic<bool>* cancel)
    : m_armed(std::make_shared<Armed>()), m_cancel(cancel) {
    m_armed->Fd = fd;
    m_armed->TimeoutMs = timeoutMs;
    m_armed->Cancel = cancel;
    m_armed->LastProgressMs = NowMs();
    Watchdog::Instance().Arm(m_armed);
}

// Disarming does not undo a shutdown: a session whose call fired stays unusable.
CallGuard::~CallGuard() {
    Watchdog::Instance().Disarm(m_armed);
}

void CallGuard::Progress() {
    m_armed->LastProgressMs = NowMs();
}

ErrorKind CallGuard::Fired() const {
    return ErrorKind(m_armed->FiredKind.load());
}

// ssh_init runs once per process; threads that arrive meanwhile wait on the once_flag.
std::unique_ptr<RemoteSession> RemoteSession::Open(const RemoteUrl& url, const ConnectOptions& options,
                                                   const std::atomic<bool>* cancel, RemoteResult* result) {
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { ssh_init(); });
    // Every early return below frees the partly built session through this unique_ptr, whose
    // destructor frees what it already holds.
    std::unique_ptr<RemoteSession> session(new RemoteSession);
    session->m_timeoutMs = options.TimeoutMs;
    ssh_session s = ssh_new();
    if (!s) {
        *result = RemoteResult::Failure(ErrorKind::Connect, QStringLiteral("out of memory"));
        return nullptr;
    }
    session->m_ssh = s;
    // Empty options fall back to the home .ssh folder and the files in it.
    const QString sshFolder = options.SshFolder.isEmpty() ? HomeSshFolder() : options.SshFolder;
    const QString knownHosts = options.KnownHostsFile.isEmpty() ? sshFolder + QStringLiteral("/known_hosts")
                                                                : options.KnownHostsFile;
    const QString config =
        options.ConfigFile.isEmpty() ? sshFolder + QStringLiteral("/config") : options.ConfigFile;
    const QByteArray host = url.Host.toUtf8();
    const QByteArray folderBytes = QFile::encodeName(sshFolder);
    const QByteArray knownBytes = QFile::encodeName(knownHosts);
    const QByteArray globalKnown =
        QFile::encodeName(options.GlobalKnownHostsFile.isEmpty() ? knownHosts // no second file: the same one
                                                                 : options.GlobalKnownHostsFile);
    // libssh takes whole seconds, at least 1: 2500 ms gives 2 s, 500 ms gives 1 s.
    const long timeoutSeconds = std::max(1, options.TimeoutMs / 1000);
    const int no = 0;
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no); // only the files named here are read
    ssh_options_set(s, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(s, SSH_OPTIONS_SSH_DIR, folderBytes.constData());
    // Aliases, users, ports and HostName of ~/.ssh/config; what the address says wins.
    if (QFileInfo::exists(config))
        ssh_options_parse_config(s, QFile::encodeName(config).constData());
    if (!options.GlobalConfigFile.isEmpty() && QFileInfo::exists(options.GlobalConfigFile))
        ssh_options_parse_config(s, QFile::encodeName(options.GlobalConfigFile).constData());
    if (!url.User.isEmpty())
        ssh_options_set(s, SSH_OPTIONS_USER, url.User.toUtf8().constData());
    // A port of 0 or less means the address gave none, so the config's or the default port stays.
    if (url.Port > 0) {
        const unsigned int port = unsigned(url.Port);
        ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    }
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownBytes.constData());
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, globalKnown.constData());
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
    // The known hosts folder is created so that accepting a new key can write the file.
    QDir().mkpath(QFileInfo(knownHosts).absolutePath());

    // After the config files are parsed the host may be a HostName other than the alias typed;
    // that resolved name is what the TCP connect uses.
    char* resolved = nullptr;
    ssh_options_get(s, SSH_OPTIONS_HOST, &resolved);
    const QByteArray target = resolved ? QByteArray(resolved) : host;
    ssh_string_free_char(resolved);
    unsigned int port = 22;
    ssh_options_get_port(s, &port);
    char* user = nullptr;
    ssh_options_get(s, SSH_OPTIONS_USER, &user);
    // For example "user@server:2222", or "user@server" on port 22; it prefixes messages and
    // prompts.
    const QString who = (user ? QString::fromUtf8(user) + QLatin1Char('@') : QString()) +
                        QString::fromUtf8(target) +
                        (port != 22 ? QLatin1Char(':') + QString::number(port) : QString());
    ssh_string_free_char(user);

    // Our own socket, so that the watchdog can stop a handshake with a server that never answers.
    const int fd = ConnectTcp(target, int(port), options.TimeoutMs, cancel, result);
    if (fd < 0)
        return nullptr;
    session->m_watchFd = fd;
    int libsshFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // libssh works on a copy: ours stays valid for the watchdog
    ssh_options_set(s, SSH_OPTIONS_FD, &libsshFd);

    // Covers handshake through SFTP start; the TCP connect above has its own deadline.
    CallGuard guard(*session, cancel);
    // When the watchdog fired, libssh's error is only a result of the shut socket, so the report
    // says cancelled or not answering instead.
    auto failed = [&](RemoteResult r) {
        if (guard.Fired() != ErrorKind::None)
            r = RemoteResult::Failure(guard.Fired(),
                                      guard.Fired() == ErrorKind::Cancelled
                                          ? QStringLiteral("cancelled")
                                          : who + QStringLiteral(": the server does not answer"));
        *result = r;
        return nullptr;
    };
    if (ssh_connect(s) != SSH_OK)
        return failed(RemoteResult::Failure(ErrorKind::Connect, who + QStringLiteral(": ") + SshError(s)));
    // Each step restarts the limit, so each gets the full TimeoutMs instead of sharing it.
    guard.Progress();
    if (RemoteResult r = CheckHostKey(s, options); !r.Ok())
        return failed(r);
    guard.Progress(); // the question may have waited for the user
    if (RemoteResult r = Authenticate(s, options, who); !r.Ok())
        return failed(r);
    guard.Progress();
    sftp_session sftp = sftp_new(s);
    if (!sftp || sftp_init(sftp) != SSH_OK) {
        // Only the SFTP object is freed here; the ssh session is freed by the session's
        // destructor.
        if (sftp)
            sftp_free(sftp);
        return failed(RemoteResult::Failure(
            ErrorKind::Connect, who + QStringLiteral(": the server offers no SFTP (") + SshError(s) + ')'));
    }
    session->m_sftp = sftp;
    // Idle time is counted from the moment the session became usable.
    session->LastUsed = Clock::now();
    *result = RemoteResult::Success();
    return session;
}

RemoteSession::~RemoteSession() {
    // The SFTP channel runs over the ssh session, so it is freed first.
    if (m_sftp)
        sftp_free(m_sftp);
    if (m_ssh) {
        // libssh closes a socket it was given only when a call fails on it; after a clean
        // goodbye it leaves it open. What it still holds now is ours to close after it is freed.
        const int held = ssh_get_fd(m_ssh);
        // A broken session gets no goodbye: its socket may already be shut down.
        if (!m_broken && ssh_is_connected(m_ssh)) {
            // A polite goodbye, bounded like every other call.
            CallGuard guard(*this, nullptr);
            ssh_disconnect(m_ssh);
        }
        ssh_free(m_ssh);
        // The check keeps the watched descriptor from being closed twice; it is closed just below.
        if (held >= 0 && held != m_watchFd)
            ::close(held);
    }
    if (m_watchFd >= 0)
        ::close(m_watchFd);
}

// Without an SFTP channel no extension is reported.
bool RemoteSession::HasExtension(const char* name, const char* version) const {
    return m_sftp && sftp_extension_supported(m_sftp, name, version) == 1;
}

// Three outcomes: the watchdog fired, the connection is gone (both mark the session broken), or
// the server refused this one request and the session stays usable.
RemoteResult RemoteSession::Failure(const CallGuard& guard, const QString& what) {
    if (guard.Fired() != ErrorKind::None) {
        m_broken = true;
        return RemoteResult::Failure(guard.Fired(),
                                     guard.Fired() == ErrorKind::Cancelled
                                         ? QStringLiteral("cancelled")
                                         : what + QStringLiteral(": the server does not answer"));
    }
    // A session with no SFTP channel counts as a lost connection.
    const int code = m_sftp ? sftp_get_error(m_sftp) : SSH_FX_CONNECTION_LOST;
    if (!ssh_is_connected(m_ssh) || code == SSH_FX_CONNECTION_LOST || code == SSH_FX_NO_CONNECTION ||
        ssh_get_error_code(m_ssh) == SSH_FATAL) {
        m_broken = true;
        return RemoteResult::Failure(ErrorKind::Lost, what + QStringLiteral(": the connection was lost (") +
                                                          SshError(m_ssh) + QLatin1Char(')'));
    }
    QString why;
    switch (code) {
    case SSH_FX_EOF:
        why = QStringLiteral("end of file");
        break;
    case SSH_FX_NO_SUCH_FILE:
        why = QStringLiteral("no such file or folder");
        break;
    case SSH_FX_PERMISSION_DENIED:
        why = QStringLiteral("permission denied");
        break;
    case SSH_FX_FILE_ALREADY_EXISTS:
        why = QStringLiteral("it already exists");
        break;
    case SSH_FX_OP_UNSUPPORTED:
        why = QStringLiteral("the server does not support this");
        break;
    default:
        why = QStringLiteral("the server refused it (") + SshError(m_ssh) + QLatin1Char(')');
        break;
    }
    // Reads like "what: permission denied", with the message from the switch above.
    return RemoteResult::Failure(ErrorKind::Remote, what + QStringLiteral(": ") + why);
}

} // namespace zev::remote
