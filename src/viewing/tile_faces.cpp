/*
 * Builds a picture file's tile face by asking the thumbnail cache first for a fresh normal-size
 * entry, then for a fresh failure mark. Only when neither exists does it decode the file itself,
 * shrunk while decoding to the normal thumbnail edge. A successful decode is written to the cache
 * before the face is returned. A failed decode, or one that yields a null image, is recorded as a
 * failure for that source.
 */
#include "viewing/tile_faces.h"

#include "platform/native_path.h"
#include "platform/thumbnail_cache.h"
#include "viewing/load_graphic.h"
#include "viewing/quick_info_card.h"

namespace zev {

std::optional<TileFace> TileFacePicture(const QString& path, const QString& extension, const ThumbnailCache& cache) {
    const std::optional<ThumbnailSource> source = ThumbnailSourceOf(NativePath(path));
    if (!source)
        return std::nullopt;
    TileFace face;
    // The key joins the URI and the modification time, so a file that changes gets a new key and
    // never reuses an old texture.
    face.Key = QString::fromLatin1(source->Uri) + QLatin1Char(' ') + QString::number(source->MTime);
    if (std::optional<Thumbnail> cached = cache.ReadFresh(*source, ThumbnailFlavor::Normal)) {
        face.Picture = std::move(cached->Image);
        return face;
    }
    if (cache.HasFreshFailure(*source))
        return std::nullopt;
    const int edge = ThumbnailEdge(ThumbnailFlavor::Normal);
    GraphicOptions options;
    options.maxDecodeBytes = kPreviewDecodeBytes;
    options.reduce = [edge](QSize full) {
        GraphicReduction r;
        if (full.width() > edge || full.height() > edge)
            r.scaledSize = full.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        return r;
    };
    QImage picture;
    GraphicInfo info;
    if (!LoadGraphic(picture, path, extension, QString(), options, &info) || picture.isNull()) {
        cache.WriteFailure(*source);
        return std::nullopt;
    }
    cache.Write(*source, ThumbnailFlavor::Normal, picture, info.fullSize);
    // The cache gets the image as decoded; this scales it again only when the decode left it
    // larger than the edge on either side.
    if (picture.width() > edge || picture.height() > edge)
        picture = picture.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    face.Picture = std::move(picture);
    return face;
}

} // namespace zev
