// Loading a folder of many entries into a panel's model, against the bare system calls.
//
// BM_LoadFolder/N: a folder of N entries (about 1% directories, files of 20 extensions) made
// once in a temporary folder, loaded with LoadPanelContent: enumeration, keys, collation sort
// keys, sort, type and icon names, rows.
//
// Ratio: the function loads the folder once untimed (page cache, MIME cache and collator warm),
// then in every iteration runs the floor - a bare readdir + fstatat loop over the same folder -
// with the benchmark's timing paused, followed by the timed load. The counter "ratio" is the
// summed load time divided by the summed floor time, both measured side by side in the same
// iterations; "floor_ms" is the mean floor. The target is a ratio of at most 1.3.

#include "panels/panel_loader.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kExtensions[] = {"txt", "doc", "jpg", "png", "mp3", "c",   "h",   "cpp", "zip", "rar",
                                   "pdf", "html", "xml", "json", "gz", "odt", "xls", "avi", "log", "md"};

// The folder of n entries, made on first use and removed at exit.
QString Folder(int n) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[n];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QByteArray base = QFile::encodeName(dir->path()) + '/';
        for (int i = 0; i < n; ++i) {
            if (i % 100 == 0) {
                ::mkdir((base + "Folder " + QByteArray::number(i)).constData(), 0755);
                continue;
            }
            // Names of varied shape, so that the collation has real work.
            const QByteArray name = base + (i % 3 == 0 ? "Report_" : i % 3 == 1 ? "photo-" : "notes ") +
                                    QByteArray::number((i * 7919) % 1000003) + '.' + kExtensions[i % 20];
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return dir->path() + '/';
}

// The floor: what any listing of the folder must do at least.
long BareScan(const QByteArray& path) {
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return 0;
    const int fd = ::dirfd(dir);
    long count = 0;
    struct stat st;
    while (const dirent* e = ::readdir(dir)) {
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            ++count;
        benchmark::DoNotOptimize(st);
    }
    ::closedir(dir);
    return count;
}

void BM_LoadFolder(benchmark::State& state) {
    const int n = int(state.range(0));
    // A real collation, as users have it (the machine's locale may be "C", which compares
    // code points and would flatter the sort).
    zev::SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString folder = Folder(n);
    const QByteArray native = QFile::encodeName(folder);
    zev::LoadRequest request;
    request.Location = folder;
    {
        const zev::LoadedPanel warm = zev::LoadPanelContent(request);
        if (warm.Content.Rows.size() != size_t(n)) {
            state.SkipWithError("folder was not made completely");
            return;
        }
    }
    // The floor runs before every timed load, outside the benchmark's own timing, so that both
    // see the same machine: on a shared machine the load of other processes changes by the second.
    double floorSeconds = 0;
    double loadSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto f0 = Clock::now();
        benchmark::DoNotOptimize(BareScan(native));
        floorSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        zev::LoadedPanel loaded = zev::LoadPanelContent(request);
        benchmark::DoNotOptimize(loaded.Content.Rows.data());
        loadSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        loaded = zev::LoadedPanel(); // freeing the rows is not part of loading them
        state.ResumeTiming();
    }
    state.counters["ratio"] = loadSeconds / floorSeconds;
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_LoadFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
