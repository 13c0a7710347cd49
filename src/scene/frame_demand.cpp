/*
 * Reduces the scene and panel state to 64-bit digests, so callers can compare them with the last
 * frame's to see whether the model changed, and decides after each frame whether animation needs
 * another one. Digest folds the raw bytes of each value in the order they are fed. AddCommon feeds
 * the scene-wide fields and, when panels exist, hover, selection, strip and drive count. AddSide
 * feeds one side's fields. SceneFingerprint runs all of them through one digest, so its value
 * cannot be compared with the parts from SceneFingerprintsOf.
 */
#include "scene/frame_demand.h"

#include "panels/panels_state.h"
#include "scene/camera.h"

#include <QHash>

namespace zev {

namespace {

// FNV-1a over the values fed in; order matters, collisions only cost a missed frame for a
// change nobody announced, which the next change repairs.
class Digest {
public:
    template <typename T>
    void Add(const T& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            hash_ ^= bytes[i];
            hash_ *= 0x100000001b3ull;
        }
    }
    // A string is folded as its 64-bit qHash rather than its characters, so two strings with equal
    // qHash add the same bytes.
    void Add(const QString& text) { Add(quint64(qHash(text))); }
    quint64 Value() const { return hash_; }

private:
    quint64 hash_ = 0xcbf29ce484222325ull;
};

} // namespace

namespace {

void AddCommon(Digest& d, const SceneState& state, const PanelsState* panels) {
    d.Add(state.Width);
    d.Add(state.Height);
    d.Add(state.HoveredButton);
    d.Add(state.ActiveSide);
    d.Add(state.FrontSide);
    d.Add(state.Fire);
    d.Add(state.ShowFastIcons);
    d.Add(state.WindowActive);
    d.Add(state.LineWidth);
    d.Add(state.Lines);
    d.Add(state.StripCaption);
    if (panels == nullptr)
        return;
    d.Add(panels->HoverRow);
    d.Add(panels->HoverDrive);
    d.Add(panels->HoverPathPos);
    d.Add(panels->Selection.size());
    d.Add(panels->StripTarget);
    d.Add(panels->StripEnd);
    d.Add(panels->StripHover);
    d.Add(panels->Drives.size());
}

void AddSide(Digest& d, const FilePanel& side) {
    d.Add(side.Path);
    d.Add(side.Cursor);
    d.Add(side.First);
    d.Add(side.End);
    d.Add(side.TurnAngle);
    // The address of the row buffer, so a row list replaced by a new buffer counts as a change
    // even when its size and the other fields match.
    d.Add(static_cast<const void*>(side.Rows.data()));
    d.Add(side.Rows.size());
    d.Add(side.TypeTextures.size());
    d.Add(side.HeaderList);
}

} // namespace

quint64 SceneFingerprint(const SceneState& state, const PanelsState* panels) {
    Digest d;
    AddCommon(d, state, panels);
    if (panels != nullptr)
        for (const FilePanel& side : panels->Sides)
            AddSide(d, side);
    return d.Value();
}

SceneFingerprintParts SceneFingerprintsOf(const SceneState& state, const PanelsState* panels) {
    SceneFingerprintParts parts;
    Digest common;
    AddCommon(common, state, panels);
    parts.common = common.Value();
    if (panels != nullptr)
        for (std::size_t i = 0; i < 2; ++i) {
            Digest d;
            AddSide(d, panels->Sides[i]);
            parts.sides[i] = d.Value();
        }
    return parts;
}

void RequestFramesWhileAnimating(SceneState& state, const PanelsState* panels) {
    // Cleared first so the flag reports only this call. Every check that asks for a full frame
    // returns before the button angles are looked at, so PulseFrameRequested is set only when
    // nothing else moves.
    state.PulseFrameRequested = false;
    if (state.ToolbarX != ToolbarTarget(state.ActiveSide, state.Width) || (state.Fire && state.WindowActive)) {
        state.RequestFrame();
        return;
    }
    if (panels != nullptr) {
        for (const FilePanel& side : panels->Sides)
            if (side.TurnAngle != 0) {
                state.RequestFrame();
                return;
            }
        for (int i = 0; i < panels->Drives.size(); ++i) {
            const Disk_info& info = panels->Drives.Info(i);
            if (info.Spin[0] > 0 || info.Spin[1] > 0) {
                state.RequestFrame();
                return;
            }
        }
    }
    for (const float angle : state.ButtonAngles)
        if (angle != 0) {
            state.PulseFrameRequested = true;
            return;
        }
}

} // namespace zev
