/*
 * Holds the shared panel-side helpers that need no GL: navigation history, the visible-row window,
 * number and free-space captions, header text and row paths. FitWindow computes a side's First/End
 * from its cursor, and VisibleRows turns that pair into the 0-based rows to draw.
 */
#include "panels/panel_model.h"

#include "platform/native_path.h"
#include "platform/volumes.h"

#include <QFile>

#include <cmath>
#include <numbers>

#include <dirent.h>

namespace zev {

const QString kDrivePath = QStringLiteral("Drive");
const QString kAllFilesMask = QStringLiteral("*.*");

Disk_info::Disk_info() {
    // Both card-point sets start from the same resting grid.
    RestShape(CardPoints[0]);
    RestShape(CardPoints[1]);
}

// The grid is 4 by 4 points: x runs -6, -3, 0, 3 with i, and y runs -0.5, 1, 2.5, 4 with j. z
// depends on i alone, so each column of the grid has one depth.
void Disk_info::RestShape(float points[4][4][3]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            points[i][j][0] = float(3 * (i - 2));
            points[i][j][1] = float(1.5 * (j - 2) + 2.5);
            points[i][j][2] = float(3 * std::sin(i * std::numbers::pi / 3) + 2.31);
        }
    }
}

void AppendHistory(QStringList& history, int& historyPos, const QString& location) {
    // historyPos is 1-based, so erasing from that index drops exactly the entries after the
    // current one. For example, with 5 entries at position 3, indices 3 and 4 go, the new location
    // becomes entry 4, and the position becomes 4.
    if (historyPos < history.size())
        history.erase(history.begin() + std::max(historyPos, 0), history.end());
    history.append(location);
    while (history.size() > kMaxHistory)
        history.removeFirst();
    historyPos = int(history.size());
}

void FitWindow(int n, int k, int& end, int& first, int p, int r, bool selectionNotEmpty) {
    int c = k - (selectionNotEmpty ? 1 : 0);
    if (c < 0)
        c = 0;
    // A line width below 2 still gives one item per line, so the divisions below never see zero.
    const int d = std::max(r - 1, 1);
    if (c * d >= n) {
        first = end = 0;
        return;
    }
    // Example: 100 rows, 5 lines, width 11 and no selection give c = 5 and d = 10. Cursor 37 gives
    // s = 31, so a fresh window gets First = 30 and End = 81.
    const int s = d * ((std::max(p, 1) - 1) / d) + 1;
    if ((first == 0 && end == 0) || first >= s) {
        first = s - 1;
        end = d * c + s;
        if (end > n)
            end = 0;
        return;
    }
    if (end == 0 || s < end) {
        end = first + d * c + 1;
        return;
    }
    end = s + d; // s + r - 1
    if (end > n)
        end = 0;
    first = s - (c - 1) * d - 1;
    if (first < 1)
        first = 0;
}

RowRange VisibleRows(int rowCount, int first, int end) {
    RowRange range;
    range.Begin = std::clamp(first, 0, rowCount);
    // End is 1-based just past the last row, so end - 1 is the 0-based exclusive bound. For
    // example, First 30 and End 81 draw rows [30, 80).
    range.End = (end == 0) ? rowCount : std::clamp(end - 1, range.Begin, rowCount);
    return range;
}

QString FormatKiB(quint64 value, const QLocale& locale) {
    if (value == 0)
        return QString();
    QLocale l = locale;
    // Clearing OmitGroupSeparator forces separators even in locales that omit them by default,
    // such as the C locale.
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l.toString(qulonglong(value));
}

QString FormatSizeText(qint64 bytes, const QLocale& locale) {
    if (bytes <= 0)
        return QString();
    return FormatKiB(quint64(bytes), locale) + QLatin1String(" b");
}

QString FormatFreeText(const QString& root, quint64 freeKiB, quint64 totalKiB, const QLocale& locale) {
    return root + QLatin1Char(' ') + FormatKiB(freeKiB, locale) + QLatin1String(" in ") +
           FormatKiB(totalKiB, locale) + QLatin1String(" k free");
}

void UpdateFreeText(FilePanel& side) {
    if (side.Path == kDrivePath)
        return;
    if (side.Path.startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive)) {
        side.FreeText.clear(); // this machine's disks say nothing about a server's
        return;
    }
    const QString root = VolumeRootOf(side.Path);
    const std::optional<DiskSpace> space = QueryDiskSpace(root);
    if (!space)
        return;
    // Both figures are truncated to whole KiB.
    side.FreeText = FormatFreeText(root, space->FreeBytes / 1024, space->TotalBytes / 1024);
}

bool DriveReady(const QString& root) {
    // Whether the directory can be opened is the whole readiness test; the handle is closed at
    // once.
    DIR* dir = ::opendir(NativePath(root).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

bool HeaderIsCaption(const FilePanel& side) {
    // Path is checked too: a side that navigates away from its results has its new Path before
    // the new content (and an empty caption) arrives.
    return !side.ResultsCaption.isEmpty() && side.Path == QLatin1String("/");
}

QString HeaderText(const FilePanel& side) {
    return HeaderIsCaption(side) ? side.ResultsCaption : side.Path;
}

QString RowPath(const FilePanel& side, int row) {
    // row is 1-based, while Names is indexed from 0.
    if (side.Path == kDrivePath || row < 1 || row > side.Names.size())
        return QString();
    return side.Path + side.Names.Item(row - 1).PathName();
}

QByteArray NativeRowPath(const FilePanel& side, int row) {
    return NativePath(RowPath(side, row));
}

} // namespace zev
