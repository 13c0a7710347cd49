#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace zev {

// Ids of the 3D controls the hit test reports in HoveredButton.
enum HoverButtonId : int {
    kHoverNone = 0,
    kHoverLeftMove = 1,
    kHoverLeftCopy = 2,
    kHoverBack = 3,
    kHoverUp = 4,
    kHoverForward = 5,
    kHoverDelete = 6,
    kHoverMake = 7,
    kHoverRightMove = 8,
    kHoverRightCopy = 9,
};

// Index into ButtonAngles for each 3D button.
enum ButtonAngleIndex : int {
    kAngleLeftMove = 0,
    kAngleLeftCopy = 1,
    kAngleBack = 2,
    kAngleUp = 3,
    kAngleForward = 4,
    kAngleDelete = 5,
    kAngleMake = 6,
    kAngleRightMove = 7,
    kAngleRightCopy = 8,
};

// Scene values shared by the drawing code. One instance, owned by the main window.
struct SceneState {
    std::array<float, 9> ButtonAngles{};
    int HoveredButton = kHoverNone;
    int ActiveSide = 1;
    int FrontSide = 1;
    float ToolbarX = 17.0f;

    int FrameCounter = 0;
    qint64 LastFrameTime = 0;
    int FrameInterval = 25;

    bool GlReady = false;
    bool RenderingEnabled = false;
    bool RenderPaused = false;
    bool AnimationTick = false;
    bool InputBlocked = true;
    bool MoveThrottle = false;

    // Frames are drawn only when something on them moves or changes. The frame clock runs only
    // while frames are due: a tick draws when a frame was asked for, or when the scene watcher
    // sees the model differ from what the last frame showed (paths, cursors, windows of rows,
    // hover, selection size, turns, size); a tick that finds nothing to draw stops the clock,
    // and the scene looks again each time the GUI thread is about to wait for events. Two ways
    // to ask:
    //  - after changing something the scene shows that the watcher cannot see (a texture
    //    replaced, flags of rows, a picture of a card), call RequestFrame() once;
    //  - a drawing routine whose animation has not come to rest (a slide, an unfolding card,
    //    a spin) calls RequestFrame() on every frame it draws until it is at rest: the next
    //    tick then draws a timed frame again, and the animation runs at the clock's rate.
    // GUI thread only (drawing and event handlers).
    bool FrameRequested = true;
    void RequestFrame() {
        FrameRequested = true;
        if (onFrameRequested)
            onFrameRequested();
    }
    // Set by the scene: starts its frame clock, which stops whenever the scene is at rest.
    std::function<void()> onFrameRequested;
    // Set by the scene itself when the only things in motion are the button spins and the row
    // pulses that go with them: such a frame may be drawn and presented in part.
    bool PulseFrameRequested = false;
    // Set by the scene itself when the only things in motion are the rows of one side (1 or 2;
    // paging, scrolling): such a frame may be drawn and presented over that side alone.
    int SideFrameRequested = 0;
    // While a frame is drawn only in part: the lowest window row (GL coordinates, from the
    // bottom) of the part drawn; rows lying wholly below it are not sent to the GL. -1: whole.
    int PartBottom = -1;
    // The same across: while a frame is drawn over one side's column only, its left and right
    // window columns; rows lying wholly beside it are not sent. -1: whole.
    int PartLeft = -1;
    int PartRight = -1;
    // Whether a row whose tile (and glow, pop and label) reaches from x - 60 to x + 140 lies
    // wholly outside the part being drawn.
    bool OutsidePart(int x, int y, int above) const {
        return (PartBottom >= 0 && y + above < PartBottom) ||
               (PartRight >= 0 && (x - 60 > PartRight || x + 140 < PartLeft));
    }
    // False while the window is inactive: continuous effects (the fire) rest; the main window
    // clears the hover state, so spins wind down and the scene rests after them.
    bool WindowActive = true;

    // Settings the frame reads.
    bool Fire = false;
    bool ShowFastIcons = true;

    // Grid layout of the panel area, recomputed on resize.
    int LineWidth = 1;
    int Lines = 0;

    // Width of the client area in pixels; the scene's world size follows from it.
    int Width = 0;
    int Height = 0;

    // Caption of the selection strip (language entry 3); its width shapes the front frame.
    QString StripCaption;
    // The toolbar's labels in the order of its buttons (back, up, forward, make, delete) and the
    // words on the move and copy cards, from the language file; empty: the English words.
    std::array<QString, 5> ToolbarLabels;
    QString MoveWord;
    QString CopyWord;
};

// World units per pixel of text measured with the main window font.
inline constexpr double TextScale = 0.325;

// Emission levels (front faces) used as self-lit colours.
namespace emission {
inline constexpr float None[4] = {0, 0, 0, 1};
inline constexpr float Full[4] = {1, 1, 1, 1};
inline constexpr float Backdrop[4] = {0.986321f, 0.986321f, 0.986321f, 1};
inline constexpr float StripIcons[4] = {0.4092f, 0.40912f, 0.40912f, 1};
inline constexpr float StripBackdrop[4] = {0.863209f, 0.863209f, 0.863209f, 1};
inline constexpr float Gauge[4] = {0.342151f, 0.241091f, 0.241091f, 1};
} // namespace emission

} // namespace zev
