#pragma once

namespace zev {

// The visible rectangle on the near plane, in world units, for a client area of
// w x h pixels: 0.3 world units per pixel, origin at the top-left (-155, 12).
struct Frustum {
    double left, right, bottom, top, nearPlane, farPlane;
};
Frustum SceneFrustum(int w, int h);

// Tile grid of the panel area: a line holds LineWidth - 1 tiles, Lines lines fit.
struct GridLayout {
    int LineWidth;
    int Lines;
};
GridLayout GridFor(int w, int h);

// Loads the projection of the scene (frustum plus camera at (0, 0, 250)) and
// leaves the model-view matrix selected. Needs a current GL context.
void ApplySceneProjection(int w, int h);
// The scene's frustum and camera multiplied onto the current matrix (after a pick matrix).
void MultSceneProjection(int w, int h);

// Screen-overlay helpers: a 2-D projection in window pixels on top of the scene.
void PushScreenProjection();
void PopScreenProjection();

// Toolbar slide: one timed step of ToolbarX towards its target.
float StepToolbarX(float x, float target);
float ToolbarTarget(int activeSide, int w);

} // namespace zev
