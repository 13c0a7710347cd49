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
// BM_PagingFrames: the program itself (build/zev, window 1200x900) on a folder of 100,000
// files, Page Down held for 150 keys 30 ms apart (xdotool). Counters: cpu_pct, the process's
// processor use during the keys (all threads, the software rasteriser's included) in % of a
// core; fps, frames_per_key and kpixels_per_frame from the program's own frame counts; floor_pct,
// a bare GL window of about the scene's size (1200x840) in this process presenting one cleared
// frame per key at the same pace; ratio = cpu_pct / floor_pct. Target: cpu_pct at most 30.
#include "offscreen_scene.h"

#include "panels/panels_state.h"
#include "scene/camera.h"
#include "scene/icon_textures.h"
#include "scene/scene_renderer.h"
#include "scene/scene_surface.h"

#include <QDir>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QOpenGLWindow>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QOpenGLContext>
#include <QThread>
#include <QWindow>

#include <GL/gl.h>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
        Base::setFormat(zev::SceneSurfaceFormat());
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

// The output of a shell command (made only of numbers and fixed words here).
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        ::pclose(f);
    }
    return text;
}

// Processor time of a process, all its threads, in clock ticks.
long ProcessTicks(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

struct FrameCounts {
    double frames = -1, pixels = 0;
};

// The program's frame counts: it prints them on SIGUSR1 to its standard error (ZEV_FRAME_STATS=1).
FrameCounts AskFrames(pid_t pid, const QString& log) {
    ::kill(pid, SIGUSR1);
    QThread::msleep(300);
    QFile f(log);
    FrameCounts counts;
    if (!f.open(QIODevice::ReadOnly))
        return counts;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() >= 6 && w[0] == "frames") {
            counts.frames = w[1].toDouble();
            counts.pixels = w[5].toDouble();
        }
    }
    return counts;
}

// Processor time of this process while a bare window presents one cleared frame every
// intervalMs, frames times: made current, cleared and swapped directly, sleeping in between.
double BareFramesCpuSeconds(int frames, int intervalMs) {
    const QSurfaceFormat format = zev::SceneSurfaceFormat();
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.setFormat(format);
    window.resize(1200, 840);
    window.show();
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create())
        return -1;
    const auto frame = [&] {
        if (!context.makeCurrent(&window))
            return false;
        glClearColor(1, 1, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context.swapBuffers(&window);
        return true;
    };
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        if (!frame())
            return -1;
    }
    const double cpu = ProcessCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        frame();
        QCoreApplication::processEvents();
        next += std::chrono::milliseconds(intervalMs);
        std::this_thread::sleep_until(next);
    }
    const double used = ProcessCpuSeconds() - cpu;
    context.doneCurrent();
    return used;
}

void BM_PagingFrames(benchmark::State& state) {
    if (!HaveDisplay() || Output("command -v xdotool").empty()) {
        state.SkipWithError("needs a display (xvfb-run -a -s \"-screen 0 1280x1024x24\") and xdotool");
        return;
    }
    constexpr int kKeys = 150;
    constexpr int kKeyMs = 30;
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("config/Pelmora"));
    QDir().mkpath(root + QStringLiteral("small"));
    QDir().mkpath(root + QStringLiteral("big"));
    const QByteArray big = QFile::encodeName(root + QStringLiteral("big/"));
    for (int i = 0; i < 100000; ++i) {
        const int fd = ::open((big + "n" + QByteArray::number(i).rightJustified(6, '0') + ".txt").constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    ::sync(); // the new folder's metadata goes to the disk now, not during the keys
    QFile ini(root + QStringLiteral("config/Pelmora/ZEV.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no settings file");
        return;
    }
    ini.write(QStringLiteral("[Position]\nMaximized=0\nFormLeft=0\nFormTop=0\nFormWidth=1200\nFormHeight=900\n"
                             "[Dirmy]\nOne=%1big/\nTwo=%1small/\n[Conf]\nHints=0\n")
                  .arg(root)
                  .toUtf8());
    ini.close();
    const std::string home = QFile::encodeName(root).toStdString();
    const QString log = root + QStringLiteral("stderr");
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + home + "config", "XDG_DATA_HOME=" + home + "data",
                                       "ZEV_NO_GL_HINT=1", "ZEV_FRAME_STATS=1", "ZEV_DATA_DIR=" ZEV_RUNTIME_DIR};
    const long hz = ::sysconf(_SC_CLK_TCK);

    double cpuPct = 0, floorPct = 0, fps = 0, framesPerKey = 0, kpixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double floorSeconds = BareFramesCpuSeconds(kKeys, kKeyMs);
        state.ResumeTiming();
        const pid_t child = ::fork();
        if (child == 0) {
            const int err = ::open(QFile::encodeName(log).constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
            if (err >= 0)
                ::dup2(err, STDERR_FILENO);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            const std::string program = ZEV_RUNTIME_DIR "/zev";
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string pid = std::to_string(child);
        std::string window;
        for (int i = 0; i < 100 && window.empty(); ++i) {
            QThread::msleep(200);
            window = Output("xdotool search --onlyvisible --pid " + pid + " --name ZEV 2>/dev/null | head -1");
        }
        bool ok = !window.empty() && floorSeconds > 0;
        if (ok) {
            window.erase(window.find_last_not_of("\n") + 1);
            QThread::msleep(4000); // the folder loads, the tiles settle
            Output("xdotool windowfocus " + window + " mousemove 300 500 2>/dev/null");
            QThread::msleep(2000);
            const FrameCounts before = AskFrames(child, log);
            const long ticks = ProcessTicks(child);
            const auto start = std::chrono::steady_clock::now();
            Output("xdotool key --delay " + std::to_string(kKeyMs) + " --repeat " + std::to_string(kKeys) + " Next");
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const long used = ProcessTicks(child) - ticks;
            const FrameCounts after = AskFrames(child, log);
            const double frames = after.frames - before.frames;
            ok = before.frames >= 0 && after.frames >= 0 && ticks >= 0 && frames > 0;
            if (ok) {
                cpuPct = double(used) * 100 / double(hz) / seconds;
                floorPct = floorSeconds * 100 / (double(kKeys) * kKeyMs / 1000);
                fps = frames / seconds;
                framesPerKey = frames / kKeys;
                kpixels = (after.pixels - before.pixels) / frames / 1000;
            }
        }
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        if (!ok) {
            state.SkipWithError("the program did not show its window or its frame counts");
            return;
        }
    }
    state.counters["cpu_pct"] = cpuPct;
    state.counters["floor_pct"] = floorPct;
    state.counters["ratio"] = cpuPct / floorPct;
    state.counters["fps"] = fps;
    state.counters["frames_per_key"] = framesPerKey;
    state.counters["kpixels_per_frame"] = kpixels;
}
BENCHMARK(BM_PagingFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
