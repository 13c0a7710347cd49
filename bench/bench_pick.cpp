// One row-picking pass (the pick a pointer move costs) over a side of N rows, in an offscreen
// context. The pass must cost what the rows near the window cost, not what the folder holds:
// the counter "ratio" compares the pass over N rows with the pass over 100 rows measured in the
// same run (the floor).
#include "panels/panels_state.h"
#include "scene/icon_textures.h"
#include "scene/picking.h"
#include "scene/scene_renderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;

// The application object Qt's GL classes need, made on first use (the benchmark main is plain).
bool EnsurePickApplication() {
    static int argc = 1;
    static char arg0[] = "zev-bench";
    static char* argv[] = {arg0, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept to the end of the process on purpose: destroyed from an exit handler it would
        // run after Qt's own globals are gone.
        static QGuiApplication* app = std::make_unique<QGuiApplication>(argc, argv).release();
        (void)app;
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// A drawn scene with one side of N rows and the picker of that scene.
class PickScene {
public:
    bool Create() {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(16);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        if (!context_->create())
            return false;
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        if (!surface_->isValid() || !context_->makeCurrent(surface_.get()))
            return false;
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, QOpenGLFramebufferObject::Depth);
        if (!fbo_->bind())
            return false;
        renderer_ = std::make_unique<zev::SceneRenderer>(state_);
        renderer_->SetPanels(&panels_);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(13);
        renderer_->SetPathFont(font);
        renderer_->SetMainFont(font);
        renderer_->Initialize();
        renderer_->Resize(kWidth, kHeight);
        picker_ = std::make_unique<zev::Picker>(state_, panels_);
        picker_->SetMainFont(font);
        return true;
    }

    ~PickScene() {
        if (renderer_ && context_->makeCurrent(surface_.get())) {
            picker_->Release();
            renderer_->Release();
            fbo_.reset();
            context_->doneCurrent();
        }
    }

    // n rows of one type, the cursor in the middle; one frame places the rows of the window.
    void Fill(int n) {
        zev::FilePanel& side = panels_.Side(1);
        side.Path = QStringLiteral("/home/ann/many/");
        side.Rows.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            zev::Finfo& row = side.Rows[static_cast<std::size_t>(i)];
            row.Name = QStringLiteral("file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
            row.IconName = QStringLiteral("text-plain");
            row.TypeName = row.IconName;
        }
        side.Cursor = n / 2;
        zev::FitWindow(n, state_.Lines, side.End, side.First, side.Cursor, state_.LineWidth, false);
        context_->makeCurrent(surface_.get());
        zev::MakeRowTextures(side.Rows, side.TypeTextures);
        fbo_->bind();
        state_.AnimationTick = true;
        renderer_->Draw();
        glFinish();
    }

    // Pixel of the middle of the cursor row's icon: side origin (-155, -13), rows at (6, -18),
    // the icon 9 and 8 units into the tile; 0.3125 units per pixel at z = 0.
    QPoint CursorPixel() const {
        const zev::Finfo& row = panels_.Side(1).Rows[static_cast<std::size_t>(panels_.Side(1).Cursor - 1)];
        const double x = -155 + 6 + row.Position[0] + 9;
        const double y = -13 - 18 + row.Position[1] + 8;
        const double unitsPerPixel = 0.3 * 250.0 / 240.0;
        return QPoint(static_cast<int>((x + 155.0 * 250.0 / 240.0) / unitsPerPixel),
                      static_cast<int>((12.0 * 250.0 / 240.0 - y) / unitsPerPixel));
    }

    int Pick(QPoint p) {
        context_->makeCurrent(surface_.get());
        return picker_->PickRow(1, p.x(), p.y());
    }

    int Cursor() const { return panels_.Side(1).Cursor; }

private:
    zev::SceneState state_;
    zev::PanelsState panels_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::unique_ptr<zev::SceneRenderer> renderer_;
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
    if (!EnsurePickApplication()) {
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
