#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace zev {

class ThumbnailCache;

// What a tile shows for a picture file when thumbnails are on: the picture, at most 128
// pixels on its longer side, and a key naming the file as it is now (its canonical URI and
// modification time), under which the drawing side shares one texture.
struct TileFace {
    QImage Picture;
    QString Key;
};

// The file's fresh cached thumbnail, else one decoded now (reduced while decoding) and stored
// in the cache for the next time and for other programs. Empty when the file is no picture
// that can be read; a fail entry then keeps the next look from trying until the file changes.
// Reads files only: runs on a worker.
std::optional<TileFace> TileFacePicture(const QString& path, const QString& extension, const ThumbnailCache& cache);

} // namespace zev
