#pragma once

// The selection strip along the bottom of the scene: every selected item as a small icon with
// its name, two per column, sliding sideways when the strip scrolls.

#include <QFont>
#include <QString>

namespace zev {

struct PanelsState;
struct SceneState;
class BitmapFont;

// The strip's slide state; StripTarget, StripEnd and StripHover live in PanelsState, where
// the hit test writes them.
struct SelectionStripState {
    int StripShown = 0;     // the target value already accounted for by the slide
    int StripFirst = 0;     // first entry actually drawn
    float StripSlide = 0;   // remaining slide distance (world units)
    float StripOffset = 0;  // slide distance accumulated since the last settle
};

// Draws the strip (model-view at the identity); only while the selection is not empty. Makes
// the entries' icon textures on first use. mainFont measures the names as the picking pass does.
// True while the strip has not come to rest (a slide under way, or a target moved while this
// frame was drawn, as the scroll back into free room does): the caller asks for another frame,
// since the slide only advances on timed frames and nothing else may ask for them.
bool DrawSelectionStrip(PanelsState& panels, const SceneState& scene, SelectionStripState& strip,
                        BitmapFont& font, const QFont& mainFont);
// Deletes the textures of removed entries (context current).
void DeleteReleasedStripTextures(PanelsState& panels);
// Deletes every entry's texture (context going away); they are made again on the next frame.
void ReleaseStripTextures(PanelsState& panels);

} // namespace zev
