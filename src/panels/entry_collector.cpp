#include "panels/entry_collector.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zev {

namespace {

// Key order; equal keys in the order they were added, so that the first of them stays.
struct RecordLess {
    template <typename R>
    bool operator()(const R& a, const R& b) const {
        const int c = CompareNameKeys(*a.key, *b.key);
        return c != 0 ? c < 0 : a.index < b.index;
    }
};

} // namespace

EntryCollector::~EntryCollector() {
    if (m_helper.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_helper.join();
    }
}

void EntryCollector::Add(const char* name, size_t length, Myf&& item) {
    if (m_filling.ends.empty())
        m_filling.first = quint32(m_items.size());
    m_filling.bytes.append(name, length);
    m_filling.ends.push_back(quint32(m_filling.bytes.size()));
    m_filling.directories.push_back(item.IsDirectory());
    m_items.push_back(std::move(item));
    if (m_filling.ends.size() == kBatch)
        Hand(std::exchange(m_filling, Batch()));
}

void EntryCollector::Process(Batch& batch) {
    const size_t n = batch.ends.size();
    batch.names.reserve(n);
    batch.raws.reserve(n);
    batch.keys.reserve(n);
    quint32 begin = 0;
    for (size_t i = 0; i < n; ++i) {
        const QByteArrayView bytes(batch.bytes.data() + begin, qsizetype(batch.ends[i] - begin));
        begin = batch.ends[i];
        QString name = QString::fromUtf8(bytes);
        QByteArray raw;
        if (name.contains(QChar::ReplacementCharacter) && !bytes.isValidUtf8())
            raw = bytes.toByteArray();
        batch.keys.emplace_back(MakeNameKey(name, batch.directories[i]), raw);
        batch.names.push_back(std::move(name));
        batch.raws.push_back(std::move(raw));
    }
    Run run(n);
    for (size_t i = 0; i < n; ++i)
        run[i] = Record{batch.first + quint32(i), &batch.keys[i]};
    std::sort(run.begin(), run.end(), RecordLess());
    m_done.push_back(std::move(batch)); // moves the key array, not the keys: the records hold
    // Merge while the newest run is as long as the one before: every entry takes part in
    // about log2(batches) merges, as in a merge sort, and most of them happen while reading.
    m_runs.push_back(std::move(run));
    while (m_runs.size() >= 2 && m_runs.back().size() >= m_runs[m_runs.size() - 2].size()) {
        Run& a = m_runs[m_runs.size() - 2];
        Run& b = m_runs.back();
        Run merged(a.size() + b.size());
        std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin(), RecordLess());
        m_runs.pop_back();
        m_runs.back() = std::move(merged);
    }
}

void EntryCollector::Hand(Batch batch) {
    if (!m_helper.joinable() && !m_noHelper) {
        // The first full batch: a folder this large is worth the thread.
        try {
            m_helper = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            m_noHelper = true; // no thread to be had: the work is done here instead
        }
    }
    if (m_noHelper) {
        Process(batch);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(batch));
    }
    m_wake.notify_one();
}

void EntryCollector::Work() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_closed || !m_queue.empty(); });
            if (m_stop || m_queue.empty())
                return;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Process(batch);
    }
}

void EntryCollector::Finish(NameList& names) {
    if (m_helper.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_one();
        m_helper.join();
    }
    if (!m_filling.ends.empty()) {
        Process(m_filling);
        m_filling = Batch();
    }
    // The last runs, shortest first.
    while (m_runs.size() >= 2) {
        Run& a = m_runs[m_runs.size() - 2];
        Run& b = m_runs.back();
        Run merged(a.size() + b.size());
        std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin(), RecordLess());
        m_runs.pop_back();
        m_runs.back() = std::move(merged);
    }
    std::vector<NameList::Entry> entries;
    if (!m_runs.empty()) {
        const Run& order = m_runs.front();
        entries.reserve(order.size());
        const NameKey* previous = nullptr;
        for (const Record& r : order) {
            // Keys compare equal only for the same text and bytes, which the text shows without
            // reaching for the collation keys: the same name twice (a directory changing while
            // it is read) keeps the first.
            if (previous && previous->Text() == r.key->Text() && previous->RawName() == r.key->RawName())
                continue;
            // Batches are in order and all but the last full: the entry's place follows.
            Batch& batch = m_done[r.index / kBatch];
            const size_t i = r.index - batch.first;
            Myf& item = m_items[r.index];
            item.Name = std::move(batch.names[i]);
            item.RawName = std::move(batch.raws[i]);
            entries.emplace_back(std::move(batch.keys[i]), std::move(item));
            previous = &entries.back().Key;
        }
    }
    m_runs.clear();
    m_done.clear();
    m_items.clear();
    names.AdoptSorted(std::move(entries));
}

} // namespace zev
