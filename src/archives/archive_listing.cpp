/*
 * Lists ZIP, RAR and read-only archive formats into a flat ArchiveListing whose entry 0 names the
 * archive, splits such a listing into the items of one inner folder, and caches whole listings per
 * archive file. ListArchiveFile dispatches on the mode the caller passes to one of three readers,
 * each of which leaves the caller's listing untouched when opening fails. ArchiveListingCache::Get
 * stats the file and returns a cached entry whose path, nanosecond modification time, size and
 * mode all match. Otherwise it lists the archive outside the lock and stores only a usable result.
 * The slots are guarded by one mutex and ordered least recently used first, so the front slot is
 * the one dropped.
 */
#include "archives/archive_listing.h"

#include "archives/archive_path.h"
#include "archives/member_source.h"
#include "archives/unrar.h"
#include "archives/zip_directory.h"
#include "platform/native_path.h"

#include <QFile>
#include <QMutex>
#include <QSet>

#include <sys/stat.h>

namespace zev {

namespace {

// When a ninth archive is stored, the front slot, which is the least recently used, is dropped.
constexpr int kMaxCachedArchives = 8;

// A function-local static built on first use; every Get and Clear locks it before touching
// m_slots.
QMutex& CacheMutex() {
    static QMutex mutex;
    return mutex;
}

} // namespace

ListResult ListZipArchive(const QString& archiveFile, ArchiveListing& listing) {
    return ReadZipDirectory(NativePath(archiveFile), archiveFile, listing);
}

// Each header is appended before its data is skipped, so a member whose skip fails still appears
// in the listing.
ListResult ListRarArchive(const QString& archiveFile, ArchiveListing& listing) {
    ListResult result;
    RAROpenArchiveData open;
    open.ArcName = archiveFile;
    open.OpenMode = RAR_OM_LIST;
    RarHandle handle = RAROpenArchive(open);
    // Status keeps its Failed default and listing is not touched; ERAR_BAD_ARCHIVE gets its own
    // message.
    if (!handle) {
        result.Code = open.OpenResult;
        result.Message = open.OpenResult == ERAR_BAD_ARCHIVE ? QStringLiteral("Not a RAR archive")
                                                             : QStringLiteral("Cannot open the archive");
        return result;
    }
    // The entries are built in a local list and moved into listing only at the end.
    ArchiveListing out;
    out.append(Arhi_info{archiveFile, 0, 0});
    result.Status = ListStatus::Complete;
    RARHeaderData header;
    for (;;) {
        const int read = RARReadHeader(handle.get(), header);
        if (read == ERAR_END_ARCHIVE)
            break;
        if (read != ERAR_SUCCESS) {
            // A broken header ends the listing; what was read before it is shown.
            result.Status = ListStatus::Damaged;
            result.Code = read;
            result.Message = RarErrorText(read);
            break;
        }
        out.append(Arhi_info{header.FileName, header.UnpSize, int(header.Flags)});
        // RAR_SKIP moves past this member's data to the next header without unpacking it.
        const int skip = RARProcessFile(handle.get(), RAR_SKIP, QString(), QString());
        if (skip == ERAR_SUCCESS)
            continue;
        result.Status = ListStatus::Damaged;
        result.Code = skip;
        result.Message = RarErrorText(skip);
        // Only codes from ERAR_BAD_DATA to ERAR_EWRITE mark the member itself. The text is glued
        // on without a separator, so "a.txt" becomes "a.txt" followed directly by the message.
        if (skip >= ERAR_BAD_DATA && skip <= ERAR_EWRITE)
            out.last().Name += result.Message;
        break;
    }
    // Reached on both the normal end and the damaged path, so the handle is always closed after a
    // successful open.
    RARCloseArchive(handle);
    listing = std::move(out);
    return result;
}

ListResult ListReadOnlyArchive(const QString& archiveFile, ArchiveListing& listing) {
    ListResult result;
    QString error;
    std::unique_ptr<MemberSource> source = OpenMemberSource(archiveFile, &error);
    if (!source) {
        result.Code = ERAR_EOPEN;
        result.Message = error;
        return result;
    }
    ArchiveListing out;
    out.append(Arhi_info{archiveFile, 0, 0});
    result.Status = ListStatus::Complete;
    MemberHeader header;
    QSet<QString> seen;
    // Members come in stream order; for a repeated name the first occurrence's size and kind are
    // kept.
    while (source->Next(header)) {
        if (header.Name.isEmpty() || header.Name == QLatin1String("."))
            continue;
        // tar may hold a member twice (appended updates): the row appears once.
        if (seen.contains(header.Name))
            continue;
        seen.insert(header.Name);
        // Directories get kArchiveDirectoryFlags so that IsArchiveDirectory holds for them, just
        // as for ZIP members.
        out.append(Arhi_info{header.Name, header.Size, header.IsDirectory ? kArchiveDirectoryFlags : kZipFileFlags});
    }
    // A non-empty Error() after Next stops means reading ended early: the result is Damaged and
    // keeps what was read.
    if (!source->Error().isEmpty()) {
        result.Status = ListStatus::Damaged;
        result.Code = ERAR_EREAD;
        result.Message = source->Error();
    }
    listing = std::move(out);
    return result;
}

ListResult ListArchiveFile(const QString& archiveFile, int mode, ArchiveListing& listing) {
    if (mode == ArchiveModeRar)
        return ListRarArchive(archiveFile, listing);
    if (mode == ArchiveModeZip)
        return ListZipArchive(archiveFile, listing);
    if (mode == ArchiveModeReadOnly)
        return ListReadOnlyArchive(archiveFile, listing);
    // Any other mode gives Failed with Code 0 and leaves listing as it was.
    ListResult result;
    result.Message = QStringLiteral("Not an archive");
    return result;
}

std::vector<ArchiveDirectoryEntry> ArchiveDirectoryEntries(const ArchiveListing& listing,
                                                           const QString& inner) {
    std::vector<ArchiveDirectoryEntry> items;
    QSet<QString> directories;
    const QString prefix = inner.isEmpty() ? QString() : inner + QLatin1Char('/');
    // Starts at 1 because entry 0 is the archive itself. Example with inner "a": "a/b/c.txt" gives
    // relative "b/c.txt", slash 1, so "b" is shown as a directory; "a/d.txt" gives the file
    // "d.txt" with its size.
    for (qsizetype i = 1; i < listing.size(); ++i) {
        const Arhi_info& entry = listing[i];
        if (!entry.Name.startsWith(prefix))
            continue;
        QStringView relative = QStringView(entry.Name).mid(prefix.size());
        if (relative.isEmpty())
            continue;
        const qsizetype slash = relative.indexOf(QLatin1Char('/'));
        const bool deeper = slash >= 0;
        if (deeper)
            relative = relative.left(slash);
        if (relative.isEmpty())
            continue; // "sub//x" or a leading "/": no name to show
        // Directory names go through the set so that each is shown once, however many members lie
        // under it. Files are not deduplicated.
        if (deeper || IsArchiveDirectory(entry)) {
            const QString name = relative.toString();
            if (directories.contains(name))
                continue;
            directories.insert(name);
            items.push_back(ArchiveDirectoryEntry{name, 0, true});
        } else {
            items.push_back(ArchiveDirectoryEntry{relative.toString(), entry.Size, false});
        }
    }
    return items;
}

ArchiveListingCache& ArchiveListingCache::Instance() {
    static ArchiveListingCache cache;
    return cache;
}

std::shared_ptr<const ArchiveListingCache::Entry> ArchiveListingCache::Get(const QString& archiveFile,
                                                                           int mode, ListResult* failure) {
    struct stat st {};
    // A missing path, or anything other than a regular file such as a folder, fails as ERAR_EOPEN
    // without any attempt at listing.
    if (::stat(NativePath(archiveFile).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (failure) {
            *failure = ListResult();
            failure->Code = ERAR_EOPEN;
            failure->Message = QStringLiteral("Cannot open the archive");
        }
        return nullptr;
    }
    // Nanosecond precision lets a same-size rewrite within one second count as a change when the
    // file system keeps sub-second times.
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const qint64 size = qint64(st.st_size);
    {
        QMutexLocker lock(&CacheMutex());
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            // A hit is moved to the back, which makes it the most recently used.
            if (it->first == archiveFile && it->second->ModifiedNs == modified &&
                it->second->FileSize == size && it->second->Mode == mode) {
                auto hit = *it;
                m_slots.erase(it);
                m_slots.push_back(hit);
                return hit.second;
            }
        }
    }
    // Listing runs without the lock, so lookups of other archives are not held up. Two threads
    // that miss on the same file may both list it; the later store replaces the earlier one.
    auto entry = std::make_shared<Entry>();
    entry->Result = ListArchiveFile(archiveFile, mode, entry->Listing);
    entry->ModifiedNs = modified;
    entry->FileSize = size;
    entry->Mode = mode;
    // Failed listings are never stored, so the next Get tries the file again.
    if (!entry->Result.Usable()) {
        if (failure)
            *failure = entry->Result;
        return nullptr;
    }
    QMutexLocker lock(&CacheMutex());
    // An older entry for the same path, from a changed file or another mode, is removed first, so
    // each path holds at most one slot.
    std::erase_if(m_slots, [&](const auto& slot) { return slot.first == archiveFile; });
    m_slots.emplace_back(archiveFile, entry);
    // Each call adds only one slot, so dropping a single front slot keeps the count at eight.
    if (m_slots.size() > kMaxCachedArchives)
        m_slots.erase(m_slots.begin());
    return entry;
}

// Entries already handed out stay alive through their shared pointers.
void ArchiveListingCache::Clear() {
    QMutexLocker lock(&CacheMutex());
    m_slots.clear();
}

} // namespace zev
