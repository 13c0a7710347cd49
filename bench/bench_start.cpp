// Start-up to the first frame presented, from outside: each iteration starts build/zev
// --measure-start on a folder of 20 files (the program prints the time from its process start
// to the first frame swapped, then ends), and, with the timing paused, the floor: the same
// binary with --measure-start=bare, which only opens a GL window and presents one cleared frame
// (the libraries, Qt and the GL driver, without any of the program). Counters: start_ms and
// floor_ms (means), ratio = start / floor. Needs a display (xvfb-run -a build/zev-bench
// --benchmark_filter=StartToFirstFrame). Target: start at most 150 ms on the 2-core development
// machine with software GL.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Starts the program with mode and the given environment additions, reads what it prints;
// the time it reports, or -1.
double RunOnce(const char* mode, const std::vector<std::string>& env) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return -1;
    const std::string program = ZEV_RUNTIME_DIR "/zev";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execl(program.c_str(), program.c_str(), mode, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::size_t colon = text.find(": ");
    return colon == std::string::npos ? -1 : std::atof(text.c_str() + colon + 2);
}

void BM_StartToFirstFrame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("config/Pelmora"));
    QDir().mkpath(root + QStringLiteral("small"));
    for (int i = 0; i < 20; ++i)
        QFile(root + QStringLiteral("small/file%1.txt").arg(i)).open(QIODevice::WriteOnly);
    QFile ini(root + QStringLiteral("config/Pelmora/ZEV.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no settings file");
        return;
    }
    ini.write(QStringLiteral("[Position]\nMaximized=0\nFormLeft=0\nFormTop=0\nFormWidth=1200\nFormHeight=900\n"
                             "[Dirmy]\nOne=%1small/\nTwo=%1small/\n[Conf]\nHints=0\n")
                  .arg(root)
                  .toUtf8());
    ini.close();
    const std::string home = QFile::encodeName(root).toStdString();
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + home + "config", "XDG_DATA_HOME=" + home + "data",
                                       "ZEV_NO_GL_HINT=1", "ZEV_DATA_DIR=" ZEV_RUNTIME_DIR};

    double start = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double bare = RunOnce("--measure-start=bare", env);
        state.ResumeTiming();
        const double scene = RunOnce("--measure-start", env);
        if (bare <= 0 || scene <= 0) {
            state.SkipWithError("the program did not report its first frame");
            return;
        }
        floor += bare;
        start += scene;
    }
    const double n = double(state.iterations());
    state.counters["start_ms"] = start / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = start / floor;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
