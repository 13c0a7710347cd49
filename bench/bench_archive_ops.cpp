// Unpacking and packing against the command-line tools, each in the same run.
//
// BM_ExtractZip/N: a ZIP of N small deflated members (in 40 folders), unpacked whole with
// ExtractArchives; floor `unzip -q -o archive -d folder`.
// BM_AddToZip/N: N small files in 20 folders packed into a new ZIP with AddToArchive; floor
// `zip -q -r`.
// BM_ExtractTarGz/N: a tar.gz of N small files (made with tar), unpacked whole; floor
// `tar -xzf archive -C folder`.
//
// Every iteration empties both target folders (untimed), runs the floor (untimed, as a whole
// process spawned with posix_spawn) and then the timed routine. "ratio" = routine time / floor
// time; targets: at most 1 for the ZIP benchmarks, 1.2 for tar.gz.

#include "archives/archive_ops.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

// Passed to posix_spawn so that each spawned tool inherits the benchmark's own environment, PATH
// and locale included.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Finds the first argument on PATH and spawns it with stdout and stderr sent to /dev/null, then
// blocks until it exits. Returns false when the program is not found or cannot be spawned;
// otherwise returns true only for a normal exit with status 0, so death by a signal also counts as
// failure.
bool Run(const QStringList& arguments) {
    const QByteArray program = QFile::encodeName(QStandardPaths::findExecutable(arguments.first()));
    if (program.isEmpty())
        return false;
    // The encoded arguments live in this vector because argv holds raw pointers into their
    // buffers, and those pointers must stay valid until posix_spawn returns.
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    // The null terminator that exec-style argument vectors require.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The path is already resolved by findExecutable, so posix_spawn is used rather than the
    // PATH-searching posix_spawnp.
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Member content depends only on i, so the fixtures can be rebuilt the same way each time. For
// example, i = 3 gives the text line followed by 43 'd' characters (40 + 3 % 200 and 'a' + 3).
// Payload lengths cycle through 40 to 239 bytes.
QByteArray MemberText(int i) {
    return "member " + QByteArray::number(i) + " holds a line or two of ordinary text\n" +
           QByteArray(40 + i % 200, char('a' + i % 26)) + '\n';
}

// A folder tree of n small files below dir/src.
bool MakeTree(const QString& dir, int n, int folders) {
    // Files are spread round-robin over the folders: with 40 folders, i = 45 lands in folder5. The
    // first failed open or write stops the loop and returns false.
    for (int i = 0; i < n; ++i) {
        const QString folder = dir + QString("/src/folder%1/").arg(i % folders);
        QDir().mkpath(folder);
        QFile f(folder + QString("member_%1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(MemberText(i)) < 0)
            return false;
    }
    return true;
}

// The archive path lies inside dir, so the archive is deleted when the fixture is destroyed.
struct Fixture {
    QTemporaryDir dir;
    QString archive;
};

// Each archive is cached per n in a function-local static map, so it is built only once per
// process no matter how often the benchmark runs.
const Fixture* ZipFixture(int n) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[n];
    if (f)
        return f.get();
    f = std::make_unique<Fixture>();
    f->archive = f->dir.filePath(QString("m%1.zip").arg(n));
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(f->archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return nullptr;
    // libzip's zip_source_buffer does not copy the data and only reads it at zip_close. These
    // buffers must therefore outlive the loop and stay alive until the archive is closed.
    std::vector<QByteArray> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        data[size_t(i)] = MemberText(i);
        // Names such as folder5/member_45.txt, with no separate folder entries; members use
        // libzip's default compression.
        const QByteArray name = "folder" + QByteArray::number(i % 40) + "/member_" + QByteArray::number(i) + ".txt";
        zip_source_t* src = zip_source_buffer(z, data[size_t(i)].constData(), zip_uint64_t(data[size_t(i)].size()), 0);
        if (!src || zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0)
            return nullptr;
    }
    if (zip_close(z) != 0)
        return nullptr;
    return f.get();
}

const Fixture* TarGzFixture(int n) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[n];
    if (f)
        return f.get();
    f = std::make_unique<Fixture>();
    f->archive = f->dir.filePath(QString("m%1.tar.gz").arg(n));
    // The tree is archived relative to the fixture folder, so every member path starts with src/.
    if (!MakeTree(f->dir.path(), n, 40) || !Run({"tar", "-czf", f->archive, "-C", f->dir.path(), "src"}))
        return nullptr;
    // Only the archive remains in the fixture folder; the unpacked source tree is not needed after
    // packing.
    QDir(f->dir.path() + "/src").removeRecursively();
    return f.get();
}

// Runs floor and routine per iteration with fresh targets; reports the ratio.
void Compare(benchmark::State& state, const QString& scratch, const std::function<bool()>& floor,
             const std::function<bool()>& routine, const std::function<void()>& reset) {
    // Both durations are measured by hand with steady_clock and summed over all iterations. The
    // floor runs while the benchmark's clock is paused, so only the routine counts toward the
    // reported time.
    double floorSeconds = 0;
    double routineSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the targets happens while timing is paused, so deleting the previous output is
        // never charged to either side.
        reset();
        const auto f0 = Clock::now();
        const bool floorOk = floor();
        floorSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
        if (!floorOk) {
            // The break ends the loop at once, so the partial sums cover only the iterations that
            // succeeded.
            state.SkipWithError("the floor failed");
            break;
        }
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const bool ok = routine();
        routineSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("the routine failed");
            break;
        }
    }
    (void)scratch;
    // The guard avoids division by zero when no floor run was ever timed.
    if (floorSeconds > 0)
        state.counters["ratio"] = routineSeconds / floorSeconds;
    if (state.iterations() > 0)
        state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
}

void BM_ExtractZip(benchmark::State& state) {
    const int n = int(state.range(0));
    const Fixture* fixture = ZipFixture(n);
    QTemporaryDir scratch;
    if (!fixture || QStandardPaths::findExecutable("unzip").isEmpty()) {
        state.SkipWithError("no fixture or no unzip");
        return;
    }
    // Separate target folders keep the tool and the routine from writing over each other's output.
    const QString a = scratch.path() + "/floor", b = scratch.path() + "/ours";
    zev::ArchiveEnvironment env;
    Compare(
        state, scratch.path(), [&] { return Run({"unzip", "-q", "-o", fixture->archive, "-d", a}); },
        [&] { return zev::ExtractArchives(env, {fixture->archive}, b, false).Ok; },
        [&] {
            QDir(a).removeRecursively();
            QDir(b).removeRecursively();
        });
    // One item per archive member.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_AddToZip(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir scratch;
    if (!MakeTree(scratch.path(), n, 20) || QStandardPaths::findExecutable("zip").isEmpty()) {
        state.SkipWithError("no tree or no zip");
        return;
    }
    const QString source = scratch.path() + "/src";
    const QString a = scratch.path() + "/floor.zip", b = scratch.path() + "/ours.zip";
    zev::ArchiveEnvironment env;
    Compare(
        state, scratch.path(), [&] { return Run({"zip", "-q", "-r", a, source}); },
        [&] { return zev::AddToArchive(env, b, {source}, "").Ok; },
        [&] {
            // Both archives are deleted before each run because zip would otherwise update the
            // existing file instead of building it anew.
            QFile::remove(a);
            QFile::remove(b);
        });
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ExtractTarGz(benchmark::State& state) {
    const int n = int(state.range(0));
    const Fixture* fixture = TarGzFixture(n);
    QTemporaryDir scratch;
    if (!fixture) {
        state.SkipWithError("no fixture (tar)");
        return;
    }
    const QString a = scratch.path() + "/floor", b = scratch.path() + "/ours";
    zev::ArchiveEnvironment env;
    Compare(
        state, scratch.path(),
        [&] {
            // `tar -C` requires the folder to exist already, whereas `unzip -d` creates it.
            QDir().mkpath(a);
            return Run({"tar", "-xzf", fixture->archive, "-C", a});
        },
        [&] { return zev::ExtractArchives(env, {fixture->archive}, b, false).Ok; },
        [&] {
            QDir(a).removeRecursively();
            QDir(b).removeRecursively();
        });
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// Each benchmark uses a fixed iteration count because every iteration spawns a process and
// rewrites thousands of files; real time is reported so that child processes and disk waits are
// included.
BENCHMARK(BM_ExtractZip)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AddToZip)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ExtractTarGz)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
