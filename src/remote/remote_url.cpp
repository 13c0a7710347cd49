/*
 * Parses and rebuilds sftp addresses. ParseRemoteUrl splits the text after the scheme into user,
 * host, port and a path normalised by CleanPath, and Root and ToString write the parts back. The
 * parent and name helpers work by parsing, changing Path and printing again.
 */
#include "remote/remote_url.h"

#include <QStringList>

namespace zev::remote {

namespace {

const QString kScheme = QStringLiteral("sftp://");

// Empty components (doubled or trailing "/") are skipped, "." is dropped, and ".." removes the
// last kept one or does nothing at the root. Example: "/a//b/./../c/" gives "/a/c", and "" gives
// "/".
QString CleanPath(const QString& raw) {
    QStringList parts;
    for (const QString& p : raw.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(p);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace

QString RemoteUrl::Root() const {
    QString s = kScheme;
    if (!User.isEmpty())
        s += User + QLatin1Char('@');
    // A host holding ":" is an IPv6 literal, so it goes back in brackets to keep it apart from the
    // port: "::1" with port 2222 prints "[::1]:2222".
    s += Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    if (Port > 0)
        s += QLatin1Char(':') + QString::number(Port);
    return s;
}

QString RemoteUrl::ToString() const {
    return Root() + Path;
}

bool IsRemotePath(const QString& path) {
    return path.startsWith(kScheme, Qt::CaseInsensitive);
}

std::optional<RemoteUrl> ParseRemoteUrl(const QString& path) {
    if (!IsRemotePath(path))
        return std::nullopt;
    QString rest = path.mid(kScheme.size());
    if (rest.endsWith(QLatin1String("*.*")))
        rest.chop(3);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    RemoteUrl url;
    url.Path = CleanPath(slash < 0 ? QString() : rest.mid(slash));
    QString hostPort = authority;
    // The last "@" splits, so "a@b@host" gives user "a@b" and host "host".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        url.User = authority.left(at);
        hostPort = authority.mid(at + 1);
    }
    QString portText;
    if (hostPort.startsWith(QLatin1Char('['))) { // [::1]:2222
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        url.Host = hostPort.mid(1, close - 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            // After "]" only nothing or ":port" is allowed, so "[::1]x" is rejected.
            if (!after.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = after.mid(1);
        }
    } else {
        // The first colon splits, so "h:1:2" leaves port text "1:2", which toInt rejects.
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        url.Host = colon < 0 ? hostPort : hostPort.left(colon);
        if (colon >= 0)
            portText = hostPort.mid(colon + 1);
    }
    // "h:" leaves the port text empty, so Port stays 0 and the address still parses.
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return std::nullopt;
        url.Port = port;
    }
    // A user or host that could be read as an ssh option or holds spaces is no address.
    if (url.Host.isEmpty() || url.Host.startsWith(QLatin1Char('-')) ||
        url.User.startsWith(QLatin1Char('-')) || url.Host.contains(QLatin1Char(' ')) ||
        url.User.contains(QLatin1Char(' ')))
        return std::nullopt;
    return url;
}

QString RemoteParent(const QString& path) {
    std::optional<RemoteUrl> url = ParseRemoteUrl(path);
    if (!url)
        return path;
    if (url->Path != QLatin1String("/"))
        url->Path = CleanPath(url->Path + QStringLiteral("/.."));
    return url->ToString();
}

QString RemoteName(const QString& path) {
    const std::optional<RemoteUrl> url = ParseRemoteUrl(path);
    if (!url)
        return QString();
    // Takes the text after the last "/", which is empty for the root.
    return url->Path.mid(url->Path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString RemoteJoin(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace zev::remote
