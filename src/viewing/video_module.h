#pragma once

#include "viewing/video_frames.h"

#include <QString>

#include <optional>

namespace zev {

// The one entry point of the video decoder module. The version in the name changes whenever
// the types passed across change, so a stale module from another build is refused instead of
// misread.
inline constexpr const char* kVideoModuleEntry = "zev_read_video_strip_v1";
using ReadVideoStripEntry = void (*)(const QString* path, const VideoLimits* limits,
                                     std::optional<VideoStrip>* out);

} // namespace zev
