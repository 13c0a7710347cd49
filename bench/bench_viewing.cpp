// Building the quick-information card of a large picture. The card shows 128 pixels, so the
// picture must be decoded at reduced size, not at its 12 megapixels. The counter "ratio" is the
// card's build time divided by the floor measured in the same run: a plain full-size decode of
// the same JPEG with Qt's reader. Target: ratio <= 0.3. Both are timed in the thread's own CPU
// time as well ("cpu_ratio"): on a shared machine the wall clock also counts other programs.
//
// BM_QuickInfoPictureCached: the same card a second time, from the fresh thumbnail the first
// look left in the shared thumbnail cache (a cache folder of the benchmark's own), against the
// same floor. Target: ratio <= 0.05.
#include "offscreen_scene.h"
#include "platform/thumbnail_cache.h"
#include "viewing/quick_info_card.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A 4000 x 3000 photograph stand-in: smooth gradients with fine detail, so that the JPEG
// has a realistic amount of data to decode.
const QString& LargeJpeg() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("large.jpg"));
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Smooth light with some grain, about the data rate of a camera picture.
                const int grain = int((quint32(x * 73856093) ^ quint32(y * 19349663)) % 9) - 4;
                line[x] = qRgb(
                    std::clamp(x * 255 / 4000 + grain, 0, 255), std::clamp(y * 255 / 3000 + grain, 0, 255),
                    std::clamp(128 + int(60 * std::sin(x / 150.0) * std::cos(y / 110.0)) + grain, 0, 255));
            }
        }
        image.save(p, "jpeg", 90);
        return p;
    }();
    return path;
}

void BM_QuickInfoPicture(benchmark::State& state) {
    if (!zev::bench::EnsureGuiApplication()) {
        state.SkipWithError("no GUI application");
        return;
    }
    const QString& path = LargeJpeg();
    using Clock = std::chrono::steady_clock;
    double cardSeconds = 0, floorSeconds = 0, cardCpu = 0, floorCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto f0 = Clock::now();
        const double fc = ThreadSeconds();
        QImageReader reader(path, "jpeg");
        reader.setAllocationLimit(256);
        const QImage full = reader.read();
        benchmark::DoNotOptimize(full.constBits());
        floorSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
        floorCpu += ThreadSeconds() - fc;
        state.ResumeTiming();

        const auto t0 = Clock::now();
        const double tc = ThreadSeconds();
        const auto card = zev::PictureCard(path, QStringLiteral("jpg"));
        cardSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        cardCpu += ThreadSeconds() - tc;
        if (!card) {
            state.SkipWithError("no card");
            return;
        }
        benchmark::DoNotOptimize(card->Image.constBits());
    }
    state.counters["ratio"] = cardSeconds / floorSeconds;
    state.counters["cpu_ratio"] = cardCpu / floorCpu;
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_QuickInfoPicture)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QuickInfoPictureCached(benchmark::State& state) {
    if (!zev::bench::EnsureGuiApplication()) {
        state.SkipWithError("no GUI application");
        return;
    }
    const QString& path = LargeJpeg();
    QTemporaryDir cacheDir;
    const zev::ThumbnailCache cache(cacheDir.filePath(QStringLiteral("thumbnails")));
    // The first look decodes and leaves the thumbnail.
    if (!zev::PictureCard(path, QStringLiteral("jpg"), &cache)) {
        state.SkipWithError("no card");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double cardSeconds = 0, floorSeconds = 0, cardCpu = 0, floorCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto f0 = Clock::now();
        const double fc = ThreadSeconds();
        QImageReader reader(path, "jpeg");
        reader.setAllocationLimit(256);
        const QImage full = reader.read();
        benchmark::DoNotOptimize(full.constBits());
        floorSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
        floorCpu += ThreadSeconds() - fc;
        state.ResumeTiming();

        const auto t0 = Clock::now();
        const double tc = ThreadSeconds();
        const auto card = zev::PictureCard(path, QStringLiteral("jpg"), &cache);
        cardSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        cardCpu += ThreadSeconds() - tc;
        if (!card) {
            state.SkipWithError("no card");
            return;
        }
        benchmark::DoNotOptimize(card->Image.constBits());
    }
    state.counters["ratio"] = cardSeconds / floorSeconds;
    state.counters["cpu_ratio"] = cardCpu / floorCpu;
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_QuickInfoPictureCached)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
