#include "app/start_measure.h"

#include "app/window/main_window.h"
#include "scene/scene_widget.h"

#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSocketNotifier>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace zev {

namespace {

double mainEnteredMs = -1;

double BootTimeMs() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Field 22 of /proc/self/stat: the start of the process in clock ticks after boot. The command
// name (field 2) may hold blanks and parentheses, so fields are counted after its last ')'.
double ProcessStartMs() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    if (fields.size() < 20)
        return -1;
    return fields.at(19).toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void PrintAndExit(const char* what) {
    std::fprintf(stdout, "first frame %s: %.1f ms after the process started (main entered at %.1f ms)\n", what,
                 MsSinceProcessStart(), mainEnteredMs);
    std::fflush(stdout);
    // Nothing after the first frame belongs to the measure: no teardown.
    ::_exit(0);
}

int statsPipe[2] = {-1, -1};

void OnStatsSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(statsPipe[1], &byte, 1);
}

} // namespace

double MsSinceProcessStart() {
    const double start = ProcessStartMs();
    return start < 0 ? -1 : BootTimeMs() - start;
}

void MarkMainEntered() {
    mainEnteredMs = MsSinceProcessStart();
}

QString TakeMeasureStartSwitch(QStringList& args) {
    QString which;
    for (qsizetype i = args.size() - 1; i >= 1; --i) {
        if (args.at(i) == QLatin1String("--measure-start"))
            which = QStringLiteral("scene");
        else if (args.at(i) == QLatin1String("--measure-start=bare"))
            which = QStringLiteral("bare");
        else
            continue;
        args.removeAt(i);
    }
    return which;
}

void ExitAfterFirstFrame(MainWindow& window) {
    SceneWidget* scene = window.scenePanel();
    scene->onFramePainted = [scene] {
        // A frame drawn for a read-back is not on the screen; the first swapped one is.
        if (scene->FramesDrawn() > 0)
            PrintAndExit("of the scene");
    };
}

int MeasureBareFirstFrame() {
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(1000, 760);
    QOpenGLContext context;
    bool drawn = false;
    window.show();
    // The first expose is the first moment a frame can be shown.
    while (!drawn) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!window.isExposed())
            continue;
        if (!context.isValid() && !context.create())
            return 1;
        context.makeCurrent(&window);
        context.functions()->glClearColor(0.82f, 0.82f, 0.82f, 1);
        context.functions()->glClear(GL_COLOR_BUFFER_BIT);
        context.swapBuffers(&window);
        context.functions()->glFinish();
        drawn = true;
    }
    PrintAndExit("of a bare GL window");
    return 0;
}

void InstallFrameStats(MainWindow& window) {
    if (!qEnvironmentVariableIsSet("ZEV_FRAME_STATS") || ::pipe2(statsPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    std::signal(SIGUSR1, OnStatsSignal);
    auto* notifier = new QSocketNotifier(statsPipe[0], QSocketNotifier::Read, &window);
    SceneWidget* scene = window.scenePanel();
    QObject::connect(notifier, &QSocketNotifier::activated, scene, [scene] {
        char buffer[16];
        while (::read(statsPipe[0], buffer, sizeof buffer) > 0) {
        }
        std::fprintf(stderr, "frames %lld partial %lld pixels %lld\n", static_cast<long long>(scene->FramesDrawn()),
                     static_cast<long long>(scene->PartialFramesDrawn()),
                     static_cast<long long>(scene->PixelsDrawn()));
        std::fflush(stderr);
    });
}

} // namespace zev
