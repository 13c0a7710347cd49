/*
 * Decides from names alone whether a path runs through an archive, and of which kind.
 * ReadOnlyFormatOfName matches the read-only suffixes, and ArchiveModeOfName tests ".rar" and
 * ".zip" before them. SplitArchivePath walks a path one component at a time and stops at the first
 * archive-named component that is not a directory, which gives the mode, the archive file and the
 * inner folder. Remote paths are taken apart by the remote URL parser instead. The one-argument
 * overload supplies a stat-based directory check, and IsArchiveMemberPath is built on it.
 */
#include "archives/archive_path.h"

#include "platform/native_path.h"
#include "remote/remote_url.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace zev {

// Suffixes are tried in table order, the first match wins, and letter case is ignored, so
// "b.TAR.GZ" gives TarGz; "a.tar.gz" does not end in ".tar", so the shorter entry cannot catch it
// first.
ReadOnlyFormat ReadOnlyFormatOfName(const QString& fileName) {
    static const struct {
        const char* suffix;
        ReadOnlyFormat format;
    } kSuffixes[] = {
        {".7z", ReadOnlyFormat::SevenZip},  {".tar", ReadOnlyFormat::Tar},
        {".tar.gz", ReadOnlyFormat::TarGz}, {".tgz", ReadOnlyFormat::TarGz},
        {".tar.xz", ReadOnlyFormat::TarXz}, {".txz", ReadOnlyFormat::TarXz},
        {".tar.bz2", ReadOnlyFormat::TarBz2}, {".tbz2", ReadOnlyFormat::TarBz2},
        {".tbz", ReadOnlyFormat::TarBz2},   {".tar.zst", ReadOnlyFormat::TarZst},
        {".tzst", ReadOnlyFormat::TarZst},  {".iso", ReadOnlyFormat::Iso},
        {".cpio", ReadOnlyFormat::Cpio},
    };
    for (const auto& s : kSuffixes) {
        const QLatin1String suffix(s.suffix);
        // A name that is only the suffix (".tar") is a hidden file, not an archive.
        if (fileName.size() > suffix.size() && fileName.endsWith(suffix, Qt::CaseInsensitive))
            return s.format;
    }
    return ReadOnlyFormat::None;
}

int ArchiveModeOfName(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".rar"), Qt::CaseInsensitive))
        return ArchiveModeRar;
    if (fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return ArchiveModeZip;
    if (ReadOnlyFormatOfName(fileName) != ReadOnlyFormat::None)
        return ArchiveModeReadOnly;
    return ArchiveModeNone;
}

// A remote path that fails to parse comes back with Mode None and empty fields, exactly like a
// plain path.
ArchivePath SplitArchivePath(const QString& path, const std::function<bool(const QString&)>& isDirectory) {
    if (remote::IsRemotePath(path)) {
        // A remote path is never split at an archive's name: archives on a server are files.
        ArchivePath result;
        if (const std::optional<remote::RemoteUrl> url = remote::ParseRemoteUrl(path)) {
            result.Mode = ArchiveModeRemote;
            result.ArchiveFile = url->Root();
            // Inner is the URL's path without its first character; ArchiveFile is the server root.
            result.Inner = url->Path.mid(1);
        }
        return result;
    }
    QString p = path;
    if (p.endsWith(QLatin1String("*.*")))
        p.chop(3);
    ArchivePath result;
    qsizetype start = 0;
    // Trace of "/home/u/a.zip/sub/": the components are "", "home", "u" and then "a.zip", which
    // ends at index 13, so ArchiveFile is "/home/u/a.zip" and the rest "/sub/" is trimmed to
    // "sub".
    while (start < p.size()) {
        qsizetype end = p.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = p.size();
        const QString component = p.mid(start, end - start);
        const int mode = ArchiveModeOfName(component);
        if (mode != ArchiveModeNone) {
            const QString file = p.left(end);
            // An archive-named directory is walked through, and the search goes on at the next
            // component.
            if (!isDirectory(file)) {
                result.Mode = mode;
                result.ArchiveFile = file;
                QString inner = p.mid(end);
                while (inner.startsWith(QLatin1Char('/')))
                    inner.remove(0, 1);
                while (inner.endsWith(QLatin1Char('/')))
                    inner.chop(1);
                result.Inner = inner;
                return result;
            }
        }
        start = end + 1;
    }
    // No archive component: Mode stays None and ArchiveFile stays empty.
    return result;
}

bool IsArchiveMemberPath(const QString& path) {
    // An archive file itself splits with an empty Inner, so it counts as not a member.
    const ArchivePath split = SplitArchivePath(path);
    return split.Mode != ArchiveModeNone && !split.Inner.isEmpty();
}

ArchivePath SplitArchivePath(const QString& path) {
    return SplitArchivePath(path, [](const QString& prefix) {
        struct stat st;
        // stat follows symbolic links, so a link to a directory also counts as a directory here.
        return ::stat(NativePath(prefix).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    });
}

} // namespace zev
