// Re-sorting a side and finding files, each against its floor.
//
// BM_SortRows/N: N rows of a loaded folder (names of varied shape with numbers, sizes, times)
// re-sorted in turn by name (natural, case-insensitive: a collation sort key per row), by size
// descending and by name again, rows moving with their names as a side's do. Floor: std::sort
// of indices over the same natural sort keys, made beforehand (the bare comparison sort the
// re-sort cannot go below). Counters: ratio, floor_ms; the target is at most 100 ms a re-sort.
//
// BM_FindFiles/N: a tree of N files in folders of 100, searched by the mask "*.txt" (a tenth of
// the files). Floor: `find DIR -name '*.txt'` over the same tree, run in the same iterations.
// Counter ratio: the target is at most 1.5.

#include "panels/file_search.h"
#include "panels/panel_loader.h"
#include "panels/sort_order.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kExtensions[] = {"txt", "doc", "jpg", "png", "mp3", "c", "h", "cpp", "zip", "pdf"};

void MakeNames(int n, zev::NameList& names, std::vector<zev::Finfo>& rows) {
    names.Clear();
    names.Reserve(n);
    for (int i = 0; i < n; ++i) {
        zev::Myf item;
        const bool dir = i % 100 == 0;
        item.Name = QStringLiteral("%1%2%3")
                        .arg(i % 3 == 0   ? "Report_"
                             : i % 3 == 1 ? "photo-"
                                          : "Notes ")
                        .arg((i * 7919) % 1000003)
                        .arg(dir ? QString() : QStringLiteral(".") + QLatin1String(kExtensions[i % 10]));
        item.Attr = dir ? zev::kAttrDirectory : 0;
        item.Size = (qint64(i) * 104729) % 10000000;
        item.ModifiedNs = (qint64(i) * 15485863) % 1000000000000;
        zev::NameKey key = zev::NameKey::Deferred(zev::MakeNameKey(item.Name, dir));
        names.AppendUnsorted(std::move(key), std::move(item));
    }
    names.SortAndDeduplicate();
    zev::MakeRows(names, rows);
}

void BM_SortRows(benchmark::State& state) {
    const int n = int(state.range(0));
    zev::SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    zev::NameList names;
    std::vector<zev::Finfo> rows;
    MakeNames(n, names, rows);

    // The floor's keys, made once.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        keys.push_back(zev::NaturalCollator().sortKey(names.Item(i).Name));
    std::vector<int> order(static_cast<size_t>(n), 0);

    const zev::SortOrder orders[] = {{zev::SortField::Name, false}, {zev::SortField::Size, true}};
    double floorSeconds = 0;
    double sortSeconds = 0;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        const auto f0 = Clock::now();
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
        floorSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
        benchmark::DoNotOptimize(order.data());
        state.ResumeTiming();
        const auto t0 = Clock::now();
        zev::SortNames(names, &rows, orders[k++ % 2]);
        sortSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["ratio"] = sortSeconds / floorSeconds;
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.counters["sort_ms"] = sortSeconds * 1000 / double(state.iterations());
}

// The tree of n files, made on first use and removed at exit.
QString Tree(int n) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> trees;
    auto& dir = trees[n];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QByteArray base = QFile::encodeName(dir->path()) + '/';
        QByteArray folder;
        for (int i = 0; i < n; ++i) {
            if (i % 100 == 0) {
                // Folders two deep: d12/f1234/.
                folder = base + "d" + QByteArray::number(i / 10000) + '/';
                ::mkdir(folder.constData(), 0755);
                folder += "f" + QByteArray::number(i / 100) + '/';
                ::mkdir(folder.constData(), 0755);
            }
            const QByteArray name = folder + "file_" + QByteArray::number(i) + '.' + kExtensions[i % 10];
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return dir->path() + '/';
}

void BM_FindFiles(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString tree = Tree(n);
    zev::SearchRequest request;
    request.StartFolder = tree;
    request.Masks = {QStringLiteral("*.txt")};
    if (zev::FindFiles(request).Hits.size() != size_t(n / 10)) { // warm the caches, check the tree
        state.SkipWithError("tree was not made completely");
        return;
    }
    double floorSeconds = 0;
    double findSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        const auto f0 = Clock::now();
        find.start(QStringLiteral("find"), {tree, QStringLiteral("-name"), QStringLiteral("*.txt")});
        find.waitForFinished(-1);
        floorSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        zev::SearchResult found = zev::FindFiles(request);
        findSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(found.Hits.data());
        state.PauseTiming();
        found = zev::SearchResult();
        state.ResumeTiming();
    }
    state.counters["ratio"] = findSeconds / floorSeconds;
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_SortRows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindFiles)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
