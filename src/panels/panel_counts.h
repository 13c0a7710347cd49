#pragma once

// What the status bar says about a side as a whole: how many folders and files it shows and
// their size, and how much of it is selected.

#include <QLocale>
#include <QString>

namespace zev {

struct FilePanel;

struct PanelCounts {
    int Folders = 0;
    int Files = 0;
    qint64 Bytes = 0; // the files' sizes (folders count as nothing: their content is not read)
    int SelectedFolders = 0;
    int SelectedFiles = 0;
    qint64 SelectedBytes = 0;

    int Selected() const { return SelectedFolders + SelectedFiles; }
    int Shown() const { return Folders + Files; }
    bool operator==(const PanelCounts&) const = default;
};

// Counts the rows of side (the drive list counts nothing). A row counts as selected by its
// Selected flag, as MarkSelectedRows left it.
PanelCounts CountPanel(const FilePanel& side);

// A byte count as people read it: "0 B", "999 B", "1.5 KiB", "12.3 MiB", "4.0 GiB".
QString FormatByteCount(qint64 bytes, const QLocale& locale = QLocale());

// The status text: shownText with %1 folders, %2 files, %3 size; or, with a selection,
// selectedText with %1 selected, %2 shown, %3 selected size.
QString CountsText(const PanelCounts& counts, const QString& shownText, const QString& selectedText,
                   const QLocale& locale = QLocale());

} // namespace zev
