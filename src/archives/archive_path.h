#pragma once

#include <QString>

#include <functional>

namespace zev {

// Values of a panel's ArchiveMode.
enum ArchiveModeValue : int {
    ArchiveModeNone = 0, // plain directory
    ArchiveModeRar = 1,
    ArchiveModeZip = 2,
    // 7z, tar (plain or compressed), iso and cpio: browsed and unpacked through libarchive,
    // never changed.
    ArchiveModeReadOnly = 3,
    // A folder on another machine (sftp://...): reached through the archive service like an
    // archive, changed file by file on the server.
    ArchiveModeRemote = 4,
};

// The folder with one "/" at its end (archive and server paths are "/"-separated).
inline QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A path through an archive: /home/u/a.zip/sub/ is the folder "sub" of the archive file
// /home/u/a.zip. Which component is the archive: the first component whose name ends in
// ".zip" or ".rar" (any letter case) and that is not a directory on disk. So a folder called
// backup.zip/ or my.zipped/ is entered as a folder, and a.zip need not exist for the path to
// name it (the listing then fails).
struct ArchivePath {
    int Mode = ArchiveModeNone; // ArchiveModeRar or ArchiveModeZip when the path runs through an archive
    QString ArchiveFile;        // /home/u/a.zip (empty for a plain path)
    QString Inner;              // folder inside the archive, "/"-separated, no leading or trailing "/": "sub"
};

// Splits path (a directory path with or without trailing "/" and "*.*" mask) at its archive
// component. isDirectory answers whether a path prefix is a directory on disk; the overload
// without it asks the file system.
ArchivePath SplitArchivePath(const QString& path, const std::function<bool(const QString&)>& isDirectory);
ArchivePath SplitArchivePath(const QString& path);

// Whether path names something inside an archive (a member or folder at any depth), as opposed
// to a plain file or an archive file itself: the rows of a results side are judged by their
// full paths, since their side's Path ("/") says nothing about them.
bool IsArchiveMemberPath(const QString& path);

// Archive mode of a file name by its extension (".rar" 1, ".zip" 2, the read-only formats of
// ReadOnlyFormatOfName 3, any case), else 0.
int ArchiveModeOfName(const QString& fileName);

// The read-only formats, chosen from the name alone (the content is never sniffed).
enum class ReadOnlyFormat { None, SevenZip, Tar, TarGz, TarXz, TarBz2, TarZst, Iso, Cpio };
ReadOnlyFormat ReadOnlyFormatOfName(const QString& fileName);

} // namespace zev
