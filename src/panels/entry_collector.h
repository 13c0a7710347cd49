#pragma once

// Collects the entries of a directory as it is read, and makes their names, keys and collation
// sort keys and sorts them on a helper thread meanwhile. Reading a large folder is one readdir +
// fstatat per entry, bound by system calls; the keys (UTF-8 decoding, the key text, the
// collation's sort key) and the sort cost about as much again in CPU. Done beside the reading
// on the second core, they are nearly finished when the last entry has been read.
//
// The helper sorts each batch as it makes its keys and merges sorted runs of equal length as
// they pile up (a merge sort fed one batch at a time), so that only the last merges are left
// for Finish. Small folders (fewer than one batch of entries) never start the thread.

#include "panels/name_keys.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zev {

class EntryCollector {
public:
    EntryCollector() = default;
    ~EntryCollector(); // stops the helper, dropping what it has not done
    EntryCollector(const EntryCollector&) = delete;
    EntryCollector& operator=(const EntryCollector&) = delete;

    // Room for about n entries.
    void Reserve(size_t n) { m_items.reserve(n); }
    // An entry by its on-disk name bytes; item holds everything but Name and RawName (its Attr
    // says whether it is a directory, which decides its key).
    void Add(const char* name, size_t length, Myf&& item);
    // Puts every entry into names, in key order and without duplicates (of equal keys the
    // first added stays), as NameList::SortAndDeduplicate would.
    void Finish(NameList& names);

    // Entries per batch handed to the helper; also the size below which no thread is started.
    static constexpr size_t kBatch = 1024;

private:
    struct Batch {
        quint32 first = 0;         // index of the batch's first entry among all entries
        std::string bytes;         // the names, one after another
        std::vector<quint32> ends; // where each name ends in bytes
        std::vector<bool> directories;
        // Made from them:
        std::vector<QString> names;
        std::vector<QByteArray> raws;
        std::vector<NameKey> keys;
    };
    // An entry in a sorted run: its index among all entries and its key (which stays where it
    // is: batches move, their key arrays do not).
    struct Record {
        quint32 index;
        const NameKey* key;
    };
    using Run = std::vector<Record>;

    // Keys, then a sorted run of the batch, merged into the runs made so far.
    void Process(Batch& batch);
    void Hand(Batch batch);
    void Work();

    std::vector<Myf> m_items;
    Batch m_filling;
    // Written by whoever processes batches: the helper while it runs, Finish after it.
    std::vector<Batch> m_done; // in order of their entries
    std::vector<Run> m_runs;   // sorted runs, each at least twice as long as the next
    // The queue to the helper.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Batch> m_queue;
    bool m_closed = false;
    bool m_stop = false;
    bool m_noHelper = false;
    std::thread m_helper;
};

} // namespace zev
