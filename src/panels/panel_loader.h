#pragma once

// Loading a directory, an archive folder or the drive list into a panel, in two halves:
//
//  1. LoadPanelContent / LoadDrivesContent do everything that needs no GL and may run on a
//     worker thread (StartLoadPanel / StartLoadDrives run them through QtConcurrent): the
//     volume check, the archive listing, the enumeration into a complete, sorted spare set
//     (Names with keys, Rows with name, type name, icon names, IsDirectory) and the cursor.
//     They never touch a FilePanel.
//  2. On the GUI thread, when the result is still wanted (LoadGeneration) and the panel has
//     turned away: make the icon and type textures of the new rows, then ExchangeContent puts
//     the new content in (the side's old lists come back in the LoadedPanel as the spare set;
//     their GL objects are the caller's to recycle or delete), then MarkSelectedRows,
//     DriveTable::RememberDirectory, UpdateFreeText with LoadedPanel::Root, the watches (the
//     folder's, opened by the worker, LoadedPanel::Watch; the volume's on Root), and deleting
//     HeaderList.
//
// A load that fails leaves the side as it was; LoadedPanel::Status says why.

#include "archives/archive_listing.h"
#include "panels/panel_model.h"
#include "platform/dir_watch.h"
#include "remote/remote_files.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace zev {

// Drops outdated loads: each new load of a side takes a ticket with Begin(); a load whose
// ticket is no longer current stops early (LoadStatus::Cancelled) and its result is ignored.
class LoadGeneration {
public:
    quint64 Begin() { return ++m_current; }
    bool IsCurrent(quint64 ticket) const { return m_current.load() == ticket; }
    void CancelAll() { ++m_current; }

private:
    std::atomic<quint64> m_current{0};
};

struct LoadRequest {
    // Directory path with or without the trailing "/" and the "*.*" mask, an archive path
    // (/home/u/a.zip/sub/*.*), or "Drive" for the drive list.
    QString Location;
    // The on-disk bytes of Location; empty: NativePath(Location), which gives the real bytes
    // of a path that carries escaped names (platform/native_path.h). Plain folders only.
    QByteArray NativeLocation;
    // The item to put the cursor on (empty: the first row); a directory or a file name.
    QString SelectName;
    // Type name of folder rows inside archives (the program's own text); empty: the folder
    // MIME type's comment.
    QString ArchiveFolderTypeName;
    // Resolves a path through an archive stored inside another archive to a path through the
    // inner archive's temporary copy: true with consumed (characters of path that name the
    // inner archive) and copyPath. Unset: such paths are listed through the outer archive.
    std::function<bool(const QString& path, int& consumed, QString& copyPath)> ResolveNested;
    // The connections to servers (the archive service's pool): remote folders (sftp://...)
    // are listed through it. Null: remote folders cannot be listed.
    remote::RemoteFiles* Remote = nullptr;
    // Optional cancellation: the load stops when Generation->IsCurrent(Ticket) turns false.
    std::shared_ptr<const LoadGeneration> Generation;
    quint64 Ticket = 0;
    // The order of the side the content is for (the drive list keeps its own).
    SortOrder Order;
};

enum class LoadStatus {
    Loaded,
    DriveNotReady,     // the volume of the path cannot be entered (gone, unreachable)
    FolderUnreadable,  // the directory cannot be read (missing, no permission, not a directory)
    ArchiveUnreadable, // the archive file cannot be opened or is not of its type
    Cancelled,         // the ticket became outdated
};

struct LoadedPanel {
    LoadStatus Status = LoadStatus::Loaded;
    QString Message;        // why it failed (system error text), for the GUI's message
    QString Path;           // the location as a side's Path: ends in "/", or "Drive"
    QString Root;           // mount path of the volume holding Path (free space, volume watch)
    QString WatchDirectory; // the folder to watch: Path itself, or the folder holding the archive
    int ArchiveMode = 0;    // ArchiveModeNone / Rar / Zip
    // The archive's listing; Archive->Result says whether it is Complete or Damaged (a damaged
    // archive still loads with what could be read).
    std::shared_ptr<const ArchiveListingCache::Entry> Archive;
    qint64 ArchiveTime = 0; // the archive file's modification time, ns since the epoch
    PanelContent Content;   // the new content; after ExchangeContent the side's old content
    SortOrder Order;        // the order Content is in (the request's)
    bool SearchResults = false; // the rows are found files (panels/file_search.h), not a folder
    QString ResultsCaption;     // the header's text on a results side
    int Cursor = 1;         // 1-based cursor row
    // The change watch on WatchDirectory, opened on the worker just before the folder was read
    // (null for the drive list, or when it could not be opened): a change made while the side
    // still turns is already in it, where a watch opened at the exchange would miss it.
    std::shared_ptr<DirWatch> Watch;
};

LoadedPanel LoadPanelContent(const LoadRequest& request);
// The drive list: one row per volume (ListVolumes order, sorted by key), Names keyed by the
// mount path, rows with the volume's type name and icon.
// hosts: servers ("sftp://host/") shown after the volumes, as cards of their own.
LoadedPanel LoadDrivesContent(const QStringList& hosts = {});

// The same on a QtConcurrent worker. Take the result with QFuture::takeResult() (it moves;
// result() would copy every row).
QFuture<LoadedPanel> StartLoadPanel(LoadRequest request);
QFuture<LoadedPanel> StartLoadDrives(const QStringList& hosts = {});

// Puts loaded content into side: exchanges Names, Rows and TypeTextures (loaded.Content then
// holds the side's previous lists), sets Path, SearchResults, the archive fields (not for the drive list,
// which leaves them as they were), Cursor, First = End = 0 and FitWindow from one line before
// the cursor's line, and TurnAngle = -90.
void ExchangeContent(FilePanel& side, LoadedPanel& loaded, int lines, int lineWidth, bool selectionNotEmpty);

// --- The pieces, for the in-place refresh and for tests ---

// Enumerates a directory (readdir + fstatat, hidden files included, no "." and "..") into
// names, sorted. Symbolic links count as what they point to (a link to a directory is a
// directory); a dangling link, a FIFO, a socket or a device is a file. Entries that vanish
// while being read are left out; entries that cannot be examined (no search permission) are
// listed by name and kind. cancelled is asked now and then; true stops the scan.
struct ScanResult {
    bool Ok = true;
    bool Cancelled = false;
    int Errno = 0;
    QString Message;
};
// blankRows, when given, is made at least as long as names with blank rows (Finfo()), beside
// the last of the work, for MakeRows to fill. beforeLookups, when given, runs before the first
// entry is looked up, perhaps on another thread while the names are read.
ScanResult ScanDirectory(const QByteArray& nativePath, NameList& names,
                         const std::function<bool()>& cancelled = nullptr,
                         std::vector<Finfo>* blankRows = nullptr,
                         std::function<void()> beforeLookups = nullptr);

// The items of the archive folder inner of listing into names, sorted: directories with
// kAttrDirectory, files with their unpacked size.
void CollectArchiveFolder(const ArchiveListing& listing, const QString& inner, NameList& names);

// The entries of a remote folder into names, sorted: folders (links to folders too) with
// kAttrDirectory, sizes, modes and times as the server gave them.
void CollectRemoteFolder(const std::vector<remote::RemoteEntry>& entries, NameList& names);

// One row per Names entry: Name, IsDirectory, TypeName and icon names (directories: the
// folder type, or folderTypeName when given; files: by extension, looked up once per run of
// equal extensions; files without extension with an execute bit: executable; other regular
// files without extension, when nativeDirectory (the folder's on-disk bytes) is given: by
// their whole name and first bytes, for at most a bounded number of files and time per call).
// Rows start unplaced, unselected and without GL objects. Runs on a worker.
// rowsBlank: rows holds at least names.size() blank rows already (from ScanDirectory), which
// are filled instead of made anew.
void MakeRows(const NameList& names, std::vector<Finfo>& rows, const QString& folderTypeName = QString(),
              const QByteArray& nativeDirectory = QByteArray(), bool rowsBlank = false);

// The cursor for selectName: 1-based index of the directory of that name, else of the file
// of that name, else the place where a directory of that name would be; 1 for an empty name;
// never beyond the last row.
int CursorForName(const NameList& names, const QString& selectName);

} // namespace zev
