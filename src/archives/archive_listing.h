#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace zev {

// One entry of an archive listing. Entry 0 of a listing names the archive file itself (Name =
// its path, Size and Flags 0); every further entry is a member: its path inside the archive
// ("/"-separated, no leading or trailing "/"), its unpacked size and its flags.
struct Arhi_info {
    QString Name;
    qint64 Size = 0;
    int Flags = 0; // RAR header flags; ZIP members get kArchiveDirectoryFlags or kZipFileFlags
};

constexpr int kArchiveDirectoryFlags = 0xE0;
constexpr int kZipFileFlags = 0x3F;

inline bool IsArchiveDirectory(const Arhi_info& entry) {
    return (entry.Flags & kArchiveDirectoryFlags) == kArchiveDirectoryFlags;
}

using ArchiveListing = QList<Arhi_info>;

// How a listing went.
//  Complete: every member was read.
//  Damaged:  the archive opened but reading stopped early (truncated or damaged archive); the
//            listing holds what was read and is shown. When a member's data was the problem,
//            the RAR error text ("CRC error", "Read error", ...) is appended to that member's
//            name, without separator, as the RAR reader always reported it.
//  Failed:   the archive could not be opened; the listing is left untouched.
enum class ListStatus { Complete, Damaged, Failed };

struct ListResult {
    ListStatus Status = ListStatus::Failed;
    int Code = 0;    // RAR: the ERAR_* code that ended the listing; ZIP: libzip's error code
    QString Message; // for people: why it failed or stopped
    bool Usable() const { return Status != ListStatus::Failed; }
};

// Lists an archive into listing (replacing its content unless the result is Failed).
// mode is ArchiveModeRar or ArchiveModeZip; the format is never guessed from the content.
ListResult ListArchiveFile(const QString& archiveFile, int mode, ArchiveListing& listing);
ListResult ListZipArchive(const QString& archiveFile, ArchiveListing& listing);
ListResult ListRarArchive(const QString& archiveFile, ArchiveListing& listing);
// 7z, tar (plain and compressed), iso, cpio: the format from the name, read-only.
ListResult ListReadOnlyArchive(const QString& archiveFile, ArchiveListing& listing);

// One item of a folder inside an archive.
struct ArchiveDirectoryEntry {
    QString Name; // relative to the folder: a single component
    qint64 Size = 0;
    bool IsDirectory = false;
};

// The items of the folder inner ("" for the archive root, else "a/b" without leading or
// trailing "/") of a listing. A member belongs to the folder when its path starts with inner
// followed by "/" (so the folder "sub" shows nothing of "subway"); a member deeper down makes
// its first component appear as a directory, also when the archive has no entry for that
// directory. Every directory appears once; files appear as listed.
std::vector<ArchiveDirectoryEntry> ArchiveDirectoryEntries(const ArchiveListing& listing,
                                                           const QString& inner);

// Listings of archive files, kept while the file's modification time and size stay the same,
// so that entering an archive again (or another folder of it) does not read it again.
// Thread-safe; holds the most recently used few archives.
class ArchiveListingCache {
public:
    struct Entry {
        ArchiveListing Listing;
        ListResult Result;
        qint64 ModifiedNs = 0; // modification time of the archive file, ns since the epoch
        qint64 FileSize = 0;
        int Mode = 0;
    };

    static ArchiveListingCache& Instance();

    // The listing of archiveFile (listed now when it is not cached or the file changed).
    // Null when the file cannot be read or listed; *failure then says why.
    std::shared_ptr<const Entry> Get(const QString& archiveFile, int mode, ListResult* failure = nullptr);
    void Clear();

private:
    ArchiveListingCache() = default;
    std::vector<std::pair<QString, std::shared_ptr<const Entry>>> m_slots; // most recent last
};

} // namespace zev
