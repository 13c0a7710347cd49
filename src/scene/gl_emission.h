#pragma once

// Self-lit colour of the front faces drawn next (levels in scene_state.h's emission namespace).

#include <GL/gl.h>

namespace zev {

inline void SetEmission(const float (&e)[4]) {
    glMaterialfv(GL_FRONT, GL_EMISSION, e);
}

} // namespace zev
