// Listing a ZIP of many members into an ArchiveListing, against `unzip -l`.
//
// BM_ListZip/N: a ZIP of N small members (in a few dozen folders, without folder entries) made
// once with libzip in a temporary folder, listed with ListZipArchive (no cache).
//
// Ratio: the function lists the archive once untimed (page cache warm), then in every iteration
// runs the floor - a whole `unzip -l` process over the same archive, spawned with posix_spawn,
// its output to /dev/null, until it exits - with the benchmark's timing paused, followed by the
// timed listing. The counter "ratio" is the summed listing time divided by the summed floor
// time; "floor_ms" is the mean floor. The target is a ratio of at most 1.

#include "archives/archive_listing.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct ZipFixture {
    QTemporaryDir dir;
    QString path;
};

const ZipFixture* MakeZipFixture(int n) {
    static std::map<int, std::unique_ptr<ZipFixture>> fixtures;
    auto& fixture = fixtures[n];
    if (fixture)
        return fixture.get();
    fixture = std::make_unique<ZipFixture>();
    fixture->path = fixture->dir.filePath(QString("members%1.zip").arg(n));
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(fixture->path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return nullptr;
    static const char kData[] = "some member content\n";
    for (int i = 0; i < n; ++i) {
        const QByteArray name = "folder" + QByteArray::number(i % 40) + "/member_" + QByteArray::number(i) + ".txt";
        zip_source_t* src = zip_source_buffer(z, kData, sizeof kData - 1, 0);
        const zip_int64_t index = src ? zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(src);
            zip_discard(z);
            return nullptr;
        }
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0)
        return nullptr;
    return fixture.get();
}

// Runs `unzip -l archive` to completion with its output discarded; false when it cannot run.
bool RunUnzipList(const QByteArray& unzip, const QByteArray& archive) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(unzip.constData()), const_cast<char*>("-l"),
                    const_cast<char*>(archive.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, unzip.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ListZip(benchmark::State& state) {
    const int n = int(state.range(0));
    const ZipFixture* fixture = MakeZipFixture(n);
    if (!fixture) {
        state.SkipWithError("could not make the ZIP");
        return;
    }
    const QByteArray unzip = QFile::encodeName(QStandardPaths::findExecutable("unzip"));
    const QByteArray archive = QFile::encodeName(fixture->path);
    if (unzip.isEmpty() || !RunUnzipList(unzip, archive)) {
        state.SkipWithError("unzip is not available");
        return;
    }
    zev::ArchiveListing listing;
    if (zev::ListZipArchive(fixture->path, listing).Status != zev::ListStatus::Complete || listing.size() != n + 1) {
        state.SkipWithError("listing failed");
        return;
    }
    // The floor runs before every timed listing, outside the benchmark's own timing, so that
    // both see the same machine.
    double floorSeconds = 0;
    double listSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto f0 = Clock::now();
        RunUnzipList(unzip, archive);
        floorSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        zev::ArchiveListing out;
        zev::ListZipArchive(fixture->path, out);
        benchmark::DoNotOptimize(out.data());
        listSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["ratio"] = listSeconds / floorSeconds;
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_ListZip)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
