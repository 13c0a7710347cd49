#pragma once

// Collects the entries of a directory as it is read and turns them into a sorted NameList on
// both cores. Reading a large folder is one getdents per few hundred names and one fstatat per
// entry; the fstatat calls are the bulk of it, and lookups in one directory run side by side in
// the kernel. So the reading thread only gathers names, in batches; a helper thread and then,
// once every name is read, the reading thread too take batches and make everything else of
// them: the stat data, the name's text, its key and collation sort key, and a sorted run.
//
// Each thread merges its own sorted runs as they pile up (a merge sort fed one batch at a
// time); at the end the two threads' runs are merged, and the entries made from them, in two
// halves at once. Small folders (fewer than one batch of entries) never start a thread.

#include "panels/name_keys.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zev {

class EntryCollector {
public:
    // directoryFd: the open directory whose names are added; entries are looked up in it. It
    // must stay open until Finish has returned.
    explicit EntryCollector(int directoryFd) : m_directoryFd(directoryFd) {}
    ~EntryCollector(); // stops the helper, dropping what it has not done
    EntryCollector(const EntryCollector&) = delete;
    EntryCollector& operator=(const EntryCollector&) = delete;

    // Runs beforeLookups before the first entry is looked up: on the helper, beside the reading
    // of the names, when there is one. Set before the first Add.
    void SetBeforeLookups(std::function<void()> beforeLookups) { m_beforeLookups = std::move(beforeLookups); }
    // Room for about n entries; sets the batch size (before the first Add). Larger batches
    // sort more in the cache and leave fewer merges; there must be enough of them to share.
    void Reserve(size_t n) {
        m_batchSize = std::clamp<size_t>(n / 24, kBatch, 4 * kBatch);
        m_batches.reserve(n / m_batchSize + 1);
    }
    // A name as readdir gave it: its bytes and d_type (which stands for the kind when the entry
    // cannot be looked up).
    void Add(const char* name, size_t length, unsigned char type);
    // Looks every entry up and puts them into names, in key order and without duplicates (of
    // equal keys the first added stays), as NameList::SortAndDeduplicate would. Entries gone
    // since their name was read are left out. Returns false, with names left empty, when
    // cancelled said so (asked between batches). beside, when given, is called on this thread
    // while the helper does its last merges, with the number of names read (at least the
    // number of entries that will be in names).
    bool Finish(NameList& names, const std::function<bool()>& cancelled = {},
                const std::function<void(size_t)>& beside = {});

    // Entries per batch at least; also the size below which no thread is started.
    static constexpr size_t kBatch = 1024;

private:
    struct Batch {
        quint32 first = 0;         // index of the batch's first entry among all entries
        std::string bytes;         // the names, each followed by a zero byte
        std::vector<quint32> ends; // where each name ends in bytes (at its zero byte)
        std::vector<unsigned char> types;
        // Made from them, each in its place (those removed before they could be looked up stay
        // empty and out of the runs):
        std::vector<NameList::Entry> entries;
    };
    // An entry in a sorted run: its index among all entries and the entry (which stays where it
    // is: the batches do not move once made).
    struct Record {
        quint32 index;
        NameList::Entry* entry;
    };
    using Run = std::vector<Record>;
    using RunStack = std::vector<Run>; // sorted runs, each at least twice as long as the next

    void Process(Batch& batch, RunStack& runs) const;
    void Hand(Batch* batch);
    Batch* Take(); // the next queued batch, or null when the queue is empty
    void Work();
    static void MergeLastTwo(RunStack& runs);
    static void Collapse(RunStack& runs);
    static Run MergeInTwo(Run a, Run b);
    // Makes the entries of order[begin, end) at out, leaving out copies of one name; returns
    // how many it made.
    size_t MakeEntries(const Run& order, size_t begin, size_t end, NameList::Entry* out);
    void StopHelper();

    const int m_directoryFd;
    size_t m_batchSize = kBatch;
    std::vector<std::unique_ptr<Batch>> m_batches; // in order of their entries; the reader's
    std::unique_ptr<Batch> m_filling;
    RunStack m_readerRuns;
    RunStack m_helperRuns; // the helper's while it runs
    size_t m_total = 0;    // names read, set when the reading is done
    std::vector<NameList::Entry> m_final; // room for the entries, made by the helper at its end
    // The queue to the helper.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Batch*> m_queue;
    std::function<void()> m_beforeLookups;
    std::condition_variable m_readyWake;
    bool m_lookupsReady = false; // m_beforeLookups has run (under m_mutex)
    bool m_closed = false;
    bool m_stop = false;
    bool m_noHelper = false;
    std::thread m_helper;
};

} // namespace zev
