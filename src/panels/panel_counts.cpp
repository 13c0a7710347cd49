/*
 * Counts the folders, files and file bytes a side shows, the selected ones apart, and turns them
 * into status text, CountsText filling its placeholders with CountPanel's numbers and
 * FormatByteCount's size.
 */
#include "panels/panel_counts.h"

#include "panels/panel_model.h"

namespace zev {

PanelCounts CountPanel(const FilePanel& side) {
    PanelCounts c;
    if (side.Path == kDrivePath)
        return c;
    // Only indexes present in both Rows and Names are counted, so when their lengths differ the
    // extra rows of the longer one are left out.
    const int n = std::min(int(side.Rows.size()), side.Names.size());
    for (int i = 0; i < n; ++i) {
        const Finfo& row = side.Rows[size_t(i)];
        const qint64 size = row.IsDirectory ? 0 : side.Names.Item(i).Size;
        if (row.IsDirectory)
            ++c.Folders;
        else
            ++c.Files;
        c.Bytes += size;
        if (row.Selected) {
            if (row.IsDirectory)
                ++c.SelectedFolders;
            else
                ++c.SelectedFiles;
            c.SelectedBytes += size;
        }
    }
    return c;
}

QString FormatByteCount(qint64 bytes, const QLocale& locale) {
    if (bytes < 1024)
        return locale.toString(bytes) + QStringLiteral(" B");
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Divides until below 1024 or at PiB, the last unit: 1536 bytes gives 1.5 and unit 0, so "1.5
    // KiB"; larger counts stay in PiB.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return locale.toString(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString CountsText(const PanelCounts& counts, const QString& shownText, const QString& selectedText,
                   const QLocale& locale) {
    // One selected row is enough for the selection text; otherwise the whole side is described.
    if (counts.Selected() > 0)
        return QString(selectedText)
            .replace(QLatin1String("%1"), locale.toString(counts.Selected()))
            .replace(QLatin1String("%2"), locale.toString(counts.Shown()))
            .replace(QLatin1String("%3"), FormatByteCount(counts.SelectedBytes, locale));
    return QString(shownText)
        .replace(QLatin1String("%1"), locale.toString(counts.Folders))
        .replace(QLatin1String("%2"), locale.toString(counts.Files))
        .replace(QLatin1String("%3"), FormatByteCount(counts.Bytes, locale));
}

} // namespace zev
