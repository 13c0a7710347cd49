#pragma once

#include "viewing/quick_info_card.h"

#include <QString>

#include <optional>
#include <vector>

namespace zev {

// Frames advanced per step of a video card: about 35 samples over a long stream, every
// frame of a short one (under 525 frames).
int VideoStep(int length);
// The frame after frame: stepping by step, back to frame 1 at the end of the stream.
int NextVideoFrame(int frame, int step, int length);
// Whether a playing card advances on a frame drawn at now: every drawn frame when it steps
// one by one, else when the last advance lies more than 500 ms away (either direction, so
// a clock that jumps back does not freeze the card).
bool VideoStepDue(int step, qint64 lastStep, qint64 now);

// Where a frame of a given size sits on the card: 1:1 when it fits, else scaled to fit
// keeping its aspect (no strip rule, unlike pictures).
PictureFit FitVideoFrame(QSize size);

struct VideoLimits {
    int timeBudgetMs = 4000;  // the whole read, opening included
    int maxFrames = 600;      // frames kept for playback
    int maxDimension = 16384; // larger frame sizes are refused
};

// The frames a video card plays, decoded ahead on a worker: the frame numbers 1,
// 1 + Step, 1 + 2 Step, ... below Length, each already placed on a card. A stream that
// ends early, or a read that runs out of time, keeps the frames it got.
struct VideoStrip {
    int Length = 0; // frames in the stream
    int Step = 1;
    QSize FrameSize; // from the stream
    std::vector<InfoCard> Frames;
};

// Opens the file's first video stream and decodes the card's frames. Empty when the file
// holds no decodable video.
std::optional<VideoStrip> ReadVideoStrip(const QString& path, const VideoLimits& limits = {});

} // namespace zev
