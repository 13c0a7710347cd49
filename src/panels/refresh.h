#pragma once

// The in-place refresh of a side after its change watch fired. Unlike a load it does not turn
// the panel away and put new lists in: it merges a fresh enumeration into the rows the side
// has, so rows that stayed keep their textures and their place in the animation and only new
// rows fly in.
//
// A watch tick of the GUI, per side (side 1 first):
//
//   if (!dirWatch.Signalled()) skip;                          // DirWatch, platform/dir_watch.h
//   if (side.ArchiveMode != 0 && !CheckArchiveChange(side).Changed) skip;
//   RefreshRequest request = MakeRefreshRequest(side, folderTypeName);
//   ... on a worker: RefreshContent content = EnumerateForRefresh(request);
//   ... back on the GUI thread:
//   MergeResult merged = ApplyRefresh(side, std::move(content), lines, lineWidth,
//                                     selectionNotEmpty, releaseRowGl, makeRowGl);
//   if (merged.Applied) {
//       if (merged.RowsChanged()) rebuild side.TypeTextures over side.Rows;
//       MarkSelectedRows(side, selection);     // inserted rows start unselected
//       delete side.HeaderList, set it 0;      // merged.HeaderStale
//   }
//
// While the archive routines that rewrite archives are busy, the caller leaves the watch
// undrained (does not call Signalled()) so that the change is seen on a later tick.
// At most one refresh per side should be on its way; a change seen meanwhile is picked up by
// the next tick (the watch keeps reporting it until drained).

#include "archives/archive_listing.h"
#include "panels/panel_model.h"
#include "remote/remote_files.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zev {

using RowGlCallback = std::function<void(Finfo& row)>;

// --- The merge (GUI thread) ---

struct MergeResult {
    bool Applied = false;     // false: the content was not for the side as it is now, or failed
    int Kept = 0;             // rows that stayed, with their textures and animation
    int Inserted = 0;         // new rows: unplaced (they fly in), GL made through makeRowGl
    int Removed = 0;          // rows that went, GL released through releaseRowGl
    int Retyped = 0;          // kept rows whose type or icon changed (GL released and made again)
    bool HeaderStale = false; // true whenever applied: the caller deletes side.HeaderList
    bool RowsChanged() const { return Inserted != 0 || Removed != 0 || Retyped != 0; }
};

// Merges a fresh enumeration of the side's location into side. newNames is sorted (as
// ScanDirectory / CollectArchiveFolder leave it) and newRows parallel to it (MakeRows).
//
//  - A row whose key is in both lists stays: its textures, display lists, Placed, Position,
//    Velocity and Selected are untouched. Its Names entry takes the new item data (size and
//    times as they are now). When its type name or icon names changed (a file without
//    extension became executable), it takes the new ones: releaseRowGl, then makeRowGl.
//  - A row whose key is not among the new keys goes: releaseRowGl(row) first.
//  - A new key gets its new row at its sorted place, Placed = 0, then makeRowGl(row).
//  The side's Names then equal newNames, and Rows are parallel to them.
//  - The cursor stays on the item it was on when that item is still there, so that rows
//    coming or going above it never slide another item under it. When the item went, the
//    cursor keeps its row number, clamped to the last row. An empty side has Cursor 1.
//    Then FitWindow with the cursor and the side's First and End as they were.
//
// One linear pass over both sorted lists: a burst of thousands of new entries in a folder of
// thousands merges in a few milliseconds. The callbacks may be null (no GL: tests, or GL made
// by the caller for every row without an icon). Type textures index rows: after a change
// (RowsChanged()) the caller rebuilds them. HeaderList is the caller's as well. Path,
// History, TurnAngle and the selection are never changed.
MergeResult MergeRefresh(FilePanel& side, NameList&& newNames, std::vector<Finfo>&& newRows, int lines,
                         int lineWidth, bool selectionNotEmpty, const RowGlCallback& releaseRowGl,
                         const RowGlCallback& makeRowGl);

// --- The enumeration (any thread) ---

// What the enumeration needs, copied from the side on the GUI thread.
struct RefreshRequest {
    QString Path;                    // the side's Path ("Drive": nothing to refresh)
    QByteArray NativePath;           // on-disk bytes of Path; empty: NativePath(Path)
    int ArchiveMode = 0;             // ArchiveModeNone / Rar / Zip
    QString ArchiveFile;             // the archive file that is listed (archive modes)
    QString Inner;                   // the folder inside it: "" for the root, else "a/b"
    QString ArchiveFolderTypeName;   // type name of folder rows inside archives (as for the load)
    std::function<bool()> Cancelled; // optional: true stops the enumeration
    remote::RemoteFiles* Remote = nullptr; // remote sides: the connections they are listed through
    SortOrder Order;                 // the side's order: the content comes in it
};

// Maps the archive file a side lists to the path the user sees, for archives that are shown
// through a temporary copy (an archive inside an archive): given the archive file, the virtual
// path it stands for (…/a.zip/in/b.rar), or an empty text when it is no such copy. The table
// of temporary copies answers this; without one every archive is shown under its own path.
using VirtualPathLookup = std::function<QString(const QString& archiveFile)>;

// The request for side: its Path and, in the archive modes, the archive file (the one the
// side's listing was made from) and the folder inside it. The inner folder is the part of
// Path after the archive's path, or after its virtual path when virtualPathOf knows the
// archive file as a temporary copy. An archive side whose Path lies under neither gets an
// empty ArchiveFile, and its enumeration reports Unreadable.
RefreshRequest MakeRefreshRequest(const FilePanel& side, const QString& archiveFolderTypeName = QString(),
                                  const VirtualPathLookup& virtualPathOf = nullptr);

enum class RefreshStatus {
    Ready,         // Names and Rows hold the new content
    NotApplicable, // the drive list: refreshed by loading it
    Unreadable,    // the folder is gone or unreadable, or the archive cannot be listed:
                   // the side keeps its rows until the user goes elsewhere
    Cancelled,
};

struct RefreshContent {
    RefreshStatus Status = RefreshStatus::Ready;
    QString Message; // why it is Unreadable
    QString Path;    // the request's Path: ApplyRefresh merges only into a side still there
    int ArchiveMode = 0;
    // Archive modes: the listing the content was made from and the archive's modification time.
    std::shared_ptr<const ArchiveListingCache::Entry> Archive;
    qint64 ArchiveTime = 0;
    NameList Names;
    std::vector<Finfo> Rows;
};

// Enumerates the request's location with the rules of a load: a folder through ScanDirectory,
// an archive folder through the listing cache (which lists the archive again when its time or
// size changed, else hands out the listing it has) and CollectArchiveFolder; rows by MakeRows.
// Touches no side and no GL: runs on a worker.
RefreshContent EnumerateForRefresh(const RefreshRequest& request);

// On the GUI thread: when content is Ready and side still shows content.Path in the same mode,
// takes over the archive listing and time (archive modes) and merges through MergeRefresh.
// Otherwise nothing changes (Applied false).
MergeResult ApplyRefresh(FilePanel& side, RefreshContent&& content, int lines, int lineWidth,
                         bool selectionNotEmpty, const RowGlCallback& releaseRowGl,
                         const RowGlCallback& makeRowGl);

// --- The archive branch of the watch tick (GUI thread, one stat) ---

// The folder watch of an archive side fires for anything in the folder that holds the
// archive; only a change of the archive file itself means a refresh. Changed is true when the
// archive file (the one the side's listing was made from) can be examined and its modification
// time differs from side.ArchiveTime; an archive that cannot be examined (removed, being
// replaced) counts as unchanged and the side keeps its rows.
struct ArchiveChange {
    bool Changed = false;
    QString ArchiveFile;
    qint64 ModifiedNs = 0; // the time found, when the file could be examined
};
ArchiveChange CheckArchiveChange(const FilePanel& side);

// The archive file a side's listing was made from (entry 0 of the listing); empty when the
// side shows no archive.
QString ArchiveFileOf(const FilePanel& side);

} // namespace zev
