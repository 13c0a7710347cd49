// Frame pacing while a big folder loads, in the whole main window.
//
// BM_FrameGapDuringLoad/N: the window shows a folder holding one subfolder of N empty files;
// each iteration enters the subfolder (Return) and waits until its N rows are shown and the
// side has turned back to rest, then goes up again untimed. Counters: longest_gap_ms, the
// longest time between two drawn frames while the load ran (worst over the iterations), and
// busy_ms, the processor time the GUI thread spent inside that gap (the program's share of it;
// the rest is the machine: other processes, the GL rasteriser's threads). Targets on the 2-core
// development machine with software GL: longest gap ≤ 150 ms, busy ≤ 30 ms. Needs a display
// (xvfb-run -a build/zev-bench --benchmark_filter=FrameGap).

#include "offscreen_scene.h"

#include "settings/settings.h"
#include "app/window/main_window.h"
#include "app/window/panel_controller.h"
#include "scene/scene_widget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

qint64 ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The longest gap between frames since Reset, and the GUI thread's processor time within it.
struct GapMeter {
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 lastBusy = 0;
    qint64 longest = 0;
    qint64 busy = 0;
    int frames = 0;
    void Reset() {
        clock.start();
        last = -1;
        longest = 0;
        busy = 0;
    }
    void Painted() {
        if (!clock.isValid())
            clock.start();
        const qint64 t = clock.elapsed();
        const qint64 cpu = ThreadCpuMs();
        if (last >= 0 && t - last > longest) {
            longest = t - last;
            busy = cpu - lastBusy;
        }
        last = t;
        lastBusy = cpu;
        ++frames;
    }
};

bool MakeEmptyFiles(const QString& folder, int count) {
    const std::string base = QFile::encodeName(folder).toStdString() + "/n";
    char number[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%06d.txt", i);
        const int fd = ::open((base + number).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

void BM_FrameGapDuringLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir home;
    QTemporaryDir root;
    // The window reads and writes its settings and temporary folder under these.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("ZEV_NO_GL_HINT", "1");
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(16);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    if (!zev::bench::EnsureGuiApplication() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    const QString big = root.path() + QStringLiteral("/big");
    if (!QDir().mkpath(big) || !MakeEmptyFiles(big, n)) {
        state.SkipWithError("cannot make the folder");
        return;
    }
    const QString settings = zev::SettingsStore::DefaultPath();
    QDir().mkpath(QFileInfo(settings).path());
    {
        QFile f(settings);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("[Position]\nMaximized=0\nFormLeft=0\nFormTop=0\nFormWidth=1000\nFormHeight=760\n"
                               "[Dirmy]\nOne=%1/\nTwo=Drive\n[Conf]\nHints=0\n")
                    .arg(root.path())
                    .toUtf8());
    }
    auto window = std::make_unique<zev::MainWindow>();
    if (!window->FormCreate()) {
        state.SkipWithError("the window did not start");
        return;
    }
    GapMeter meter;
    window->scenePanel()->onFramePainted = [&meter] { meter.Painted(); };
    window->ShowAsSaved();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        state.SkipWithError("the window was not shown");
        return;
    }
    zev::FilePanel& side = window->panels().Side(1);
    auto idle = [&] {
        return !window->panelController()->Loading() && side.TurnAngle == 0 &&
               window->panels().Side(2).TurnAngle == 0;
    };
    if (!QTest::qWaitFor([&] { return meter.frames >= 3 && side.Rows.size() == 1 && idle(); }, 30000)) {
        state.SkipWithError("the start folder was not shown");
        return;
    }

    qint64 worstGap = 0;
    qint64 worstBusy = 0;
    for (auto _ : state) {
        meter.Reset();
        QTest::keyClick(window->scenePanel(), Qt::Key_Return);
        // A settled scene draws only when something moves; asking for a frame on every turn of
        // the wait keeps frames due all the time, so that a gap is a stall of the GUI thread.
        const bool shown = QTest::qWaitFor(
            [&] {
                window->scene().RequestFrame();
                return side.Rows.size() == size_t(n) && idle();
            },
            180000);
        const int until = meter.frames + 5;
        (void)QTest::qWaitFor(
            [&] {
                window->scene().RequestFrame();
                return meter.frames >= until;
            },
            10000);
        if (!shown) {
            state.SkipWithError("the folder was not shown");
            break;
        }
        if (meter.longest > worstGap) {
            worstGap = meter.longest;
            worstBusy = meter.busy;
        }
        state.PauseTiming();
        QTest::keyClick(window->scenePanel(), Qt::Key_Backspace);
        (void)QTest::qWaitFor([&] { return side.Rows.size() == 1 && idle(); }, 60000);
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = double(worstGap);
    state.counters["busy_ms"] = double(worstBusy);
    window->close();
    window.reset();
}

BENCHMARK(BM_FrameGapDuringLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
