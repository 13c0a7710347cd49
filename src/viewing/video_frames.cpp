#include "viewing/video_frames.h"
#include "viewing/modules.h"
#include "viewing/video_module.h"

#include <mutex>

namespace zev {

std::optional<VideoStrip> ReadVideoStrip(const QString& path, const VideoLimits& limits) {
    // Readers run on workers: the first ones may race to load the module.
    static ReadVideoStripEntry entry = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        entry = reinterpret_cast<ReadVideoStripEntry>(
            LoadModuleEntry(QStringLiteral(ZEV_VIDEO_MODULE_FILE), kVideoModuleEntry));
    });
    if (entry == nullptr)
        return std::nullopt;
    std::optional<VideoStrip> strip;
    entry(&path, &limits, &strip);
    return strip;
}

} // namespace zev
