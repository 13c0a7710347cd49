// One row-picking pass (the pick a pointer move costs) over a side of N rows, in an offscreen
// context. The pass must cost what the rows near the window cost, not what the folder holds:
// the counter "ratio" compares the pass over N rows with the pass over 100 rows measured in the
// same run (the floor).


#include "offscreen_scene.h"
#include "scene/picking.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// A drawn scene with one side of N rows of one type and the picker of that scene.
class PickScene : public zev::bench::OffscreenScene {
public:
    bool Create() {
        if (!OffscreenScene::Create())
            return false;
        picker_ = std::make_unique<zev::Picker>(State(), Panels());
        picker_->SetMainFont(Font());
        return true;
    }

    // The picker's buffer goes while the context still exists (before the base lets go of it).
    ~PickScene() {
        if (picker_) {
            MakeCurrent();
            picker_->Release();
        }
    }

    // One frame places the rows of the window.
    void Fill(int n) {
        OffscreenScene::Fill(n, {QStringLiteral("text-plain")});
        Frame();
    }

    // Pixel of the middle of the cursor row's icon: side origin (-155, -13), rows at (6, -18),
    // the icon 9 and 8 units into the tile; 0.3125 units per pixel at z = 0.
    QPoint CursorPixel() {
        const zev::FilePanel& side = Panels().Side(1);
        const zev::Finfo& row = side.Rows[static_cast<std::size_t>(side.Cursor - 1)];
        const double x = -155 + 6 + row.Position[0] + 9;
        const double y = -13 - 18 + row.Position[1] + 8;
        const double unitsPerPixel = 0.3 * 250.0 / 240.0;
        return QPoint(static_cast<int>((x + 155.0 * 250.0 / 240.0) / unitsPerPixel),
                      static_cast<int>((12.0 * 250.0 / 240.0 - y) / unitsPerPixel));
    }

    int Pick(QPoint p) {
        MakeCurrent();
        return picker_->PickRow(1, p.x(), p.y());
    }

    int Cursor() { return Panels().Side(1).Cursor; }

private:
    std::unique_ptr<zev::Picker> picker_;
};

double TimedPick(PickScene& scene, QPoint p, int& hit) {
    const auto start = std::chrono::steady_clock::now();
    hit = scene.Pick(p);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A pass of the 100-row floor scene runs before each timed pass and is timed as well, so that
// both see the same load on the machine.
void BM_PickRows(benchmark::State& state) {
    if (!zev::bench::EnsureGuiApplication()) {
        state.SkipWithError("no GUI application");
        return;
    }
    PickScene floor;
    PickScene scene;
    if (!floor.Create() || !scene.Create()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    floor.Fill(100);
    scene.Fill(static_cast<int>(state.range(0)));
    const QPoint floorAt = floor.CursorPixel();
    const QPoint at = scene.CursorPixel();
    int hit = 0;
    for (int i = 0; i < 5; ++i) { // the pick buffers are made on the first pass
        TimedPick(floor, floorAt, hit);
        TimedPick(scene, at, hit);
    }
    if (hit != scene.Cursor()) {
        state.SkipWithError("the pass missed the cursor row");
        return;
    }

    double floorTotal = 0;
    double total = 0;
    for (auto _ : state) {
        floorTotal += TimedPick(floor, floorAt, hit);
        const double seconds = TimedPick(scene, at, hit);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ratio"] = total / floorTotal;
    state.counters["floor_us"] = floorTotal / n * 1e6;
}
BENCHMARK(BM_PickRows)->Arg(100)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
