#pragma once

#include <GL/gl.h>

namespace zev {

// Display lists and textures are plain names that are 0 when they must be
// (re)built. These helpers delete and zero them in one step.
inline void ReleaseList(GLuint& list, GLsizei range = 1) {
    if (list != 0) {
        glDeleteLists(list, range);
        list = 0;
    }
}

inline void ReleaseTexture(GLuint& texture) {
    if (texture != 0) {
        glDeleteTextures(1, &texture);
        texture = 0;
    }
}

} // namespace zev
