// The file-operation engine against the system's own tools, each measured in the same run.
//
// BM_CopyTree/N: a tree of N small files (folders of 100 files, 200 bytes each) copied with
// CopyItem; floor: `cp -r` of the same tree. BM_CopyBigFile: one 512 MB file, CopyItem against
// `cp`. BM_DeleteTree/N: DeleteItem against `rm -rf` of the same tree. BM_TrashTree/N: TrashItem
// of the tree into a trash folder on the same volume against one rename of it there.
//
// Every iteration runs the floor and the engine on fresh copies (made and removed with the
// timing paused); "ratio" is the summed engine time over the summed floor time.

#include "fileops/file_engine.h"
#include "fileops/trash.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace zev::fileops;

// Scratch space under /tmp, removed at exit.
struct Scratch {
    QByteArray root;
    Scratch() {
        char tmpl[] = "/tmp/zev-bench-fileops-XXXXXX";
        root = ::mkdtemp(tmpl);
    }
    ~Scratch() {
        OpContext ctx;
        DeleteItem(ctx, root);
    }
};

Scratch& Space() {
    static Scratch s;
    return s;
}

bool Run(std::initializer_list<const char*> argv) {
    std::vector<char*> args;
    for (const char* a : argv)
        args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteFile(const QByteArray& path, qint64 size) {
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray block(int(std::min<qint64>(size, 1 << 20)), 'z');
    for (qint64 done = 0; done < size; done += block.size())
        f.write(block.constData(), std::min<qint64>(block.size(), size - done));
}

// The tree of n files, made once.
QByteArray Tree(int n) {
    const QByteArray tree = Space().root + "/tree" + QByteArray::number(n);
    if (QFileInfo::exists(QFile::decodeName(tree)))
        return tree;
    ::mkdir(tree.constData(), 0755);
    for (int i = 0; i < n; ++i) {
        const QByteArray dir = tree + "/d" + QByteArray::number(i / 100);
        if (i % 100 == 0)
            ::mkdir(dir.constData(), 0755);
        WriteFile(dir + "/file" + QByteArray::number(i) + ".txt", 200);
    }
    return tree;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void Remove(const QByteArray& path) {
    OpContext ctx;
    DeleteItem(ctx, path);
}

void Report(benchmark::State& state, double ours, double floor) {
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["floor_ms"] = floor * 1000 / double(state.iterations());
}

void BM_CopyTree(benchmark::State& state) {
    const QByteArray tree = Tree(int(state.range(0)));
    const QByteArray dest = Space().root + "/copy";
    ::mkdir(dest.constData(), 0755);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray floorDest = Space().root + "/cp";
        auto t0 = Clock::now();
        Run({"cp", "-r", tree.constData(), floorDest.constData()});
        floor += Seconds(t0, Clock::now());
        Remove(floorDest);
        state.ResumeTiming();
        t0 = Clock::now();
        OpContext ctx;
        if (!CopyItem(ctx, tree, dest))
            state.SkipWithError("copy failed");
        ours += Seconds(t0, Clock::now());
        state.PauseTiming();
        Remove(dest + "/" + zev::fileops::BaseName(tree));
        state.ResumeTiming();
    }
    Report(state, ours, floor);
}
BENCHMARK(BM_CopyTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyBigFile(benchmark::State& state) {
    const QByteArray big = Space().root + "/big.bin";
    WriteFile(big, qint64(512) << 20);
    const QByteArray dest = Space().root + "/bigcopy";
    ::mkdir(dest.constData(), 0755);
    const QByteArray floorDest = Space().root + "/big.cp";
    double ours = 0, floor = 0, syncedFloor = 0;
    // Two floors: cp alone leaves the copy in the page cache, while ours is on the disk before it
    // gets its name; "cp, then sync of that file" is the floor a copy that survives a crash has.
    auto runFloor = [&] {
        ::sync();
        const auto t0 = Clock::now();
        Run({"cp", big.constData(), floorDest.constData()});
        const auto t1 = Clock::now();
        Run({"sync", floorDest.constData()});
        floor += Seconds(t0, t1);
        syncedFloor += Seconds(t0, Clock::now());
    };
    int i = 0;
    for (auto _ : state) {
        // Write-back of one copy slows the next: they take turns going first, each after a sync.
        state.PauseTiming();
        if (i % 2 == 0)
            runFloor();
        ::sync(); // both copies start with no write-back of the other pending
        state.ResumeTiming();
        const auto t0 = Clock::now();
        OpContext ctx;
        if (!CopyItem(ctx, big, dest))
            state.SkipWithError("copy failed");
        ours += Seconds(t0, Clock::now());
        state.PauseTiming();
        if (i++ % 2 == 1)
            runFloor();
        ::unlink(floorDest.constData());
        ::unlink((dest + "/big.bin").constData());
        state.ResumeTiming();
    }
    ::unlink(big.constData());
    Report(state, ours, floor);
    state.counters["ratio_synced"] = syncedFloor > 0 ? ours / syncedFloor : 0;
}
// Write-back makes single runs of a large copy scatter: five repetitions give the ratio's mean
// and standard deviation (ratio_mean, ratio_stddev).
BENCHMARK(BM_CopyBigFile)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

void BM_DeleteTree(benchmark::State& state) {
    const QByteArray tree = Tree(int(state.range(0)));
    double ours = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray a = Space().root + "/del-a", b = Space().root + "/del-b";
        Run({"cp", "-r", tree.constData(), a.constData()});
        Run({"cp", "-r", tree.constData(), b.constData()});
        auto t0 = Clock::now();
        Run({"rm", "-rf", a.constData()});
        floor += Seconds(t0, Clock::now());
        state.ResumeTiming();
        t0 = Clock::now();
        OpContext ctx;
        if (!DeleteItem(ctx, b))
            state.SkipWithError("delete failed");
        ours += Seconds(t0, Clock::now());
    }
    Report(state, ours, floor);
}
BENCHMARK(BM_DeleteTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TrashTree(benchmark::State& state) {
    const QByteArray tree = Tree(int(state.range(0)));
    const QByteArray trash = Space().root + "/Trash";
    ::mkdir(trash.constData(), 0700);
    ::mkdir((trash + "/files").constData(), 0700);
    ::mkdir((trash + "/info").constData(), 0700);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray a = Space().root + "/trash-a", b = Space().root + "/trash-b";
        Run({"cp", "-r", tree.constData(), a.constData()});
        Run({"cp", "-r", tree.constData(), b.constData()});
        auto t0 = Clock::now();
        ::rename(a.constData(), (trash + "/files/floor").constData());
        floor += Seconds(t0, Clock::now());
        state.ResumeTiming();
        t0 = Clock::now();
        OpContext ctx;
        if (!TrashItem(ctx, b, nullptr, trash))
            state.SkipWithError("trash failed");
        ours += Seconds(t0, Clock::now());
        state.PauseTiming();
        Remove(trash + "/files/floor");
        Remove(trash + "/files/trash-b");
        ::unlink((trash + "/info/trash-b.trashinfo").constData());
        state.ResumeTiming();
    }
    Report(state, ours, floor);
}
BENCHMARK(BM_TrashTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
