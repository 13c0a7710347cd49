#pragma once

#include "archives/archive_listing.h"
#include "panels/items.h"
#include "panels/name_keys.h"
#include "panels/sort_order.h"

#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zev {

// The text of Path (and of a history entry) while a side shows the drive list.
extern const QString kDrivePath; // "Drive"
// The mask history entries carry after their path: "/home/ann/*.*".
extern const QString kAllFilesMask; // "*.*"
constexpr int kMaxHistory = 100;

// What a load fills and then exchanges with a side in one step: the Names list and the rows
// parallel to it (and the type textures the drawing code makes for them). A side's previous
// content becomes the spare set of the next load.
struct PanelContent {
    NameList Names;
    std::vector<Finfo> Rows;
    std::vector<TypeTexture> TypeTextures;
};

// The state of one side (the left panel is side 1, the right one side 2).
//
// Change watching (the watches on the shown directory and on its volume) belongs to the GUI
// side and is not held here.
struct FilePanel {
    QString Path = kDrivePath;       // current directory ending in "/", an archive path
                                     // (/home/u/a.zip/sub/), or "Drive" for the drive list
    QStringList History{kDrivePath}; // locations: path + "*.*", or "Drive"; at most kMaxHistory
    int HistoryPos = 1;              // 1-based index of the current History entry
    NameList Names;
    std::vector<Finfo> Rows; // Rows[i] belongs to Names entry i
    std::vector<TypeTexture> TypeTextures;
    int ArchiveMode = 0; // ArchiveModeNone / ArchiveModeRar / ArchiveModeZip
    // The listing of the archive shown (entry 0 names the archive file); shared with the
    // listing cache, never changed in place.
    std::shared_ptr<const ArchiveListingCache::Entry> Archive;
    qint64 ArchiveTime = 0; // modification time of that archive file when listed, ns since the epoch
    int Cursor = 1;         // 1-based row of the cursor
    int First = 0;          // 0-based index of the first visible row
    int End = 0;       // 1-based index just past the last visible row; 0: the window reaches the last row
    int TurnAngle = 0; // degrees: 90 turning away, -90 new content put in, 0 at rest
    QString FreeText;  // free-space caption (UpdateFreeText)
    SortOrder Order;   // the order of Names and Rows (panels/sort_order.h); loads keep it
    // The rows are the results of a search (panels/file_search.h): Path is "/" and each row's
    // name is its full path below it. Nothing watches such a side; any load ends it.
    bool SearchResults = false;
    // What the header says instead of Path on a results side: its "/" is no folder to show.
    QString ResultsCaption;
    unsigned HeaderList = 0; // GL display list of the header text, 0 = rebuild
};

// What the side's path header shows: the results caption on a results side (whose Path "/" only
// prefixes the rows' paths), else Path. A caption is no path: it has no pieces to press.
QString HeaderText(const FilePanel& side);
bool HeaderIsCaption(const FilePanel& side);

// The full path of row (1-based) of a side: Path + the row's name, with a name that is not
// valid UTF-8 kept as escaped bytes (platform/native_path.h); empty for a row out of range and
// for the drive list. Inside an archive it is the member's archive path, not a file on disk.
QString RowPath(const FilePanel& side, int row);
// The on-disk bytes of RowPath: what file operations, the opener and any system call must be
// given for a row of a plain folder (never QFile::encodeName of Path + Name, which turns a
// byte that is not UTF-8 into U+FFFD and misses the file).
QByteArray NativeRowPath(const FilePanel& side, int row);

// Appends a location after a navigation: entries after HistoryPos are dropped, the location is
// appended, the oldest entry goes when there are more than kMaxHistory, and HistoryPos points
// at the new last entry.
void AppendHistory(QStringList& history, int& historyPos, const QString& location);
inline void AppendHistory(FilePanel& side, const QString& location) {
    AppendHistory(side.History, side.HistoryPos, location);
}

// Recomputes the visible window of a side for cursor position p (1-based) with n rows, k lines
// of r - 1 items each (r = LineWidth). One line less is available while the selection is not
// empty (it shows the selection strip).
//   1. c = k (- 1 with a selection), d = r - 1.
//   2. c*d >= n: First = End = 0 (everything fits).
//   3. s = d*((p - 1) div d) + 1, the first item of p's line.
//   4. (First = 0 and End = 0) or First >= s: First = s - 1; End = d*c + s, 0 when above n.
//   5. End = 0 or s < End: End = First + d*c + 1.
//   6. else: End = s + r - 1, 0 when above n; First = s - (c - 1)*d - 1, 0 when below 1.
// Step 5 may leave End above n + 1 while the window reaches the last row: read the window
// through VisibleRows. A line width below 2 counts as one item per line and a negative line
// count as none, so that a tiny window never divides by zero.
void FitWindow(int rowCount, int lines, int& end, int& first, int cursor, int lineWidth,
               bool selectionNotEmpty);

// The rows [begin, end) (0-based) to draw for a window First/End over rowCount rows.
struct RowRange {
    int Begin = 0;
    int End = 0;
};
RowRange VisibleRows(int rowCount, int first, int end);

// Sets Selected of every row of side: 1 when some selection entry has Dir equal to the side's
// Path and Name equal to the row's Name. Selection is any range of records with QString
// members Name and Dir (the selection list's records).
template <typename Selection> void MarkSelectedRows(FilePanel& side, const Selection& selection) {
    QSet<QString> names;
    for (const auto& entry : selection)
        if (entry.Dir == side.Path)
            names.insert(entry.Name);
    for (Finfo& row : side.Rows)
        row.Selected = names.contains(row.Name) ? 1 : 0;
}

// The free-space caption: root + " " + free + " in " + total + " k free", both figures in KiB
// with the locale's thousands separator and 0 written as an empty text, so a full volume reads
// "/media/usb  in 7,812,500 k free". The root is the volume's mount path ("/" stays "/").
QString FormatFreeText(const QString& root, quint64 freeKiB, quint64 totalKiB,
                       const QLocale& locale = QLocale());
// A number as the caption writes it: thousands separators always, 0 as "".
QString FormatKiB(quint64 value, const QLocale& locale = QLocale());
// A file size as the status bar shows it: "1,234,567 b", grouped in every locale (the C
// locale included); 0 as "".
QString FormatSizeText(qint64 bytes, const QLocale& locale = QLocale());

// Rebuilds side.FreeText from the volume that holds side.Path (nothing for the drive list);
// a failing query leaves it unchanged.
void UpdateFreeText(FilePanel& side);

// True when the directory can be opened: a volume that is gone or unreachable is not ready.
bool DriveReady(const QString& root);

} // namespace zev
