#include "viewing/pcx.h"

#include <array>
#include <vector>

namespace zev {

namespace {

inline int Word(const uchar* p) {
    return p[0] | (p[1] << 8);
}

// The standard EGA colours, for 16-colour pictures whose header palette is all black.
constexpr std::array<QRgb, 16> kEgaPalette = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

} // namespace

QImage DecodePcx(const QByteArray& data, qint64 maxPixels) {
    constexpr int kHeader = 128;
    if (data.size() < kHeader)
        return {};
    const auto* h = reinterpret_cast<const uchar*>(data.constData());
    if (h[0] != 0x0A || h[2] > 1)
        return {};
    const int bits = h[3];
    const int xmin = Word(h + 4), ymin = Word(h + 6), xmax = Word(h + 8), ymax = Word(h + 10);
    const int planes = h[65];
    const int bytesPerLine = Word(h + 66);
    if (xmax < xmin || ymax < ymin)
        return {};
    const int width = xmax - xmin + 1;
    const int height = ymax - ymin + 1;
    if (qint64(width) * height > maxPixels)
        return {};
    const bool mono = bits == 1 && planes == 1;
    const bool ega = (bits == 1 && planes == 4) || (bits == 4 && planes == 1);
    const bool indexed = bits == 8 && planes == 1;
    const bool rgb = bits == 8 && (planes == 3 || planes == 4);
    if (!mono && !ega && !indexed && !rgb)
        return {};
    // Each plane's line must hold the picture's width.
    if (bytesPerLine <= 0 || qint64(bytesPerLine) * 8 < qint64(width) * bits)
        return {};

    const qint64 lineBytes = qint64(bytesPerLine) * planes;
    const auto* src = h + kHeader;
    const auto* end = reinterpret_cast<const uchar*>(data.constData()) + data.size();
    // A 256-colour palette sits in the last 769 bytes, after a 0x0C marker; the pixel data
    // must not run into it.
    const uchar* dataEnd = end;
    const uchar* palette256 = nullptr;
    if (indexed && data.size() >= kHeader + 769 && end[-769] == 0x0C) {
        palette256 = end - 768;
        dataEnd = end - 769;
    }

    bool blackPalette = true;
    for (int i = 16; i < 64; ++i)
        if (h[i] != 0)
            blackPalette = false;

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    std::vector<uchar> line(static_cast<size_t>(lineBytes));
    const bool rle = h[2] == 1;
    for (int y = 0; y < height; ++y) {
        // Runs may cross line ends in files written by some programs; the line simply ends
        // when it is full and the rest of the run is dropped.
        qint64 n = 0;
        while (n < lineBytes) {
            if (src >= dataEnd) {
                // A truncated picture keeps what was read; the rest stays black.
                std::fill(line.begin() + n, line.end(), 0);
                n = lineBytes;
                break;
            }
            uchar b = *src++;
            int count = 1;
            if (rle && (b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (src >= dataEnd)
                    break;
                b = *src++;
            }
            while (count-- > 0 && n < lineBytes)
                line[static_cast<size_t>(n++)] = b;
        }
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (mono) {
                const bool on = line[size_t(x >> 3)] & (0x80 >> (x & 7));
                out[x] = on ? 0xFFFFFFFF : 0xFF000000;
            } else if (ega) {
                int index = 0;
                if (bits == 1) {
                    for (int p = 0; p < 4; ++p)
                        if (line[size_t(p * bytesPerLine + (x >> 3))] & (0x80 >> (x & 7)))
                            index |= 1 << p;
                } else {
                    const uchar v = line[size_t(x >> 1)];
                    index = (x & 1) ? (v & 0x0F) : (v >> 4);
                }
                const uchar* c = h + 16 + 3 * index;
                out[x] = blackPalette ? kEgaPalette[size_t(index)] : qRgb(c[0], c[1], c[2]);
            } else if (indexed) {
                const uchar v = line[size_t(x)];
                out[x] = palette256 ? qRgb(palette256[3 * v], palette256[3 * v + 1], palette256[3 * v + 2])
                                    : qRgb(v, v, v);
            } else {
                out[x] =
                    qRgb(line[size_t(x)], line[size_t(bytesPerLine + x)], line[size_t(2 * bytesPerLine + x)]);
            }
        }
    }
    return image;
}

} // namespace zev
