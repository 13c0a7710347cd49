/*
 * Keeps the shared selection list (PanelsState::Selection) in step with the rows of both sides:
 * entries are added from a side's row and matched later by their Dir and Name. An entry is never
 * erased where it stands: RemoveEntry blanks it and flags it Removed, so loops over the list keep
 * valid indices, and PackSelection then drops the flagged slots. Each command ends with
 * MarkBothSides, which sets the rows' Selected flags from the list, so those flags hold only until
 * the next change.
 */
#include "panels/selection.h"

#include <algorithm>

namespace zev {

// Appends without looking for an existing entry for the row: the commands below decide first,
// through Selected or RemoveMatching, whether the row is already selected.
void SelectRow(PanelsState& panels, int side, int row) {
    FilePanel& panel = panels.Side(side);
    if (row < 0 || row >= int(panel.Rows.size()))
        return;
    const Finfo& r = panel.Rows[size_t(row)];
    Sinfo entry;
    entry.Name = r.Name;
    entry.Dir = panel.Path;
    entry.IsDirectory = r.IsDirectory != 0;
    entry.TypeName = r.TypeName;
    // Inside an archive a folder shows the stock folder icon; a member's icon follows its name.
    entry.IconName = panel.ArchiveMode != 0 && r.IsDirectory ? QStringLiteral("folder") : r.IconName;
    entry.GenericIconName = r.GenericIconName;
    // RawName is taken only when Names reaches this row; otherwise it stays empty.
    if (row < panel.Names.size())
        entry.RawName = panel.Names.Item(row).RawName;
    panels.Selection.push_back(std::move(entry));
}

void RemoveEntry(PanelsState& panels, size_t index) {
    if (index >= panels.Selection.size())
        return;
    Sinfo& e = panels.Selection[index];
    // A texture of 0 means the drawing code has made none, so nothing is handed back.
    if (e.Texture != 0)
        panels.ReleasedTextures.push_back(e.Texture);
    e = Sinfo{};
    e.Removed = true;
}

void PackSelection(PanelsState& panels) {
    std::erase_if(panels.Selection, [](const Sinfo& e) { return e.Removed; });
}

void MarkBothSides(PanelsState& panels) {
    for (FilePanel& side : panels.Sides)
        MarkSelectedRows(side, panels.Selection);
}

// Removes every entry of dir/name; true when there was one.
static bool RemoveMatching(PanelsState& panels, const QString& dir, const QString& name) {
    bool any = false;
    for (size_t i = 0; i < panels.Selection.size(); ++i) {
        const Sinfo& e = panels.Selection[i];
        if (!e.Removed && e.Dir == dir && e.Name == name) {
            RemoveEntry(panels, i);
            any = true;
        }
    }
    return any;
}

void ToggleRow(PanelsState& panels, int side, int row) {
    FilePanel& panel = panels.Side(side);
    if (panel.Path == kDrivePath || row < 0 || row >= int(panel.Rows.size()))
        return;
    // Every entry for this Dir and Name goes: with two entries for the row, both are blanked and
    // the row ends unselected.
    if (RemoveMatching(panels, panel.Path, panel.Rows[size_t(row)].Name))
        PackSelection(panels);
    else
        SelectRow(panels, side, row);
    MarkBothSides(panels);
}

void SelectAllRows(PanelsState& panels, int side) {
    FilePanel& panel = panels.Side(side);
    if (panel.Path == kDrivePath)
        return;
    panels.Selection.reserve(panels.Selection.size() + panel.Rows.size());
    for (int i = 0; i < int(panel.Rows.size()); ++i)
        if (panel.Rows[size_t(i)].Selected != 1)
            SelectRow(panels, side, i);
    MarkBothSides(panels);
}

void InvertSelection(PanelsState& panels, int side) {
    FilePanel& panel = panels.Side(side);
    if (panel.Path == kDrivePath)
        return;
    // The Selected flags come from the last MarkBothSides, so they still show the state from
    // before this loop. The entries blanked here are dropped only after it.
    for (int i = 0; i < int(panel.Rows.size()); ++i) {
        if (panel.Rows[size_t(i)].Selected == 1)
            RemoveMatching(panels, panel.Path, panel.Rows[size_t(i)].Name);
        else
            SelectRow(panels, side, i);
    }
    PackSelection(panels);
    MarkBothSides(panels);
}

void SelectGroup(PanelsState& panels, int side, const FileMask& mask) {
    FilePanel& panel = panels.Side(side);
    if (panel.Path == kDrivePath)
        return;
    for (int i = 0; i < int(panel.Rows.size()); ++i) {
        const Finfo& r = panel.Rows[size_t(i)];
        if (r.Selected == 0 && mask.Matches(r.Name))
            SelectRow(panels, side, i);
    }
    MarkBothSides(panels);
}

void UnselectGroup(PanelsState& panels, int side, const FileMask& mask) {
    const QString& path = panels.Side(side).Path;
    for (size_t i = 0; i < panels.Selection.size(); ++i) {
        const Sinfo& e = panels.Selection[i];
        if (!e.Removed && e.Dir == path && mask.Matches(e.Name))
            RemoveEntry(panels, i);
    }
    PackSelection(panels);
    MarkBothSides(panels);
}

void UnselectAll(PanelsState& panels, int side) {
    if (panels.Selection.empty())
        return;
    const QString& path = panels.Side(side).Path;
    for (size_t i = 0; i < panels.Selection.size(); ++i)
        if (panels.Selection[i].Dir == path)
            RemoveEntry(panels, i);
    PackSelection(panels);
    MarkBothSides(panels);
}

void UnselectAllSelection(PanelsState& panels) {
    if (panels.Selection.empty())
        return;
    // The entries are blanked before clear() so that their textures still reach ReleasedTextures.
    for (size_t i = 0; i < panels.Selection.size(); ++i)
        RemoveEntry(panels, i);
    panels.Selection.clear();
    MarkBothSides(panels);
}

} // namespace zev
