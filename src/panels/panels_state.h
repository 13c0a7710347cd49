#pragma once

#include "panels/drive_table.h"
#include "panels/panel_model.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <vector>

namespace zev {

// One selected item (the selection is shared by both sides).
struct Sinfo {
    unsigned Texture = 0;
    QString TypeName;
    QString Name;
    QString Dir;
    bool IsDirectory = false;
    QByteArray RawName{}; // the real bytes of a name that is not valid UTF-8 (see Myf)
    QString IconName{}; // theme icon of the item, for the strip's icon texture
    QString GenericIconName{};
    bool Removed = false; // an emptied slot until the list is packed
    QByteArray NativeName() const { return RawName.isEmpty() ? Name.toUtf8() : RawName; }
};

// Everything the two panels are: both sides, the drive cards, the spare set a
// load fills, the selection and the hover state the hit test writes. Owned by
// the main window; the drawing code reads it and writes only animation state.
struct PanelsState {
    std::array<FilePanel, 2> Sides; // index side - 1
    DriveTable Drives;
    PanelContent Spare;
    std::vector<Sinfo> Selection;
    // Icon textures of selection entries that were removed; the frame deletes them with the
    // GL context current (entries are removed on the GUI thread only).
    std::vector<unsigned> ReleasedTextures;

    // Hover state written by the hit test: HoverRow of the front side (1-based,
    // 0 none), per side the drive card and the path piece under the pointer.
    int HoverRow = 0;
    std::array<int, 2> HoverDrive{};
    std::array<int, 2> HoverPathPos{};
    // The selection strip: the first entry shown (0-based), the entry after the last one shown
    // (0: the strip reaches the end) and the 1-based entry under the pointer (0 none).
    int StripTarget = 0;
    int StripEnd = 0;
    int StripHover = 0;

    // Set while an archive routine rewrites an archive or writes copies back; the
    // change check leaves archive sides alone meanwhile (their watches keep their
    // events for a later tick). Workers set it with test-and-set.
    std::atomic<bool> ArchiveBusy{false};

    FilePanel& Side(int side) { return Sides[static_cast<size_t>(side - 1)]; }
    const FilePanel& Side(int side) const { return Sides[static_cast<size_t>(side - 1)]; }
};

} // namespace zev
