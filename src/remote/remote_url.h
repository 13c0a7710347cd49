#pragma once

// Addresses of remote folders: sftp://[user@]host[:port]/path. A remote folder is a location
// like a folder inside an archive: the part before the path ("sftp://user@host:port") plays
// the archive file, the path the member.

#include <QString>

#include <optional>

namespace zev::remote {

struct RemoteUrl {
    QString User; // empty: the one ~/.ssh/config or the login gives
    QString Host; // as written (an alias of ~/.ssh/config is resolved when connecting)
    int Port = 0; // 0: the one ~/.ssh/config gives, else 22
    QString Path; // absolute, "/"-separated, no trailing "/" except the root "/"

    // "sftp://user@host:port", with only the parts that were written.
    QString Root() const;
    // Root() + Path.
    QString ToString() const;
    // The key of the connection pool: one set of connections per (user, host, port).
    QString ConnectionKey() const { return Root(); }
};

// Whether path is an address of a remote folder ("sftp://", any letter case).
bool IsRemotePath(const QString& path);
// Splits an address; nullopt when it is not one, or its host is empty. "..", "." and doubled
// "/" in the path are resolved; a trailing "*.*" mask (a panel's path) is dropped.
std::optional<RemoteUrl> ParseRemoteUrl(const QString& path);
// The address of the folder holding path (the root stays the root).
QString RemoteParent(const QString& path);
// path's last component ("" for the root).
QString RemoteName(const QString& path);
// folder + "/" + name on the remote side.
QString RemoteJoin(const QString& folder, const QString& name);

} // namespace zev::remote
