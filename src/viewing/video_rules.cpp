/*
 * Holds the plain arithmetic behind video cards: how many frames lie between shown frames, which
 * frame follows, when a playing card advances, and where a frame sits on the card.
 */
#include "viewing/video_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zev {

int VideoStep(int length) {
    // Length 3500 gives 100. Length 500 gives 14, which is under 15, so every frame is shown.
    const int step = length / 35;
    return step < 15 ? 1 : step;
}

int NextVideoFrame(int frame, int step, int length) {
    const int next = frame + step;
    return next >= length ? 1 : next;
}

bool VideoStepDue(int step, qint64 lastStep, qint64 now) {
    return step == 1 || std::llabs(now - lastStep) > 500;
}

PictureFit FitVideoFrame(QSize size) {
    PictureFit fit;
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return fit;
    if (w <= kCardSize && h <= kCardSize) {
        fit.ScaleX = float(w) / kCardSize;
        fit.ScaleY = float(h) / kCardSize;
        fit.Target = QRect(0, 0, w, h);
        return fit;
    }
    // The longer side gets scale 1, so 1920x1080 gives ScaleX 1 and ScaleY 0.5625.
    if (w < h) {
        fit.ScaleY = 1;
        fit.ScaleX = float(w) / h;
    } else {
        fit.ScaleX = 1;
        fit.ScaleY = float(h) / w;
    }
    fit.Stretch = true;
    fit.Target =
        QRect(0, 0, std::max(1, int(fit.ScaleX * kCardSize)), std::max(1, int(fit.ScaleY * kCardSize)));
    return fit;
}

} // namespace zev
