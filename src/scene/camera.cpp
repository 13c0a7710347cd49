/*
 * Sets up the fixed perspective of the 3-D scene, a pixel overlay projection on top of it, and the
 * eased toolbar slide. Drawing and picking share SceneFrustum, so both see the same view.
 */
#include "scene/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

namespace zev {

Frustum SceneFrustum(int w, int h) {
    // Example: w=1000 gives right = 300 - 155 = 145, and h=600 gives bottom = -180 + 12 = -168.
    return Frustum{-155.0, w * 0.3 - 155.0, -h * 0.3 + 12.0, 12.0, 240.0, 290.0};
}

GridLayout GridFor(int w, int h) {
    // Integer division: w=1000 gives 4, and h=600 gives 480/80 = 6.
    return GridLayout{w / 256 + 1, (h - 120) / 80};
}

void MultSceneProjection(int w, int h) {
    const Frustum f = SceneFrustum(w, h);
    glFrustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
    gluLookAt(0, 0, 250, 0, 0, 0, 0, 1, 0);
}

void ApplySceneProjection(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultSceneProjection(w, h);
    glMatrixMode(GL_MODELVIEW);
}

void PushScreenProjection() {
    GLint viewport[4];
    // Saving GL_TRANSFORM_BIT restores the caller's matrix mode, while the projection matrix stays
    // pushed until PopScreenProjection.
    glPushAttrib(GL_TRANSFORM_BIT);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(viewport[0], viewport[2], viewport[1], viewport[3]);
    glPopAttrib();
}

void PopScreenProjection() {
    glPushAttrib(GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

float StepToolbarX(float x, float target) {
    const float d = x - target;
    if (std::fabs(d) > 2.0f) {
        const float sign = d > 0 ? 1.0f : -1.0f;
        // Example: x=100 and target=17 give d=83, so x becomes about 93.7.
        return x - (sign * 1.4f + d / 17.0f);
    }
    return target;
}

float ToolbarTarget(int activeSide, int w) {
    return activeSide == 2 ? static_cast<float>(w * 0.15 + 17.0) : 17.0f;
}

} // namespace zev
