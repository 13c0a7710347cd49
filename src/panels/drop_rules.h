#pragma once

#include "panels/panel_model.h"

#include <QString>

namespace zev {

// What a drop onto the panels does, decided without a window: the effect from the keys held and
// what the source allows, the bands where nothing may be dropped, and the target folder.

enum class DropEffect { None, Copy, Move };

// Ctrl held: copy when allowed. Shift held (without Ctrl): move when allowed. When that gives
// nothing: move when the source allows it, else copy when it allows that, else none.
DropEffect DropEffectFor(bool ctrl, bool shift, bool allowCopy, bool allowMove);

// Height of the band at the top of the panel area (header and toolbar) that takes no drops, and
// of the selection strip at the bottom while the selection is not empty.
constexpr int kDropTopBand = 50;
constexpr int kDropStripBand = 117;

// True when y (from the top of the panel area of height panelHeight) lies in a band that takes
// no drops.
bool InNoDropBand(int y, int panelHeight, bool selectionNotEmpty);
// The side under x: 1 left of the middle of the panel area of width panelWidth, else 2.
int DropSideAt(int x, int panelWidth);

// Where a drop onto side lands: row is the 1-based row under the point (0: none).
struct DropTarget {
    bool Accepted = false;
    QString Folder;    // the folder (ends in "/"), or an archive folder of an archive side
    bool Archive = false; // Folder runs through an archive: the files are added to it
};
// Refused on the drive list and on a file row; a folder row takes the files into itself, empty
// space into the side's folder.
DropTarget DropTargetFor(const FilePanel& side, int row);

} // namespace zev
