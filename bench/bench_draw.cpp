// One frame of the scene with a side of N rows, drawn offscreen. The work of a frame must grow
// with the rows on screen, not with the rows in the folder: the counter "ratio" compares the
// frame time of N rows with that of 100 rows measured in the same run (the floor).
#include "panels/panels_state.h"
#include "scene/icon_textures.h"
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
bool EnsureGuiApplication() {
    static int argc = 1;
    static char arg0[] = "zev-bench";
    static char* argv[] = {arg0, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept to the end of the process on purpose: destroyed from an exit handler it would
        // run after Qt's own globals (icon loader, fonts) are gone, and crash.
        static QGuiApplication* app = std::make_unique<QGuiApplication>(argc, argv).release();
        (void)app;
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// A scene with one side of rows, drawn into a framebuffer object of its own context.
class DrawScene {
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
        return true;
    }

    ~DrawScene() {
        if (renderer_ && context_->makeCurrent(surface_.get())) {
            renderer_->Release();
            fbo_.reset();
            context_->doneCurrent();
        }
    }

    // n rows in four runs of one icon and type each (the same strip of type icons for every n),
    // the cursor in the middle.
    void Fill(int n) {
        const QString icons[] = {QStringLiteral("text-plain"), QStringLiteral("image-png"),
                                 QStringLiteral("application-x-executable"),
                                 QStringLiteral("audio-x-generic")};
        zev::FilePanel& side = panels_.Side(1);
        side.Path = QStringLiteral("/home/ann/many/");
        side.Rows.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            zev::Finfo& row = side.Rows[static_cast<std::size_t>(i)];
            row.Name = QStringLiteral("file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
            row.IconName = icons[std::min(3, i / std::max(1, n / 4))];
            row.TypeName = row.IconName;
        }
        side.Cursor = n / 2;
        zev::FitWindow(n, state_.Lines, side.End, side.First, side.Cursor, state_.LineWidth, false);
        context_->makeCurrent(surface_.get());
        zev::MakeRowTextures(side.Rows, side.TypeTextures);
    }

    // One timed frame, finished by the GL.
    void Frame() {
        context_->makeCurrent(surface_.get());
        fbo_->bind();
        state_.AnimationTick = true;
        renderer_->Draw();
        glFinish();
    }

    double SecondsPerFrame(int frames) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            Frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    }

    int RowsVisited() { return renderer_->painter().RowsVisited(1); }

private:
    zev::SceneState state_;
    zev::PanelsState panels_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::unique_ptr<zev::SceneRenderer> renderer_;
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
