#pragma once

#include <QByteArray>
#include <QImage>

namespace zev {

// Decodes a ZSoft PCX picture: 1-bit monochrome, 1-bit x 4-plane and 4-bit EGA, 8-bit
// palette (256 colours or grey) and 24-bit three-plane pictures, RLE or raw. Pictures
// whose header, size or data do not hold together give a null image; the decoder never
// reads past the buffer, and refuses sizes beyond maxPixels before it allocates.
QImage DecodePcx(const QByteArray& data, qint64 maxPixels = 64LL * 1024 * 1024);

} // namespace zev
