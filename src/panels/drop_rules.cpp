/*
 * Decides a drop without a window: the effect comes from the modifier keys and what the source
 * allows, the refused bands and the side come from a point, and the target folder comes from a
 * panel row.
 */
#include "panels/drop_rules.h"

namespace zev {

DropEffect DropEffectFor(bool ctrl, bool shift, bool allowCopy, bool allowMove) {
    DropEffect effect = DropEffect::None;
    if (ctrl)
        effect = allowCopy ? DropEffect::Copy : DropEffect::None;
    else if (shift)
        effect = allowMove ? DropEffect::Move : DropEffect::None;
    // Reached when no key is held, or when the key's effect is not allowed: Ctrl with copy refused
    // but move allowed gives Move.
    if (effect == DropEffect::None) {
        if (allowMove)
            effect = DropEffect::Move;
        else if (allowCopy)
            effect = DropEffect::Copy;
    }
    return effect;
}

bool InNoDropBand(int y, int panelHeight, bool selectionNotEmpty) {
    if (y < kDropTopBand)
        return true;
    // The bottom strip counts only while something is selected: at a height of 600 it covers y
    // from 483 on.
    return selectionNotEmpty && y >= panelHeight - kDropStripBand;
}

int DropSideAt(int x, int panelWidth) { return x < panelWidth / 2 ? 1 : 2; }

DropTarget DropTargetFor(const FilePanel& side, int row) {
    DropTarget t;
    if (side.Path == kDrivePath)
        return t;
    t.Archive = side.ArchiveMode != 0;
    // Row 0, or any row past the last, is empty space. Otherwise rows are 1-based, so the row is
    // read as Rows[row - 1].
    if (row <= 0 || row > int(side.Rows.size())) {
        t.Folder = side.Path;
        t.Accepted = true;
        return t;
    }
    const Finfo& r = side.Rows[size_t(row - 1)];
    if (!r.IsDirectory)
        return t;
    t.Folder = RowPath(side, row) + QLatin1Char('/');
    t.Accepted = true;
    return t;
}

} // namespace zev
