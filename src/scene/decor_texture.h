#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class QImage;

namespace zev {

// Decorative textures are 64 x 64 and repeat, so one small picture tiles any width.
inline constexpr int DecorTextureSize = 64;

// The RGB bytes uploaded for a decorative picture: cropped to 64 x 64 (missing
// pixels black), rows reversed so that picture row y becomes texture row 63 - y.
std::vector<uint8_t> DecorTexturePixels(const QImage& picture);

// Loads a BMP (or any picture Qt reads) into a new repeating, linearly filtered
// texture. Returns 0 when the file cannot be read or no texture name is free.
unsigned LoadDecorTexture(const QString& fileName);

} // namespace zev
