#pragma once

// The file operations on remote folders, over a pool of connections: one set per (user, host,
// port), an idle connection kept for a while and reused, a broken one dropped so that the next
// command connects again. Every call blocks (run it on a worker), is bounded by the time limit
// and stops on Cancel. Thread-safe: each call takes a connection of its own from the pool.

#include "remote/remote_session.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zev::remote {

struct RemoteEntry {
    QString Name;
    qint64 Size = 0;
    qint64 MTime = 0;         // seconds since the epoch
    quint32 Permissions = 0;  // mode bits (type bits included when the server sends them)
    bool IsDirectory = false; // a link to a folder counts as a folder
    bool IsLink = false;
    bool IsSpecial = false; // a device, FIFO or socket: never read
    QString Owner, Group;   // names when the server tells them
};

// Streams read data; false stops the read (a local write failed).
using DataSink = std::function<bool(const char* data, qint64 size)>;
using ProgressSink = std::function<void(qint64 done, qint64 total)>;

class RemoteFiles {
public:
    explicit RemoteFiles(ConnectOptions options = {});
    ~RemoteFiles();
    RemoteFiles(const RemoteFiles&) = delete;
    RemoteFiles& operator=(const RemoteFiles&) = delete;

    // Later connections use the new options; open ones stay.
    void Configure(ConnectOptions options);
    // Drops every idle connection (and so their next use connects again).
    void DropIdle();
    int IdleCount() const;
    // The servers connected to in this run, most recent first ("sftp://user@host:port/"), for
    // the cards beside the drives.
    QStringList RecentHosts() const;
    // The list saved by an earlier run; what is not a server's address is left out.
    void SetRecentHosts(const QStringList& hosts);
    // How long an idle connection is kept.
    void SetIdleLimit(std::chrono::seconds limit);

    // The entries of folder (an address), without "." and "..".
    RemoteResult List(const QString& folder, std::vector<RemoteEntry>& entries,
                      const std::atomic<bool>* cancel);
    // What path is (links followed; lstat with noFollow).
    RemoteResult Stat(const QString& path, RemoteEntry& entry, const std::atomic<bool>* cancel,
                      bool noFollow = false);
    // Reads path into sink, from the start, at most maxBytes (negative: all), with several
    // read requests in flight so that the connection's latency does not set the speed.
    RemoteResult Read(const QString& path, const DataSink& sink, const std::atomic<bool>* cancel,
                      qint64 maxBytes = -1, const ProgressSink& progress = nullptr);
    // Writes the local file localPath (native) to path: under a temporary name in path's
    // folder first, renamed onto path once complete (atomically where the server offers
    // posix-rename), so path is never a part file; on failure or Cancel the temporary file is
    // removed and path is as it was. The mode is path's old one, else the local file's.
    RemoteResult Upload(const QByteArray& localPath, const QString& path, const std::atomic<bool>* cancel,
                        const ProgressSink& progress = nullptr);
    RemoteResult MakeDirectory(const QString& path, const std::atomic<bool>* cancel);
    // Removes path: a file or link itself, a folder with everything below (links are removed,
    // never followed).
    RemoteResult Remove(const QString& path, const std::atomic<bool>* cancel);
    RemoteResult Rename(const QString& from, const QString& to, const std::atomic<bool>* cancel);

    // The prefix of the temporary names of uploads (they are never shown as a final file).
    static QString UploadTempPrefix() { return QStringLiteral(".zev-up-"); }

private:
    struct Lease;
    // Runs work on a pooled connection to the host of address; when a reused connection turns
    // out broken before work changed anything, once more on a new one.
    RemoteResult
    WithSession(const QString& address, const std::atomic<bool>* cancel,
                const std::function<RemoteResult(RemoteSession&, const QString& path, bool& changed)>& work);
    std::unique_ptr<RemoteSession> Acquire(const RemoteUrl& url, const std::atomic<bool>* cancel,
                                           RemoteResult* r, bool* reused);
    void Release(const QString& key, std::unique_ptr<RemoteSession> session);

    mutable QMutex m_mutex;
    ConnectOptions m_options;
    std::map<QString, std::vector<std::unique_ptr<RemoteSession>>> m_idle;
    std::map<QString, std::shared_ptr<QMutex>> m_connecting; // one handshake per host at a time
    std::chrono::seconds m_idleLimit{300};
    QStringList m_recent;
};

} // namespace zev::remote
