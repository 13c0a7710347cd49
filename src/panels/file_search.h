#pragma once

// Finding files: below a start folder, the files and folders whose names match one of the
// masks (the masks of "Select group", panels/file_mask.h), optionally only files that contain
// a text, optionally looking inside the archives met on the way (by member name, and for a text
// by the members' content, read through the archive service). Runs on a worker; asks
// cancelled() now and then and reports its progress.
//
// Links are not followed (a link to a folder is not entered), so a loop of links cannot keep
// the search going; FIFOs, sockets and devices are never opened. Mount points below the start
// folder are entered like any folder.

#include "panels/items.h"
#include "panels/panel_loader.h"
#include "panels/panels_state.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zev {

class ArchiveService;

// Members larger than this are not searched for a text: unpacking gigabytes to look for a word
// would keep the search going for minutes. They are passed over without a word, as a file
// that does not hold the text.
inline constexpr qint64 kSearchMemberLimit = 64 * 1024 * 1024;

struct SearchRequest {
    QString StartFolder; // a folder path; "/" at its end or not
    QStringList Masks;   // name masks, any of which matches; empty: every name
    QString Text;        // files must contain it (as UTF-8 bytes, letter case as typed); empty: no test
    bool IntoArchives = false;
    // Reads the members for a text inside archives; without it only member names are searched.
    ArchiveService* Archives = nullptr;
    qint64 MemberLimit = kSearchMemberLimit; // larger members are not read for the text
    std::function<bool()> Cancelled;
    // Now and then: the folder being read and the number found so far.
    std::function<void(const QString& folder, int found)> Progress;
};

struct SearchHit {
    QString Path;      // full path: /home/ann/a.txt, or through an archive: /home/ann/x.zip/dir/a.txt
    QByteArray Native; // on-disk bytes of Path for files on disk; empty inside archives
    Myf Item;          // Name is the last component; size, times, attributes
};

struct SearchResult {
    std::vector<SearchHit> Hits;
    bool Cancelled = false;
    QString Error;   // a mask that does not compile, or a start folder that cannot be read
    int Folders = 0; // folders read
};

// Splits the mask field: masks separated by ";" (blanks around them dropped); "" gives none.
QStringList SplitSearchMasks(const QString& text);

SearchResult FindFiles(const SearchRequest& request);

// The on-screen form of a hit on a results side: the path below "/" ("home/ann/a.txt"), so
// that "/" + name is the full path again.
QString ResultRowName(const QString& fullPath);

// Whether folder, given as the target of a transfer (a drop, a paste), is in fact a side of
// search results ("/" of its rows' paths) and no side shows the real "/".
bool IsSearchResultsFolder(const PanelsState& panels, const QString& folder);

// The content of a results side, ready for PanelController::ShowContent: Path "/", one row per
// hit named by ResultRowName (so RowPath gives the hit's full path and the file commands find
// it), SearchResults set, no watch; in order.
LoadedPanel MakeResultsContent(const SearchResult& result, SortOrder order,
                               const QString& archiveFolderTypeName);

// Where the cursor goes when rows left a results side (a file operation removed their files):
// to the row it was on when that is still there, else to the nearest survivor after it, else
// the nearest before it; 1 when no row is left. before and after are in the side's order.
int CursorAfterDrop(const std::vector<Finfo>& before, int cursor, const std::vector<Finfo>& after);

} // namespace zev
