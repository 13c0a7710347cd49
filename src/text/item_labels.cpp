/*
 * Frees an item label's GL display list and texture, skipping any name that is 0, and then zeroes
 * both names.
 */
#include "text/item_labels.h"

#include <GL/gl.h>

namespace zev {

void ResetItemLabel(ItemLabel& label) {
    if (label.list != 0)
        glDeleteLists(label.list, 1);
    if (label.texture != 0) {
        const GLuint texture = label.texture;
        glDeleteTextures(1, &texture);
    }
    label.list = 0;
    label.texture = 0;
}

} // namespace zev
