#include "panels/entry_collector.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zev {

namespace {

// Key order; equal keys in the order they were added, so that the first of them stays.
struct RecordLess {
    template <typename R>
    bool operator()(const R& a, const R& b) const {
        const int c = CompareNameKeys(a.entry->Key, b.entry->Key);
        return c != 0 ? c < 0 : a.index < b.index;
    }
};

qint64 Nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void FillFromStat(Myf& item, const struct stat& st) {
    item.Size = qint64(st.st_size);
    item.Mode = quint32(st.st_mode);
    item.ModifiedNs = Nanoseconds(st.st_mtim);
    item.AccessedNs = Nanoseconds(st.st_atim);
    item.ChangedNs = Nanoseconds(st.st_ctim);
    item.Uid = quint32(st.st_uid);
    item.Gid = quint32(st.st_gid);
}

bool SameName(const NameKey& a, const NameKey& b) {
    return a.Text() == b.Text() && a.RawName() == b.RawName();
}

// From this many entries on, the last merge and the making of the entries run in two halves.
constexpr size_t kParallelFinish = 16384;

} // namespace

EntryCollector::~EntryCollector() {
    StopHelper();
}

void EntryCollector::StopHelper() {
    if (m_helper.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_helper.join();
    }
}

void EntryCollector::Add(const char* name, size_t length, unsigned char type) {
    if (!m_filling) {
        m_filling = std::make_unique<Batch>();
        m_filling->first = quint32(m_batches.size() * m_batchSize);
        m_filling->bytes.reserve(m_batchSize * 24);
        m_filling->ends.reserve(m_batchSize);
        m_filling->types.reserve(m_batchSize);
    }
    Batch& b = *m_filling;
    b.bytes.append(name, length);
    b.ends.push_back(quint32(b.bytes.size()));
    b.bytes.push_back('\0');
    b.types.push_back(type);
    if (b.ends.size() == m_batchSize) {
        m_batches.push_back(std::move(m_filling));
        Hand(m_batches.back().get());
    }
}

void EntryCollector::Process(Batch& batch, RunStack& runs) const {
    const size_t n = batch.ends.size();
    batch.entries.resize(n);
    Run run;
    run.reserve(n);
    quint32 begin = 0;
    for (size_t i = 0; i < n; ++i) {
        const char* raw = batch.bytes.data() + begin;
        const QByteArrayView bytes(raw, qsizetype(batch.ends[i] - begin));
        begin = batch.ends[i] + 1;
        NameList::Entry& entry = batch.entries[i];
        Myf& item = entry.Item;
        bool isDirectory = false;
        struct stat st;
        if (::fstatat(m_directoryFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                item.Attr |= kAttrSymlink;
                struct stat target;
                if (::fstatat(m_directoryFd, raw, &target, 0) == 0)
                    st = target; // a link shows as what it points to; a dangling one as itself
            }
            isDirectory = S_ISDIR(st.st_mode);
            FillFromStat(item, st);
        } else if (errno == ENOENT) {
            continue; // removed since readdir saw it
        } else {
            isDirectory = batch.types[i] == DT_DIR; // no search permission: name and kind only
        }
        if (raw[0] == '.')
            item.Attr |= kAttrHidden;
        if (isDirectory)
            item.Attr |= kAttrDirectory;
        item.Name = QString::fromUtf8(bytes);
        if (item.Name.contains(QChar::ReplacementCharacter) && !bytes.isValidUtf8())
            item.RawName = bytes.toByteArray();
        entry.Key = NameKey(MakeNameKey(item.Name, isDirectory), item.RawName);
        run.push_back(Record{batch.first + quint32(i), &entry});
    }
    std::sort(run.begin(), run.end(), RecordLess());
    // Merge while the newest run is as long as the one before: every entry takes part in
    // about log2(batches) merges, as in a merge sort, and most of them happen while reading.
    runs.push_back(std::move(run));
    while (runs.size() >= 2 && runs.back().size() >= runs[runs.size() - 2].size())
        MergeLastTwo(runs);
}

void EntryCollector::MergeLastTwo(RunStack& runs) {
    Run& a = runs[runs.size() - 2];
    Run& b = runs.back();
    Run merged(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin(), RecordLess());
    runs.pop_back();
    runs.back() = std::move(merged);
}

void EntryCollector::Collapse(RunStack& runs) {
    // The last runs, shortest first.
    while (runs.size() >= 2)
        MergeLastTwo(runs);
}

EntryCollector::Run EntryCollector::MergeInTwo(Run a, Run b) {
    if (a.size() < b.size())
        std::swap(a, b);
    Run merged(a.size() + b.size());
    if (merged.size() < kParallelFinish || b.empty()) {
        std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin(), RecordLess());
        return merged;
    }
    // Split at the middle of the longer run: what comes before it in the shorter run goes into
    // the first half of the result, merged on a second thread while this one does the rest.
    const auto aMiddle = a.begin() + ptrdiff_t(a.size() / 2);
    const auto bMiddle = std::lower_bound(b.begin(), b.end(), *aMiddle, RecordLess());
    const auto outMiddle = merged.begin() + (aMiddle - a.begin()) + (bMiddle - b.begin());
    try {
        std::jthread first([&] { std::merge(a.begin(), aMiddle, b.begin(), bMiddle, merged.begin(), RecordLess()); });
        std::merge(aMiddle, a.end(), bMiddle, b.end(), outMiddle, RecordLess());
    } catch (const std::system_error&) {
        std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin(), RecordLess());
    }
    return merged;
}

size_t EntryCollector::MakeEntries(const Run& order, size_t begin, size_t end, NameList::Entry* out) {
    // The entries are spread over the batches in the order they were read: fetching the ones a
    // few steps ahead hides most of the waiting for memory.
    constexpr size_t kAhead = 8;
    NameList::Entry* const first = out;
    const NameKey* previous = nullptr;
    for (size_t k = begin; k < end; ++k) {
        if (k + kAhead < end) {
            const char* ahead = reinterpret_cast<const char*>(order[k + kAhead].entry);
            for (size_t line = 0; line < sizeof(NameList::Entry); line += 64)
                __builtin_prefetch(ahead + line, 1);
        }
        NameList::Entry& entry = *order[k].entry;
        // Keys compare equal only for the same text and bytes, which the text shows without
        // reaching for the collation keys: the same name twice (a directory changing while it
        // is read) keeps the first.
        if (previous && SameName(*previous, entry.Key))
            continue;
        *out = std::move(entry);
        previous = &out->Key;
        ++out;
    }
    return size_t(out - first);
}

void EntryCollector::Hand(Batch* batch) {
    if (!m_helper.joinable() && !m_noHelper) {
        // The first full batch: a folder this large is worth the thread.
        try {
            m_helper = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            m_noHelper = true; // no thread to be had: the work is done by the reader at the end
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(batch);
    }
    m_wake.notify_one();
}

EntryCollector::Batch* EntryCollector::Take() {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty() || m_stop)
        return nullptr;
    Batch* batch = m_queue.front();
    m_queue.pop_front();
    return batch;
}

void EntryCollector::Work() {
    if (m_beforeLookups)
        m_beforeLookups();
    {
        std::lock_guard lock(m_mutex);
        m_lookupsReady = true;
    }
    m_readyWake.notify_all();
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_closed || !m_queue.empty(); });
            if (m_stop)
                return;
            if (m_queue.empty()) {
                lock.unlock();
                // Beside the reader doing the same with its own runs (and whatever it was
                // given to do meanwhile): the last merges, and room for the entries.
                Collapse(m_helperRuns);
                m_final.resize(m_total);
                return;
            }
            batch = m_queue.front();
            m_queue.pop_front();
        }
        Process(*batch, m_helperRuns);
    }
}

bool EntryCollector::Finish(NameList& names, const std::function<bool()>& cancelled,
                            const std::function<void(size_t)>& beside) {
    names.Clear();
    if (m_filling && !m_filling->ends.empty()) {
        m_batches.push_back(std::move(m_filling));
        Hand(m_batches.back().get());
    }
    m_filling.reset();
    {
        std::lock_guard lock(m_mutex);
        m_total = m_batches.empty() ? 0 : (m_batches.size() - 1) * m_batchSize + m_batches.back()->ends.size();
        m_closed = true;
    }
    m_wake.notify_one();
    if (m_helper.joinable()) {
        std::unique_lock lock(m_mutex);
        m_readyWake.wait(lock, [this] { return m_lookupsReady; });
    } else if (m_beforeLookups) {
        m_beforeLookups();
    }
    // The reader takes its share of the batches left.
    while (Batch* batch = Take()) {
        if (cancelled && cancelled()) {
            StopHelper();
            return false;
        }
        Process(*batch, m_readerRuns);
    }
    Collapse(m_readerRuns);
    if (beside)
        beside(m_total);
    if (m_helper.joinable())
        m_helper.join();
    else
        m_final.resize(m_total);
    Run order;
    if (!m_readerRuns.empty() && !m_helperRuns.empty())
        order = MergeInTwo(std::move(m_readerRuns.front()), std::move(m_helperRuns.front()));
    else if (!m_readerRuns.empty())
        order = std::move(m_readerRuns.front());
    else if (!m_helperRuns.empty())
        order = std::move(m_helperRuns.front());
    m_readerRuns.clear();
    m_helperRuns.clear();

    const size_t n = order.size();
    std::vector<NameList::Entry> entries = std::move(m_final);
    size_t made = 0;
    bool done = false;
    if (n >= kParallelFinish) {
        // The second half starts after the copies of the first half's last name, and is made
        // in place at its own index; should the first half come out shorter (copies left
        // out), the second moves up behind it.
        size_t middle = n / 2;
        while (middle < n && SameName(order[n / 2 - 1].entry->Key, order[middle].entry->Key))
            ++middle;
        try {
            size_t second = 0;
            {
                std::jthread other([&] { second = MakeEntries(order, middle, n, entries.data() + middle); });
                made = MakeEntries(order, 0, n / 2, entries.data());
            }
            if (made < middle)
                std::move(entries.begin() + ptrdiff_t(middle), entries.begin() + ptrdiff_t(middle + second),
                          entries.begin() + ptrdiff_t(made));
            made += second;
            done = true;
        } catch (const std::system_error&) {
        }
    }
    if (!done)
        made = MakeEntries(order, 0, n, entries.data());
    entries.resize(made);
    m_batches.clear();
    names.AdoptSorted(std::move(entries));
    return true;
}

} // namespace zev
