// What a user waits for when the scene is shown: frames presented in a real 1280x1024 window
// with both sides of 55 tiles, drive cards, headers and the toolbar, and the memory a long
// scroll leaves behind.
//
// BM_SettledFrame: wall time of a frame of the settled scene, against a frame that only clears
// and swaps, both in a QOpenGLWindow (the counter "ratio").
// BM_PresentFrame/0 and /1: processor time of the whole process (the software rasteriser's
// threads included) per presented frame, through a QOpenGLWidget (0) and a QOpenGLWindow (1);
// the floor is a blank frame presented the same way.
// BM_ScrollMemory/N: growth of the resident size after paging through every row of a side of
// N rows (the counter "growth_mb").
#include "offscreen_scene.h"

#include "panels/panels_state.h"
#include "scene/camera.h"
#include "scene/icon_textures.h"
#include "scene/scene_renderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QOpenGLWindow>

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using zev::bench::EnsureGuiApplication;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1024;
constexpr int kTilesPerSide = 55; // a full window of tiles at 1280x1024 (5 a line, 11 lines)

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Both sides with tiles of a few kinds, the cursor on the first row, and two drive cards.
void FillScene(zev::SceneState& state, zev::PanelsState& panels, int rowsPerSide) {
    const QStringList icons{QStringLiteral("folder"), QStringLiteral("text-plain"), QStringLiteral("image-png"),
                            QStringLiteral("audio-x-generic"), QStringLiteral("application-x-executable")};
    for (int s = 1; s <= 2; ++s) {
        zev::FilePanel& side = panels.Side(s);
        side.Path = s == 1 ? QStringLiteral("/home/ann/Documents/") : QStringLiteral("/home/ann/Pictures/2024/");
        side.Rows.assign(std::size_t(rowsPerSide), zev::Finfo());
        for (int i = 0; i < rowsPerSide; ++i) {
            zev::Finfo& row = side.Rows[std::size_t(i)];
            const int kind = i * int(icons.size()) / rowsPerSide;
            row.IsDirectory = kind == 0 ? 1 : 0;
            row.Name = kind == 0 ? QStringLiteral("Folder %1").arg(i)
                                 : QStringLiteral("holiday_photo_%1_final_version.txt").arg(i, 5, 10, QLatin1Char('0'));
            row.IconName = icons[kind];
            row.TypeName = row.IconName;
        }
        side.Cursor = 1;
        zev::FitWindow(rowsPerSide, state.Lines, side.End, side.First, side.Cursor, state.LineWidth, false);
        zev::MakeRowTextures(side.Rows, side.TypeTextures);
    }
    panels.Drives.Reset({QStringLiteral("/"), QDir::homePath()});
    zev::MakeDriveTextures(panels.Drives);
}

// The scene (or a blank frame) drawn by a surface of type Base: QOpenGLWindow or QOpenGLWidget.
template <typename Base>
class ScenePresenter : public Base {
public:
    explicit ScenePresenter(bool blank) : blank_(blank) {
        // The program's format: compatibility profile, 8 bits a channel, a 16-bit depth buffer.
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        format.setRedBufferSize(8);
        format.setGreenBufferSize(8);
        format.setBlueBufferSize(8);
        format.setAlphaBufferSize(8);
        format.setDepthBufferSize(16);
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        Base::setFormat(format);
        Base::resize(kWindowWidth, kWindowHeight);
        QObject::connect(this, &Base::frameSwapped, [this] { ++swapped_; });
    }
    ~ScenePresenter() override {
        if (renderer_) {
            Base::makeCurrent();
            renderer_->Release();
            Base::doneCurrent();
        }
    }

    // Asks for one frame and waits until it has been swapped; false when none came.
    bool Present() {
        const int before = swapped_;
        Base::update();
        QElapsedTimer waited;
        waited.start();
        while (swapped_ == before) {
            if (waited.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    bool Ready() const { return initialised_; }
    zev::SceneState& State() { return state_; }

protected:
    void initializeGL() override {
        renderer_ = std::make_unique<zev::SceneRenderer>(state_);
        renderer_->SetPanels(&panels_);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(13);
        renderer_->SetPathFont(font);
        renderer_->SetMainFont(font);
        renderer_->Initialize();
        renderer_->Resize(kWindowWidth, kWindowHeight);
        FillScene(state_, panels_, kTilesPerSide);
        initialised_ = true;
    }
    void resizeGL(int w, int h) override { renderer_->Resize(w, h); }
    void paintGL() override {
        if (blank_) {
            glClearColor(1, 1, 1, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            return;
        }
        state_.AnimationTick = true;
        state_.FrameRequested = false;
        renderer_->Draw();
    }

private:
    bool blank_;
    int swapped_ = 0;
    bool initialised_ = false;
    zev::SceneState state_;
    zev::PanelsState panels_;
    std::unique_ptr<zev::SceneRenderer> renderer_;
};

template <typename Base>
std::unique_ptr<ScenePresenter<Base>> ShowPresenter(bool blank) {
    auto p = std::make_unique<ScenePresenter<Base>>(blank);
    p->show();
    // The first frames make the textures and lists; the scene settles (cards at rest).
    for (int i = 0; i < 30; ++i)
        if (!p->Present())
            return nullptr;
    return p;
}

bool HaveDisplay() {
    return EnsureGuiApplication() && QGuiApplication::platformName() != QLatin1String("offscreen");
}

struct FrameCost {
    double wallMs = 0;
    double cpuMs = 0;
};

template <typename Base>
FrameCost MeasureFrames(ScenePresenter<Base>& p, int frames) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuSeconds();
    for (int i = 0; i < frames; ++i)
        p.Present();
    FrameCost cost;
    cost.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    cost.cpuMs = (ProcessCpuSeconds() - cpu) * 1000 / frames;
    return cost;
}

void BM_SettledFrame(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display (xvfb-run -a -s \"-screen 0 1280x1024x24\")");
        return;
    }
    FrameCost floor;
    {
        auto blank = ShowPresenter<QOpenGLWindow>(true);
        if (!blank) {
            state.SkipWithError("no frames presented");
            return;
        }
        floor = MeasureFrames(*blank, 60);
    }
    auto scene = ShowPresenter<QOpenGLWindow>(false);
    if (!scene) {
        state.SkipWithError("no frames presented");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene->Present();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double ms = total / double(state.iterations()) * 1000;
    state.counters["floor_ms"] = floor.wallMs;
    state.counters["ratio"] = ms / floor.wallMs;
    state.counters["at_rest"] = scene->State().FrameRequested ? 0 : 1;
}
BENCHMARK(BM_SettledFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

template <typename Base>
void PresentFrame(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display (xvfb-run -a -s \"-screen 0 1280x1024x24\")");
        return;
    }
    FrameCost floor;
    {
        auto blank = ShowPresenter<Base>(true);
        if (!blank) {
            state.SkipWithError("no frames presented");
            return;
        }
        floor = MeasureFrames(*blank, 60);
    }
    auto scene = ShowPresenter<Base>(false);
    if (!scene) {
        state.SkipWithError("no frames presented");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        scene->Present();
        const double used = ProcessCpuSeconds() - before;
        cpu += used;
        state.SetIterationTime(used);
    }
    const double ms = cpu / double(state.iterations()) * 1000;
    state.counters["cpu_ms"] = ms;
    state.counters["floor_cpu_ms"] = floor.cpuMs;
    state.counters["ratio"] = ms / floor.cpuMs;
    state.SetLabel(std::is_same_v<Base, QOpenGLWindow> ? "QOpenGLWindow" : "QOpenGLWidget");
}

void BM_PresentFrame(benchmark::State& state) {
    if (state.range(0) == 0)
        PresentFrame<QOpenGLWidget>(state);
    else
        PresentFrame<QOpenGLWindow>(state);
}
BENCHMARK(BM_PresentFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ScrollMemory(benchmark::State& state) {
    if (!EnsureGuiApplication()) {
        state.SkipWithError("no GUI application");
        return;
    }
    const int n = int(state.range(0));
    for (auto _ : state) {
        zev::bench::OffscreenScene scene;
        if (!scene.Create(kWindowWidth, kWindowHeight)) {
            state.SkipWithError("no OpenGL context");
            return;
        }
        scene.Fill(n, {QStringLiteral("text-plain"), QStringLiteral("image-png"),
                       QStringLiteral("application-x-executable"), QStringLiteral("audio-x-generic")});
        zev::SceneState& s = scene.State();
        zev::FilePanel& side = scene.Panels().Side(1);
        side.Cursor = 1;
        zev::FitWindow(n, s.Lines, side.End, side.First, side.Cursor, s.LineWidth, false);
        for (int i = 0; i < 20; ++i)
            scene.Frame();
        const double settled = ResidentMb();
        // Page Down until the last row, one frame a page (as a held key draws them).
        const int page = std::max(1, (s.Lines - 2) * std::max(1, s.LineWidth - 1));
        int pages = 0;
        while (side.Cursor < n) {
            side.Cursor = std::min(n, side.Cursor + page);
            zev::FitWindow(n, s.Lines, side.End, side.First, side.Cursor, s.LineWidth, false);
            scene.Frame();
            ++pages;
        }
        for (int i = 0; i < 20; ++i)
            scene.Frame();
        state.counters["growth_mb"] = ResidentMb() - settled;
        state.counters["settled_mb"] = settled;
        state.counters["pages"] = pages;
        state.counters["rows_holding_names"] = scene.Renderer().painter().RowsHoldingNames(1);
    }
}
BENCHMARK(BM_ScrollMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
