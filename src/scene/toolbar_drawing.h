#pragma once

#include "scene/nurbs_card.h"
#include "scene/scene_state.h"

#include <array>

namespace zev {

class BitmapFont;

// One of the five mesh buttons of the toolbar: where it stands (x offset from the toolbar's
// origin), what the hit test calls it, which ButtonAngles entry spins it, which mesh of the
// block it shows, and where its label and the label's box go (x of the label's raster position
// at y -7.2, box from boxLeft to boxRight at y -8 ... 6). angleStep is what a timed frame takes
// off its angle.
struct ToolbarButtonInfo {
    float offset;
    int hoverId;
    int angleIndex;
    unsigned mesh;
    const char* label;
    float labelX;
    float boxLeft, boxRight;
    float angleStep;
};
// back, up, forward, make, delete.
const std::array<ToolbarButtonInfo, 5>& ToolbarLayout();

// The toolbar, with the model-view matrix at the scene's top-left origin (the header bar's
// translation). On timed frames (state.AnimationTick) ToolbarX slides towards the side that is
// active and the spinning buttons turn back towards rest. A hovered button gets a blue label with
// a box around it and, when its spin has nearly run out, another two turns; the other labels are
// printed in a quieter colour so the buttons can be read at rest. meshBase is the block made by
// BuildToolbarMeshes (0: no meshes); font may be null (no labels).
void DrawToolbar(SceneState& state, unsigned meshBase, BitmapFont* font);

// The four move/copy cards: left move, left copy, right move, right copy. Each keeps its control
// net (the rest shape until it first waves), its cached display list (0: must be recorded) and the
// frames since that list was last recorded.
struct NurbsButtons {
    NurbsButtons();
    std::array<CardNet, 4> Nets{};
    std::array<unsigned, 4> Lists{};
    std::array<int, 4> Rebuild{};
};

// The move/copy cards, in the same translation as the toolbar: the left pair at (W * 0.15 - 30,
// -15), the right pair at (W * 0.3 - 30, -15), the copy card 17 units right of the move card.
// A card at rest replays its list; a spinning card is re-recorded every third frame with its net
// waved for the current angle, which loses 20 per timed frame. Nothing is drawn without a usable
// renderer, but hover and spin still advance.
void DrawNurbsButtons(SceneState& state, NurbsButtons& buttons, NurbsRenderer* nurbs, unsigned moveTexture,
                      unsigned copyTexture);
// Deletes the cards' lists (the context that made them must be current); they are recorded
// again on the next frame.
void ReleaseNurbsButtons(NurbsButtons& buttons);

} // namespace zev
