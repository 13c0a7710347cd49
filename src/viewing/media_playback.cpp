/*
 * Loads the media module once and builds a MediaPlayback through its entry; nullptr when the
 * module cannot be loaded.
 */
#include "viewing/media_playback.h"
#include "viewing/modules.h"

namespace zev {

std::unique_ptr<MediaPlayback> CreateMediaPlayback(QWidget* viewParent, MediaPlaybackHooks hooks) {
    // Called on the GUI thread only.
    static const auto entry = reinterpret_cast<CreateMediaPlaybackEntry>(
        LoadModuleEntry(QStringLiteral(ZEV_MEDIA_MODULE_FILE), kMediaModuleEntry));
    // The static keeps the lookup result, so a failed load is never retried.
    if (entry == nullptr)
        return nullptr;
    return std::unique_ptr<MediaPlayback>(entry(viewParent, &hooks));
}

} // namespace zev
