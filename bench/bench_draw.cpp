// One frame of the scene with a side of N rows, drawn offscreen. The work of a frame must grow
// with the rows on screen, not with the rows in the folder: the counter "ratio" compares the
// frame time of N rows with that of 100 rows measured in the same run (the floor).


#include "offscreen_scene.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using zev::bench::EnsureGuiApplication;

// A scene with one side of rows in four runs of one icon and type each (the same strip of type
// icons for every n).
class DrawScene : public zev::bench::OffscreenScene {
public:
    void Fill(int n) {
        OffscreenScene::Fill(n, {QStringLiteral("text-plain"), QStringLiteral("image-png"),
                                 QStringLiteral("application-x-executable"), QStringLiteral("audio-x-generic")});
    }

    double SecondsPerFrame(int frames) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            Frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    }

    int RowsVisited() { return Renderer().painter().RowsVisited(1); }
};

// Times the frame with N rows; a frame of the 100-row floor scene is drawn before each one and
// timed as well, so that both see the same load on the machine.
double TimedFrame(DrawScene& scene) {
    const auto start = std::chrono::steady_clock::now();
    scene.Frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DrawFrame(benchmark::State& state) {
    if (!EnsureGuiApplication()) {
        state.SkipWithError("no GUI application");
        return;
    }
    constexpr int kWarmUp = 20; // labels and icon lists of the visible rows are made, rows settle
    DrawScene floor;
    DrawScene scene;
    if (!floor.Create() || !scene.Create()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    floor.Fill(100);
    scene.Fill(static_cast<int>(state.range(0)));
    floor.SecondsPerFrame(kWarmUp);
    scene.SecondsPerFrame(kWarmUp);

    double floorTotal = 0;
    double total = 0;
    for (auto _ : state) {
        floorTotal += TimedFrame(floor);
        const double seconds = TimedFrame(scene);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ratio"] = total / floorTotal;
    state.counters["floor_ms"] = floorTotal / n * 1000;
    state.counters["rows_visited"] = scene.RowsVisited();
}
BENCHMARK(BM_DrawFrame)->Arg(100)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
