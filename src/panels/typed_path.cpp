/*
 * Turns text typed for a side into a place to open, and offers folder completions for it. Text
 * naming a remote location, or a plain relative name while the side shows a remote folder, is
 * parsed as a URL and accepted without checking. Other text has "~" and variables expanded, is
 * made absolute against the side's folder and cleaned lexically. It is then checked with stat in a
 * fixed order: directory, folder inside an archive file that exists, archive file, other file.
 * Completion reuses the same expansion and absolute form, then lists the subfolders of the parent
 * part.
 */
#include "panels/typed_path.h"

#include "archives/archive_path.h"
#include "panels/panel_model.h"
#include "platform/native_path.h"
#include "remote/remote_url.h"

#include <QDir>
#include <QRegularExpression>

#include <sys/stat.h>

namespace zev {

namespace {

// A ".." at the root is dropped, and empty parts from repeated slashes vanish. The result never
// ends in "/" unless it is "/" itself. Example: "/a/x/../b/." keeps a, b and gives "/a/b".
QString CleanAbsolute(const QString& path) {
    // Lexical clean-up: "a/./b" and "a/x/../b" without asking the file system (a path through an
    // archive has no directories on disk to ask).
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& part : parts) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return u'/' + kept.join(u'/');
}

// stat follows symbolic links, so a link to a folder counts as a folder; any stat failure, whether
// missing or forbidden, gives false.
bool IsDirectory(const QString& path) {
    struct stat st {};
    return ::stat(NativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Anything that exists and is not a directory counts, not only regular files.
bool IsFile(const QString& path) {
    struct stat st {};
    return ::stat(NativePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString AbsoluteOf(const QString& expanded, const QString& currentFolder) {
    if (expanded.startsWith(u'/'))
        return CleanAbsolute(expanded);
    // Example: "docs" typed while the side shows the drive list (or nothing) becomes "/docs".
    const QString base =
        currentFolder == kDrivePath || currentFolder.isEmpty() ? QStringLiteral("/") : currentFolder;
    return CleanAbsolute(base + u'/' + expanded);
}

} // namespace

QString ExpandTypedPath(const QString& text, const QString& home, const EnvironmentLookup& env) {
    // Only a lone "~" or "~/" is replaced; "~name" stays as typed. Example: "~/x" with home
    // "/home/a" gives "/home/a/x".
    QString t = text.trimmed();
    if (t == u"~" || t.startsWith(QLatin1String("~/")))
        t = home + t.mid(1);
    // The braced form fills capture 1 and the bare form capture 2. A bare name runs as far as name
    // characters go, so "$HOMEx" looks up HOMEx. "$1" or a lone "$" do not match and stay literal.
    static const QRegularExpression variable(
        QStringLiteral(R"(\$\{([A-Za-z_][A-Za-z0-9_]*)\}|\$([A-Za-z_][A-Za-z0-9_]*))"));
    QString out;
    qsizetype at = 0;
    // Text between matches is copied as it is and each match is replaced. Values are not scanned
    // again, so a "~" or "$" inside a value stays literal. Example: "$A/b" with A set to "/x"
    // gives "/x/b".
    for (auto it = variable.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(t).mid(at, m.capturedStart() - at);
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        out += env ? env(name) : QString();
        at = m.capturedEnd();
    }
    out += QStringView(t).mid(at);
    return out;
}

TypedPathTarget ResolveTypedPath(const QString& text, const QString& currentFolder) {
    // The real home folder and the process environment; the four-argument overload lets callers
    // pass their own.
    return ResolveTypedPath(text, currentFolder, QDir::homePath(), [](const QString& name) {
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    });
}

TypedPathTarget ResolveTypedPath(const QString& text, const QString& currentFolder, const QString& home,
                                 const EnvironmentLookup& env) {
    TypedPathTarget target;
    // A folder on a server is taken as typed: whether it is there, only the server can say,
    // and the load that follows asks it on a worker.
    const QString trimmed = text.trimmed();
    // Text starting with "/", "~" or "$" stays local even while the side shows a server.
    const bool relativeOnServer = remote::IsRemotePath(currentFolder) && !trimmed.isEmpty() &&
                                  !trimmed.startsWith(u'/') && !trimmed.startsWith(u'~') &&
                                  !trimmed.startsWith(u'$') && !remote::IsRemotePath(trimmed);
    if (remote::IsRemotePath(trimmed) || relativeOnServer) {
        const std::optional<remote::RemoteUrl> url =
            remote::ParseRemoteUrl(relativeOnServer ? remote::RemoteJoin(currentFolder, trimmed) : trimmed);
        // An unparsable URL returns Found false with Expanded left empty.
        if (!url)
            return target;
        target.Expanded = url->ToString();
        target.Found = true;
        // The trailing "/" is added unless the remote path is the root, which keeps the Folder
        // rule of ending in exactly one "/".
        target.Folder = url->Path == u"/" ? target.Expanded : target.Expanded + u'/';
        return target;
    }
    const QString expanded = ExpandTypedPath(text, home, env);
    // Blank text, or text made only of unset variables, is not found and leaves Expanded empty.
    if (expanded.isEmpty())
        return target;
    const QString path = AbsoluteOf(expanded, currentFolder);
    target.Expanded = path;
    const QString asFolder = path == u"/" ? path : path + u'/';
    if (IsDirectory(path)) {
        target.Found = true;
        target.Folder = asFolder;
        return target;
    }
    // An archive file or a folder inside one: shown as a folder when the archive is there.
    const ArchivePath archive = SplitArchivePath(asFolder);
    if (archive.Mode != ArchiveModeNone && IsFile(archive.ArchiveFile)) {
        target.Found = true;
        target.Folder = asFolder;
        return target;
    }
    // An archive named directly opens as a folder, chosen by its name.
    if (IsFile(path) && ArchiveModeOfName(path) != ArchiveModeNone) {
        target.Found = true;
        target.Folder = asFolder;
        return target;
    }
    // Example: "/a/b.txt" gives Folder "/a/" and SelectName "b.txt".
    if (IsFile(path)) {
        const qsizetype slash = path.lastIndexOf(u'/');
        target.Found = true;
        target.Folder = path.left(slash + 1);
        target.SelectName = path.mid(slash + 1);
        return target;
    }
    // Nothing there: Found stays false, but Expanded holds the path for the message.
    return target;
}

QStringList CompleteTypedFolder(const QString& text, const QString& currentFolder, int limit) {
    const QString expanded = ExpandTypedPath(text, QDir::homePath(), [](const QString& name) {
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    });
    if (expanded.isEmpty())
        return {};
    QString absolute = AbsoluteOf(expanded, currentFolder);
    // AbsoluteOf drops a trailing "/". Restoring it makes "/usr/" list the folders inside /usr
    // with an empty start, rather than folders of "/" that start with "usr".
    if (expanded.endsWith(u'/') && absolute != u"/")
        absolute += u'/';
    // Example: "/usr/lo" splits into parent "/usr/" and start "lo".
    const qsizetype slash = absolute.lastIndexOf(u'/');
    const QString parent = absolute.left(slash + 1);
    const QString start = absolute.mid(slash + 1);
    QDir dir(parent);
    QStringList out;
    // QDir::Hidden is needed for dot folders to appear at all; the loop filters them. A parent
    // that cannot be read yields no names.
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (!name.startsWith(start, Qt::CaseInsensitive))
            continue;
        // Hidden folders only when the typed part asks for them.
        if (name.startsWith(u'.') && !start.startsWith(u'.'))
            continue;
        out.append(parent + name + u'/');
        if (out.size() >= limit)
            break;
    }
    return out;
}

} // namespace zev
