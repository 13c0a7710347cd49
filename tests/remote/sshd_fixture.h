#pragma once

// A real OpenSSH server for the tests: a host key, a client key and its authorized_keys, a
// generated sshd_config, all in a temporary folder; sshd in the foreground on a free port of
// 127.0.0.1 with the internal SFTP server; stopped (with the processes it forked for its
// connections) when the test ends. The client side gets an ssh folder of its own, so the
// tests never read or write the real ~/.ssh.

#include "remote/remote_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace zev::testing {

inline QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

inline bool WriteText(const QString& path, const QByteArray& data) {
    QDir().mkpath(path.section('/', 0, -2));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A port nobody listens on right now.
inline int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool PortAnswers(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Kills pid's descendants (the per-connection server processes), deepest first, then pid.
inline void KillTree(pid_t pid) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly))
        for (const QByteArray& c : children.readAll().split(' '))
            if (const int child = c.trimmed().toInt(); child > 0)
                KillTree(child);
    ::kill(pid, SIGKILL);
}

class TestServer {
public:
    TestServer() {
        root_ = dir_.path();
        Files = root_ + "/files";
        ClientSsh = root_ + "/client";
        QDir().mkpath(Files);
        QDir().mkpath(ClientSsh);
    }
    ~TestServer() { Stop(); }

    // Makes the keys (once) and starts the server; false with the reason in *error.
    bool Start(QString* error) {
        if (!QFile::exists(root_ + "/host_ed25519")) {
            RunTool("ssh-keygen",
                    {"-q", "-t", "ed25519", "-N", "", "-C", "host", "-f", root_ + "/host_ed25519"});
            RunTool("ssh-keygen",
                    {"-q", "-t", "ed25519", "-N", "", "-C", "client", "-f", ClientSsh + "/id_ed25519"});
            QFile::copy(ClientSsh + "/id_ed25519.pub", root_ + "/authorized_keys");
            Port = FreePort();
        }
        // sshd refuses to start without its privilege separation folder.
        QDir().mkpath("/run/sshd");
        const QByteArray config = "ListenAddress 127.0.0.1\n"
                                  "HostKey " +
                                  (root_ + "/host_ed25519").toUtf8() +
                                  "\n"
                                  "AuthorizedKeysFile " +
                                  (root_ + "/authorized_keys").toUtf8() +
                                  "\n"
                                  "PidFile none\nStrictModes no\nUsePAM no\n"
                                  "PubkeyAuthentication yes\nPasswordAuthentication yes\n"
                                  "PermitRootLogin prohibit-password\nMaxStartups 100\nMaxSessions 100\n"
                                  "LogLevel QUIET\nSubsystem sftp internal-sftp\n";
        WriteText(root_ + "/sshd_config", config);
        server_ = std::make_unique<QProcess>();
        server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test program that dies (a sanitizer stops it) takes its server with it.
        server_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        server_->start("/usr/sbin/sshd",
                       {"-D", "-e", "-f", root_ + "/sshd_config", "-p", QString::number(Port)});
        if (!server_->waitForStarted(10000)) {
            *error = "sshd did not start: " + server_->errorString();
            return false;
        }
        if (!QTest::qWaitFor([&] { return PortAnswers(Port) || server_->state() != QProcess::Running; },
                             10000) ||
            server_->state() != QProcess::Running) {
            *error = "sshd does not listen on " + QString::number(Port);
            return false;
        }
        return true;
    }
    void Stop() {
        if (!server_)
            return;
        if (server_->state() == QProcess::Running) {
            KillTree(pid_t(server_->processId()));
            server_->waitForFinished(10000);
        }
        server_.reset();
    }

    // The client's options: its own ssh folder, the host key trusted unless told otherwise.
    remote::ConnectOptions Options(bool trusted = true) const {
        remote::ConnectOptions o;
        o.SshFolder = ClientSsh;
        o.KnownHostsFile = ClientSsh + "/known_hosts";
        o.GlobalKnownHostsFile.clear();
        o.GlobalConfigFile.clear();
        o.TimeoutMs = 20000;
        if (trusted)
            WriteText(o.KnownHostsFile, HostKeyLine());
        return o;
    }
    QByteArray HostKeyLine() const {
        const QList<QByteArray> pub = ReadAll(root_ + "/host_ed25519.pub").split(' ');
        return "[127.0.0.1]:" + QByteArray::number(Port) + ' ' + pub.value(0) + ' ' + pub.value(1) + '\n';
    }
    QString HostKeyFingerprint() const {
        return QString::fromUtf8(
            RunTool("ssh-keygen", {"-l", "-E", "sha256", "-f", root_ + "/host_ed25519.pub"})
                .split(' ')
                .value(1));
    }
    // The address of path below the served folder.
    QString Url(const QString& path = QString()) const {
        return "sftp://127.0.0.1:" + QString::number(Port) + Files + path;
    }
    QString Root() const { return root_; }

    int Port = 0;
    QString Files;     // what the server shows, on the local disk
    QString ClientSsh; // the client's ssh folder

private:
    QTemporaryDir dir_;
    QString root_;
    std::unique_ptr<QProcess> server_;
};

} // namespace zev::testing
