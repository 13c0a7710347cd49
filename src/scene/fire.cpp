#include "scene/fire.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zev {

namespace {

// GCC's default -O2 cost model leaves the rise scalar (about four times slower); the loop is
// plain byte arithmetic that vectorises well, so let it weigh the cost properly here.
#if defined(__GNUC__) && !defined(__clang__)
#define ZEV_VECTORISE __attribute__((optimize("vect-cost-model=dynamic")))
#else
#define ZEV_VECTORISE
#endif

// One row's worth of the rise: each cell becomes a weighted mean of the three cells below it,
// the cell two rows down and its own old value (weights 1 2 1, 2, 2; over 8, so it cools).
// `below` starts one cell left of the cell under out[0]. The caller keeps n below the width,
// so the cells read lie before the cells written and the loop can run in parallel lanes.
ZEV_VECTORISE void Rise(std::uint8_t* __restrict out, const std::uint8_t* __restrict below,
                        const std::uint8_t* __restrict twoBelow, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned sum =
            unsigned(below[k]) + 2u * below[k + 1] + below[k + 2] + 2u * twoBelow[k] + 2u * out[k];
        out[k] = std::uint8_t(sum >> 3);
    }
}

#undef ZEV_VECTORISE

} // namespace

MyFireRoutine::MyFireRoutine(std::uint32_t seed) : random_(seed) {}

void MyFireRoutine::ResetFire(int width) {
    heatWidth_ = std::max(width, 0);
    heatHeight_ = heatWidth_ > 0 ? kImageRows + 4 : 0;
    heat_.assign(std::size_t(heatWidth_) * std::size_t(heatHeight_), 0);
    BuildPalette();
}

void MyFireRoutine::BuildPalette() {
    // Three gradients between the key colours, each spread over 51 entries from PaletteStart on
    // and overlapping the next by 25: white to orange-red, orange-red to yellow, yellow to pale
    // yellow. A later gradient overwrites the start of the one before.
    constexpr int span = (255 - PaletteStart) / 3; // 51
    constexpr int stride = span - 25;              // 26
    auto channel = [](std::uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); };
    for (int k = 1; k <= 3; ++k) {
        const std::uint32_t from = Colours[std::size_t(k - 1)];
        const std::uint32_t to = Colours[std::size_t(k)];
        int delta[3], start[3];
        int n = 0;
        for (int c = 0; c < 3; ++c) {
            start[c] = channel(from, 8 * c);
            delta[c] = channel(to, 8 * c) - start[c];
            n = std::max(n, std::abs(delta[c]));
        }
        if (n == 0)
            continue;
        float step[3];
        for (int c = 0; c < 3; ++c)
            step[c] = float(double(delta[c]) / n); // the per-entry step is kept in single precision
        for (int j = 0; j < n; ++j) {
            std::uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c)
                rgb |= std::uint32_t(int(start[c] + j * double(step[c]))) << (8 * c);
            // j * 51 / n truncated, exactly: 255 steps land 5 to an entry.
            const int index = j * span / n + PaletteStart + (k - 1) * stride;
            if (index < 255)
                palette_[std::size_t(index)] = 0xFF000000u | rgb;
        }
    }
    // Cold cells: half-transparent white.
    for (int i = 0; i < PaletteStart; ++i)
        palette_[std::size_t(i)] = (127u << 24) | (255u << 16) | (255u << 8) | 252u;
    for (std::size_t i = 0; i < palette_.size(); ++i)
        for (int c = 0; c < 4; ++c)
            paletteBytes_[i][std::size_t(c)] = std::uint8_t(palette_[i] >> (8 * c));
}

void MyFireRoutine::StepFire(std::span<std::uint8_t> image) {
    const int w = heatWidth_;
    if (w <= 0)
        return;
    std::uint8_t* d = heat_.data();

    // Sparks: runs of random heat along the bottom rows, each run followed by one cell that
    // keeps its old heat; cells between runs keep theirs too.
    const int sparkCells = kSparkRows * w;
    for (int i = 0; i < sparkCells; ++i) {
        if (int(Random() % 15) >= SparkChance)
            continue;
        const int run = int(Random() % MaxRun);
        for (int n = 0; n < run && i < sparkCells; ++n, ++i)
            d[i] = std::uint8_t(Random() % 224 + 20);
    }

    // The rise, in place and in increasing cell order, so heat climbs several rows per step.
    // Cell t reads cells up to t - w + 1, which this pass has already updated; a stretch of
    // w - 1 cells therefore depends only on cells before it.
    const std::size_t width = std::size_t(w);
    const std::size_t first = std::size_t(sparkCells) + 1;
    const std::size_t count = width * kImageRows;
    const std::size_t end = first + count;
    if (w >= 2) {
        for (std::size_t t = first; t < end; t += width - 1) {
            const std::size_t n = std::min(width - 1, end - t);
            Rise(d + t, d + t - width - 1, d + t - 2 * width, n);
        }
    } else {
        for (std::size_t t = first; t < end; ++t)
            d[t] = std::uint8_t((d[t - 2] + 2u * d[t - 1] + d[t] + 2u * d[t - 2] + 2u * d[t]) >> 3);
    }

    // Pixel t - first is the colour of cell t: the first image row is the row just above the
    // spark rows, drawn at the bottom of the window.
    if (image.size() < count * 4)
        return;
    std::uint8_t* px = image.data();
    const std::uint8_t* heat = d + first;
    for (std::size_t k = 0; k < count; ++k)
        std::memcpy(px + 4 * k, paletteBytes_[heat[k]].data(), 4);
}

void DrawFire(MyFireRoutine& fire, std::span<std::uint8_t> image, const double (&firePoint)[3],
              int frameCounter) {
    const int w = fire.HeatWidth();
    if (w <= 0 || image.size() < std::size_t(w) * MyFireRoutine::kImageRows * 4)
        return;
    glRasterPos3d(firePoint[0], firePoint[1], firePoint[2]);
    if (frameCounter % 2 == 0)
        fire.StepFire(image);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glDrawPixels(w, MyFireRoutine::kImageRows, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glPopClientAttrib();
}

} // namespace zev
