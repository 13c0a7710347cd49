/*
 * Refreshes a side in place instead of reloading it. MakeRefreshRequest captures the side's path,
 * mode, order and archive into a request. EnumerateForRefresh builds fresh sorted Names and Rows
 * from that request alone, never touching a FilePanel. ApplyRefresh drops the result if the side
 * has moved on, then MergeRefresh merges it into the side. The merge keeps the existing rows, with
 * their GL objects, placement and selection, for items that are still present, and calls back only
 * for rows that must lose or gain GL objects. CheckArchiveChange compares an archive file's
 * current modification time with the one recorded when it was listed.
 */
#include "panels/refresh.h"

#include "archives/archive_path.h"
#include "panels/panel_loader.h"
#include "platform/native_path.h"

#include <QFile>
#include <QMultiHash>

#include <algorithm>

#include <sys/stat.h>

namespace zev {

namespace {

// When the type and icon names match, a kept row's existing textures still fit, so they are not
// rebuilt.
bool SameLook(const Finfo& a, const Finfo& b) {
    return a.TypeName == b.TypeName && a.IconName == b.IconName && a.GenericIconName == b.GenericIconName;
}

} // namespace

MergeResult MergeRefresh(FilePanel& side, NameList&& newNames, std::vector<Finfo>&& newRows, int lines,
                         int lineWidth, bool selectionNotEmpty, const RowGlCallback& releaseRowGl,
                         const RowGlCallback& makeRowGl) {
    MergeResult result;
    // On a size mismatch the default result is returned and the side is left untouched.
    if (int(newRows.size()) != newNames.size())
        return result; // not a content made by MakeRows: leave the side alone

    const NameList& oldNames = side.Names;
    std::vector<Finfo>& oldRows = side.Rows;
    // Taking the shorter length keeps every old index valid for both Names and Rows.
    const int oldCount = std::min(oldNames.size(), int(oldRows.size()));
    const int newCount = newNames.size();
    const int oldCursor = side.Cursor - 1;
    int newCursor = -1;

    // Both lists are sorted by the same comparison, so one walk over both finds every row
    // that stays, goes or comes; the result is the same as inserting and removing row by row,
    // without moving the tail of the vector for each change.
    std::vector<Finfo> merged;
    merged.reserve(size_t(newCount));
    std::vector<size_t> needGl;
    // A dropped row is never moved into merged, so it disappears with the old vector once its GL
    // objects are released.
    const auto drop = [&](int k) {
        if (releaseRowGl)
            releaseRowGl(oldRows[size_t(k)]);
        ++result.Removed;
    };
    // The old row is moved rather than the fresh one, so that Placed, Selected and the GL objects
    // survive. Only a changed look swaps in the new names and queues the row for makeRowGl.
    const auto keep = [&](int oldIndex, Finfo& fresh) {
        Finfo& row = oldRows[size_t(oldIndex)];
        if (oldIndex == oldCursor)
            newCursor = int(merged.size());
        if (!SameLook(row, fresh)) {
            if (releaseRowGl)
                releaseRowGl(row);
            row.TypeName = std::move(fresh.TypeName);
            row.IconName = std::move(fresh.IconName);
            row.GenericIconName = std::move(fresh.GenericIconName);
            needGl.push_back(merged.size());
            ++result.Retyped;
        }
        merged.push_back(std::move(row));
        ++result.Kept;
    };
    const auto insert = [&](Finfo& fresh) {
        // A new row starts unplaced so that the drawing code positions it.
        fresh.Placed = 0;
        // needGl holds indices into merged, which stay valid after merged becomes side.Rows.
        needGl.push_back(merged.size());
        merged.push_back(std::move(fresh));
        ++result.Inserted;
    };
    int i = 0;
    int j = 0;
    // Several old entries may share a key text, so RawName decides among them, and taken stops one
    // old row from matching twice. Afterwards i = oldCount and j = newCount, so the walk below
    // does nothing and dropped rows are not dropped twice.
    if (!oldNames.IsKeyOrdered() || !newNames.IsKeyOrdered()) {
        // A side in another order (by name, size, time): a kept item may have moved (its size
        // or time changed), so rows are matched by key through a table instead of a walk.
        QMultiHash<QString, int> oldByKey;
        oldByKey.reserve(oldCount);
        for (int k = 0; k < oldCount; ++k)
            oldByKey.insert(oldNames.Key(k), k);
        std::vector<char> taken(size_t(oldCount), 0);
        for (j = 0; j < newCount; ++j) {
            const NameKey& key = newNames.SortKey(j);
            int match = -1;
            for (auto it = oldByKey.constFind(key.Text()); it != oldByKey.constEnd() && it.key() == key.Text(); ++it) {
                if (!taken[size_t(*it)] && oldNames.SortKey(*it).RawName() == key.RawName()) {
                    match = *it;
                    break;
                }
            }
            if (match >= 0) {
                taken[size_t(match)] = 1;
                keep(match, newRows[size_t(j)]);
            } else {
                insert(newRows[size_t(j)]);
            }
        }
        for (int k = 0; k < oldCount; ++k)
            if (!taken[size_t(k)])
                drop(k);
        i = oldCount;
    }
    while (j < newCount) {
        // Once the old list is exhausted, order 1 makes every remaining new row an insertion. For
        // example, old [a, c] and new [b, c] give: drop a, insert b, keep c.
        const int order = i < oldCount ? CompareNameKeys(oldNames.SortKey(i), newNames.SortKey(j)) : 1;
        if (order < 0) {
            drop(i++);
            continue;
        }
        if (order == 0) {
            keep(i++, newRows[size_t(j++)]);
            continue;
        }
        insert(newRows[size_t(j++)]);
    }
    while (i < oldCount)
        drop(i++);
    // Rows past oldCount belong to no Names entry, but they may still hold GL objects.
    for (size_t k = size_t(oldCount); k < oldRows.size(); ++k) { // rows without an entry
        if (releaseRowGl)
            releaseRowGl(oldRows[k]);
    }

    // The kept entries take the new item data too (sizes and times as they are now); the
    // new list is the merged Names list as it stands.
    side.Names = std::move(newNames);
    side.Rows = std::move(merged);
    if (makeRowGl) {
        for (size_t k : needGl)
            makeRowGl(side.Rows[k]);
    }

    // The cursor stays with its item. When the item went, the cursor keeps its row number, so
    // the row that moved up into that place (or the new last row) gets it.
    const int count = int(side.Rows.size());
    // For example, with 3 rows, the cursor on row 3 and that item removed, count becomes 2 and the
    // cursor is clamped to 2.
    const int cursor = newCursor >= 0 ? newCursor + 1 : side.Cursor;
    side.Cursor = count == 0 ? 1 : std::clamp(cursor, 1, count);
    // The old First and End feed into FitWindow, so the window moves only as far as the cursor
    // needs.
    FitWindow(count, lines, side.End, side.First, side.Cursor, lineWidth, selectionNotEmpty);
    result.Applied = true;
    // The header is always marked stale once a merge is applied.
    result.HeaderStale = true;
    return result;
}

QString ArchiveFileOf(const FilePanel& side) {
    if (side.ArchiveMode == ArchiveModeNone || side.Path == kDrivePath || !side.Archive ||
        side.Archive->Listing.isEmpty())
        return QString();
    // Entry 0 of the listing names the archive file itself.
    return side.Archive->Listing.first().Name;
}

RefreshRequest MakeRefreshRequest(const FilePanel& side, const QString& archiveFolderTypeName,
                                  const VirtualPathLookup& virtualPathOf) {
    RefreshRequest request;
    request.Path = side.Path;
    // The drive list never carries an archive mode into a refresh.
    request.ArchiveMode = side.Path == kDrivePath ? int(ArchiveModeNone) : side.ArchiveMode;
    request.ArchiveFolderTypeName = archiveFolderTypeName;
    request.Order = side.Order;
    if (request.ArchiveMode == ArchiveModeNone || request.ArchiveMode == ArchiveModeRemote)
        return request;
    const QString archiveFile = ArchiveFileOf(side);
    if (archiveFile.isEmpty())
        return request;
    // A temporary copy of an inner archive is shown under the path through its outer archive.
    QString shownAs = archiveFile;
    if (virtualPathOf) {
        const QString virtualPath = virtualPathOf(archiveFile);
        if (!virtualPath.isEmpty())
            shownAs = virtualPath;
    }
    const QString prefix = shownAs + QLatin1Char('/');
    // If the path is not below the archive, ArchiveFile stays empty, and EnumerateForRefresh then
    // reports the archive as not known.
    if (!side.Path.startsWith(prefix))
        return request;
    // For example, archive /home/u/a.zip with Path /home/u/a.zip/sub/ gives Inner "sub", and the
    // archive root gives an empty Inner.
    QString inner = side.Path.mid(prefix.size());
    while (inner.endsWith(QLatin1Char('/')))
        inner.chop(1);
    request.ArchiveFile = archiveFile;
    request.Inner = inner;
    return request;
}

RefreshContent EnumerateForRefresh(const RefreshRequest& request) {
    RefreshContent content;
    content.Path = request.Path;
    content.ArchiveMode = request.ArchiveMode;
    // Clearing everything on failure means a failed or cancelled result carries no partial lists.
    const auto finish = [&content](RefreshStatus status, const QString& message = QString()) {
        content.Status = status;
        content.Message = message;
        content.Names.Clear();
        content.Rows.clear();
        content.Archive.reset();
        return std::move(content);
    };
    const auto cancelled = [&request] { return request.Cancelled && request.Cancelled(); };
    if (request.Path.isEmpty() || request.Path == kDrivePath)
        return finish(RefreshStatus::NotApplicable);

    if (request.ArchiveMode == ArchiveModeRemote) {
        if (!request.Remote)
            return finish(RefreshStatus::Unreadable, QStringLiteral("No connection to servers"));
        std::vector<remote::RemoteEntry> entries;
        const remote::RemoteResult r = request.Remote->List(request.Path, entries, nullptr);
        if (!r.Ok())
            return finish(RefreshStatus::Unreadable, r.Error);
        CollectRemoteFolder(entries, content.Names);
        MakeRows(content.Names, content.Rows);
    } else if (request.ArchiveMode != ArchiveModeNone) {
        if (request.ArchiveFile.isEmpty())
            return finish(RefreshStatus::Unreadable, QStringLiteral("The archive of the path is not known"));
        ListResult failure;
        content.Archive =
            ArchiveListingCache::Instance().Get(request.ArchiveFile, request.ArchiveMode, &failure);
        // failure.Message is filled by the cache when it returns no entry.
        if (!content.Archive)
            return finish(RefreshStatus::Unreadable, failure.Message);
        // The check comes after the possibly slow listing but before collecting and making rows.
        if (cancelled())
            return finish(RefreshStatus::Cancelled);
        content.ArchiveTime = content.Archive->ModifiedNs;
        CollectArchiveFolder(content.Archive->Listing, request.Inner, content.Names);
        MakeRows(content.Names, content.Rows, request.ArchiveFolderTypeName);
    } else {
        const QByteArray native =
            request.NativePath.isEmpty() ? NativePath(request.Path) : request.NativePath;
        // ScanDirectory sizes content.Rows with blank rows, which MakeRows fills in place, as the
        // rowsBlank argument says.
        const ScanResult scan = ScanDirectory(native, content.Names, request.Cancelled, &content.Rows);
        if (scan.Cancelled)
            return finish(RefreshStatus::Cancelled);
        if (!scan.Ok)
            return finish(RefreshStatus::Unreadable, scan.Message);
        // Passing the folder's native bytes lets MakeRows identify files without an extension by
        // their name and first bytes.
        MakeRows(content.Names, content.Rows, QString(), native, /*rowsBlank*/ true);
    }
    if (cancelled())
        return finish(RefreshStatus::Cancelled);
    // The lists are re-sorted into the side's order so that MergeRefresh compares two lists in the
    // same order.
    SortNames(content.Names, &content.Rows, request.Order);
    return content;
}

MergeResult ApplyRefresh(FilePanel& side, RefreshContent&& content, int lines, int lineWidth,
                         bool selectionNotEmpty, const RowGlCallback& releaseRowGl,
                         const RowGlCallback& makeRowGl) {
    // A result for a path or mode the side has since left, or for the drive list, is dropped
    // whole.
    if (content.Status != RefreshStatus::Ready || content.Path != side.Path ||
        content.ArchiveMode != side.ArchiveMode || side.Path == kDrivePath)
        return MergeResult();
    // Checking sizes before the archive fields are replaced keeps MergeRefresh from bailing out
    // after the side has half changed.
    if (int(content.Rows.size()) != content.Names.size())
        return MergeResult();
    if (content.ArchiveMode != ArchiveModeNone && content.ArchiveMode != ArchiveModeRemote) {
        side.Archive = std::move(content.Archive);
        side.ArchiveTime = content.ArchiveTime;
    }
    return MergeRefresh(side, std::move(content.Names), std::move(content.Rows), lines, lineWidth,
                        selectionNotEmpty, releaseRowGl, makeRowGl);
}

ArchiveChange CheckArchiveChange(const FilePanel& side) {
    ArchiveChange change;
    change.ArchiveFile = ArchiveFileOf(side);
    if (change.ArchiveFile.isEmpty())
        return change;
    struct stat st {};
    // If the stat fails or the path is not a regular file, Changed and ModifiedNs keep their
    // defaults.
    if (::stat(NativePath(change.ArchiveFile).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return change;
    // The value is in nanoseconds, as ArchiveTime is. For example, 1 s and 5 ns give 1000000005.
    change.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    change.Changed = change.ModifiedNs != side.ArchiveTime;
    return change;
}

} // namespace zev
