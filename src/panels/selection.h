#pragma once

// The selection commands: marking rows by hand and by mask. Model only: icon textures of the
// entries are made by the drawing code and handed back through ReleasedTextures when entries go.

#include "panels/file_mask.h"
#include "panels/panels_state.h"

namespace zev {

// Appends an entry for row (0-based) of side. The caller runs MarkSelectedRows.
void SelectRow(PanelsState& panels, int side, int row);
// Empties entry index (its texture goes to ReleasedTextures); PackSelection drops the slot.
void RemoveEntry(PanelsState& panels, size_t index);
void PackSelection(PanelsState& panels);
// MarkSelectedRows for both sides.
void MarkBothSides(PanelsState& panels);

// Insert and Ctrl+click: removes the entries of row (0-based) of side, or selects it when it
// has none; then marks the rows. Nothing on the drive list.
void ToggleRow(PanelsState& panels, int side, int row);

// The commands of the Mark menu (on side, the active side). Each marks the rows at its end.
void SelectAllRows(PanelsState& panels, int side);
void InvertSelection(PanelsState& panels, int side);
void SelectGroup(PanelsState& panels, int side, const FileMask& mask);
void UnselectGroup(PanelsState& panels, int side, const FileMask& mask);
void UnselectAll(PanelsState& panels, int side);
// Empties the whole selection (the caller holds SceneLock).
void UnselectAllSelection(PanelsState& panels);

} // namespace zev
