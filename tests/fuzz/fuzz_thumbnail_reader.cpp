// Cached thumbnails are written by any program of the desktop: arbitrary bytes under a cache
// entry's name must read as "no thumbnail" or as a picture within the limits, and a card made
// from what was read is a whole card.

#include "fuzz_support.h"

#include "platform/thumbnail_cache.h"
#include "viewing/quick_info_card.h"

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zev;
    // The corpus's thumbnails were made for this source, so that inputs reach past the checks.
    ThumbnailSource source;
    source.Uri = "file:///fuzz/picture.jpg";
    source.MTime = 1700000000;
    source.Size = 123456;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Thumbnail> thumbnail = ParseThumbnail(bytes, source);
    if (!thumbnail)
        return 0;
    Check(!thumbnail->Image.isNull());
    Check(thumbnail->Image.width() <= kMaxThumbnailSide && thumbnail->Image.height() <= kMaxThumbnailSide);
    if (const std::optional<InfoCard> card = PictureCardFromThumbnail(*thumbnail)) {
        Check(card->Image.size() == QSize(kCardSize, kCardSize));
        Check(card->ScaleX > 0 && card->ScaleX <= 1 && card->ScaleY > 0 && card->ScaleY <= 1);
    }
    return 0;
}
