#pragma once

// When the scene needs a frame. A settled scene draws nothing: every frame is either asked
// for (SceneState::RequestFrame, by input, loads and animations not at rest) or follows a
// change of the model that the fingerprint below sees.

#include "scene/scene_state.h"

#include <QtGlobal>

#include <array>

namespace zev {

struct PanelsState;

// A digest of everything the frame shows that changes without the scene's own animation:
// size, sides, paths, cursors and windows of rows, the row lists themselves, turns, hover,
// selection and strip, settings the frame reads. Equal digests mean the last frame still shows
// the model (apart from what callers announce with RequestFrame). panels may be null.
quint64 SceneFingerprint(const SceneState& state, const PanelsState* panels);

// The same digest in parts: what each side alone shows (its path, cursor, window of rows, rows,
// turn, header) and everything else. A change within one side's part leaves the rest of the
// window as the last frame showed it.
struct SceneFingerprintParts {
    quint64 common = 0;
    std::array<quint64, 2> sides{};
    bool operator==(const SceneFingerprintParts&) const = default;
};
SceneFingerprintParts SceneFingerprintsOf(const SceneState& state, const PanelsState* panels);

// After a frame has been drawn: asks for the next one while anything the frame animates has
// not come to rest (the toolbar slide, panel turns, drive-card spins, the fire while the window
// is active; rows in flight ask from the drawing of the rows). When only button spins and the
// row pulses that follow them move, it sets PulseFrameRequested instead.
void RequestFramesWhileAnimating(SceneState& state, const PanelsState* panels);

} // namespace zev
