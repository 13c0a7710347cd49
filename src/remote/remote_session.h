#pragma once

// One SSH connection with its SFTP channel, and the rules for opening one: the server's host
// key is checked against known_hosts (an unknown key is shown and asked about, a changed key
// refuses), then the login tries the agent, the keys of the ssh folder, then
// keyboard-interactive and password answers asked through a callback. Nothing typed is kept.
//
// libssh blocks; every call on a session runs under a CallGuard, which a watchdog thread
// watches: when the call makes no progress for the time limit, or the user's Cancel turns
// true, the watchdog shuts the socket down, the blocked call returns with an error, and the
// session is marked broken (never handed out again).

#include "remote/remote_url.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct ssh_session_struct;
struct sftp_session_struct;

namespace zev::remote {

struct HostKeyQuestion {
    QString Host; // as known_hosts names it
    int Port = 22;
    QString KeyType;     // "ssh-ed25519", ...
    QString Fingerprint; // "SHA256:..."
};

struct ConnectOptions {
    QString SshFolder;      // empty: ~/.ssh (tests give a folder of their own)
    QString KnownHostsFile; // empty: SshFolder/known_hosts
    QString GlobalKnownHostsFile = QStringLiteral("/etc/ssh/ssh_known_hosts"); // empty: none
    QString ConfigFile; // empty: SshFolder/config (read when it exists)
    QString GlobalConfigFile = QStringLiteral("/etc/ssh/ssh_config"); // empty: none
    int TimeoutMs = 20000; // a call that makes no progress this long fails
    // An unknown host key: true accepts it and writes it to known_hosts. Unset: refused.
    std::function<bool(const HostKeyQuestion&)> AcceptUnknownHost;
    // A password or keyboard-interactive answer; nullopt: the user cancelled.
    std::function<std::optional<QByteArray>(const QString& prompt, bool echo)> AskSecret;
};

enum class ErrorKind {
    None,
    Connect,        // no TCP connection or SSH handshake
    HostKeyChanged, // the server's key differs from the one in known_hosts
    HostKeyRefused, // unknown key not accepted
    Auth,           // no login method succeeded
    Timeout,        // no progress within the time limit
    Cancelled,
    Lost,   // the connection broke during a call
    Remote, // the server refused the request (no such file, permission, ...)
    Local,  // a local file could not be read or written
};

struct RemoteResult {
    ErrorKind Kind = ErrorKind::None;
    QString Error;
    bool Ok() const { return Kind == ErrorKind::None; }
    static RemoteResult Success() { return {}; }
    static RemoteResult Failure(ErrorKind kind, QString text) { return {kind, std::move(text)}; }
};

class CallGuard;

class RemoteSession {
public:
    // Connects, checks the host key, logs in and opens the SFTP channel.
    static std::unique_ptr<RemoteSession> Open(const RemoteUrl& url, const ConnectOptions& options,
                                               const std::atomic<bool>* cancel, RemoteResult* result);
    ~RemoteSession();
    RemoteSession(const RemoteSession&) = delete;
    RemoteSession& operator=(const RemoteSession&) = delete;

    ssh_session_struct* Ssh() const { return m_ssh; }
    sftp_session_struct* Sftp() const { return m_sftp; }
    int TimeoutMs() const { return m_timeoutMs; }
    // A call failed at the connection level (or was stopped midway): the session is not reused.
    bool Broken() const { return m_broken; }
    void MarkBroken() { m_broken = true; }
    // Whether the server offers the SFTP extension name.
    bool HasExtension(const char* name, const char* version) const;
    // The error of the last failed call, classified: Lost/Timeout/Cancelled (and the session
    // marked broken) when the connection went, else Remote with the server's reason.
    RemoteResult Failure(const CallGuard& guard, const QString& what);

    std::chrono::steady_clock::time_point LastUsed;

private:
    RemoteSession() = default;
    ssh_session_struct* m_ssh = nullptr;
    sftp_session_struct* m_sftp = nullptr;
    int m_watchFd = -1; // our duplicate of the socket, for the watchdog's shutdown
    int m_timeoutMs = 20000;
    bool m_broken = false;
    friend class CallGuard;
};

// Arms the watchdog for one call (or one transfer) on a session. Progress() restarts the
// time limit; the watchdog fires when the limit passes without progress or cancel turns true.
class CallGuard {
public:
    CallGuard(RemoteSession& session, const std::atomic<bool>* cancel);
    // Before a session exists: the socket being connected.
    CallGuard(int fd, int timeoutMs, const std::atomic<bool>* cancel);
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    void Progress();
    // Why the watchdog fired, or None.
    ErrorKind Fired() const;
    bool Cancelled() const { return m_cancel && m_cancel->load(); }

    struct Armed;

private:
    std::shared_ptr<Armed> m_armed;
    const std::atomic<bool>* m_cancel = nullptr;
};

} // namespace zev::remote
