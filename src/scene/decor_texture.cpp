/*
 * Turns a picture into a 64 x 64 RGB texture. DecorTexturePixels crops and flips it into a byte
 * buffer, and LoadDecorTexture uploads that buffer into a new repeating texture, which needs a
 * current GL context.
 */
#include "scene/decor_texture.h"

#include <GL/gl.h>
#include <QImage>

namespace zev {

std::vector<uint8_t> DecorTexturePixels(const QImage& picture) {
    constexpr int n = DecorTextureSize;
    std::vector<uint8_t> out(n * n * 3, 0);
    // RGB888 has 3 bytes per pixel, matching the buffer's stride of n * 3. Columns and rows beyond
    // the picture stay zero, which is black.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const int rows = std::min(n, rgb.height());
    const int cols = std::min(n, rgb.width());
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = rgb.constScanLine(y);
        // Picture row 0 is written to the buffer's last row.
        uint8_t* dst = out.data() + (n - 1 - y) * n * 3;
        std::copy(src, src + cols * 3, dst);
    }
    return out;
}

unsigned LoadDecorTexture(const QString& fileName) {
    QImage picture(fileName);
    if (picture.isNull())
        return 0;
    const std::vector<uint8_t> pixels = DecorTexturePixels(picture);
    GLuint name = 0;
    glGenTextures(1, &name);
    // The same 0 is returned for an unreadable file and for a missing texture name.
    if (name == 0)
        return 0;
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glBindTexture(GL_TEXTURE_2D, name);
    // Buffer rows are packed without padding. The caller's alignment is restored after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, DecorTextureSize, DecorTextureSize, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    return name;
}

} // namespace zev
