#pragma once

#include "panels/items.h"

#include <QByteArray>
#include <QCollator>
#include <QLocale>
#include <QString>

#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace zev {

// Keys of a panel's Names list.
//
//   directory  its name                                  "Zeta"
//   file       "ßßß." + extension, then "." + base name   "ßßß.txt.b"  (b.txt)
//              when the name has a dot                   "ßßß.README" (README)
//                                                        "ßßß.htaccess." (.htaccess)
//   drive      its mount path                            "/media/ann/USB"
//
// The extension is the text after the last dot. A key that starts with "ßßß." marks a file
// row everywhere in the program.
//
// Order: every directory (and drive) key before every file key; within each group one
// locale-aware, case-sensitive collation (QCollator). Files are thereby grouped by extension
// and then by base name. Keys the collation calls equal but that differ in their characters
// (canonically equivalent spellings, ignorable characters) or in the on-disk bytes behind them
// (names that are not valid UTF-8) are ordered by those, so two different files never collapse
// into one row. The same comparison serves sorting, Find and the refresh merge.

extern const QString kFileKeyPrefix; // "ßßß."

QString MakeNameKey(const QString& name, bool isDirectory);
inline bool IsFileKey(QStringView key) {
    return key.startsWith(kFileKeyPrefix);
}

// The collation of keys. Set the locale once at start-up, before the first load (tests pick a
// fixed one); the default is QLocale(). Each thread keeps its own QCollator built from it.
void SetKeyLocale(const QLocale& locale);
QLocale KeyLocale();
const QCollator& KeyCollator();
// The collation of the name orders (panels/sort_order.h): the same locale, case-insensitive,
// numbers by value. Each thread keeps its own as well.
const QCollator& NaturalCollator();

// An optional collation sort key that moves by handing its pointer over. QCollatorSortKey is one
// shared-data pointer, declared relocatable (Qt's own containers move it with memcpy), but it
// has no move constructor: std::optional would copy it on every move, touching the key's shared
// count - a cache miss for each of the 100,000 keys of a large folder moved into place.
class SortKeySlot {
public:
    SortKeySlot() = default;
    SortKeySlot(const SortKeySlot& other) {
        if (other.m_has)
            Emplace([&other] { return *other; });
    }
    SortKeySlot(SortKeySlot&& other) noexcept { Steal(other); }
    SortKeySlot& operator=(const SortKeySlot& other) {
        if (this != &other) {
            reset();
            if (other.m_has)
                Emplace([&other] { return *other; });
        }
        return *this;
    }
    SortKeySlot& operator=(SortKeySlot&& other) noexcept {
        if (this != &other) {
            reset();
            Steal(other);
        }
        return *this;
    }
    ~SortKeySlot() { reset(); }

    bool has_value() const { return m_has; }
    explicit operator bool() const { return m_has; }
    const QCollatorSortKey& operator*() const { return *std::launder(reinterpret_cast<const QCollatorSortKey*>(m_storage)); }
    const QCollatorSortKey* operator->() const { return &**this; }
    void reset() {
        if (m_has) {
            std::launder(reinterpret_cast<QCollatorSortKey*>(m_storage))->~QCollatorSortKey();
            m_has = false;
        }
    }
    // Makes the key from make(), which returns one by value: it is built in place, not copied.
    template <typename Make>
    void Emplace(Make make) {
        reset();
        ::new (static_cast<void*>(m_storage)) QCollatorSortKey(make());
        m_has = true;
    }

private:
    static_assert(QTypeInfo<QCollatorSortKey>::isRelocatable, "moved by copying its bytes");
    void Steal(SortKeySlot& other) noexcept {
        if (other.m_has) {
            std::memcpy(m_storage, other.m_storage, sizeof(QCollatorSortKey));
            m_has = true;
            other.m_has = false; // the bytes moved: the source no longer owns them
        }
    }
    alignas(QCollatorSortKey) unsigned char m_storage[sizeof(QCollatorSortKey)];
    bool m_has = false;
};

// A key with what comparing it needs, computed once: sorting 100,000 keys then compares
// precomputed collation sort keys instead of running the collation on strings.
class NameKey {
public:
    NameKey(const QString& text, const QByteArray& rawName = QByteArray());
    // A key whose collation sort key is made later, by NameList::SortAndDeduplicate (which makes
    // the sort keys of a large folder on two threads). Such a key must not be compared before.
    static NameKey Deferred(const QString& text, const QByteArray& rawName = QByteArray());

    // An empty key, a place to move a real one into; not to be compared.
    NameKey() = default;
    NameKey(const NameKey&) = default;
    NameKey& operator=(const NameKey&) = default;
    NameKey(NameKey&&) noexcept = default;
    NameKey& operator=(NameKey&&) noexcept = default;

    const QString& Text() const { return m_text; }
    bool IsFile() const { return m_isFile; }
    const QByteArray& RawName() const { return m_raw; }
    bool HasSortKey() const { return m_sort.has_value(); }
    void MakeSortKey();
    // The NaturalCollator sort key of the item's name (given, since a file's key text is not
    // its name), made on first use and kept: a side re-sorted by name again, or first by size
    // and then by name, makes each key once. Not for two threads on the same key at once.
    const QCollatorSortKey& NaturalKey(const QString& itemName) const;

    // <0, 0, >0; 0 only for the same text and the same raw bytes.
    friend int CompareNameKeys(const NameKey& a, const NameKey& b);
    friend class NameList;

private:
    struct DeferTag {};
    NameKey(const QString& text, const QByteArray& rawName, DeferTag);

    QString m_text;
    QByteArray m_raw; // the item's on-disk name bytes when they are not valid UTF-8
    SortKeySlot m_sort;
    mutable SortKeySlot m_natural;
    bool m_isFile = false;
};
int CompareNameKeys(const NameKey& a, const NameKey& b);

// The sorted keyed list: key -> Myf, ascending by CompareNameKeys, no duplicates (adding a key
// that is there adds nothing). Find is a binary search with the same comparison.
class NameList {
public:
    struct Entry {
        NameKey Key;
        Myf Item;
    };

    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const QString& Key(int i) const { return m_entries[size_t(i)].Key.Text(); }
    const NameKey& SortKey(int i) const { return m_entries[size_t(i)].Key; }
    const Myf& Item(int i) const { return m_entries[size_t(i)].Item; }
    Myf& Item(int i) { return m_entries[size_t(i)].Item; }
    const std::vector<Entry>& Entries() const { return m_entries; }

    // Index of key when present (*found = true), else the index where it would be inserted.
    // In a list that is not in key order (IsKeyOrdered false) the search runs from start to
    // end and the index of a missing key is size().
    int Find(const NameKey& key, bool* found = nullptr) const;
    int Find(const QString& keyText, bool* found = nullptr) const;
    bool Contains(const QString& keyText) const;

    // Inserts at the sorted place; returns the index, or -1 when the key is already there.
    // Key-ordered lists only.
    int Insert(NameKey key, Myf item);
    // Inserts an item under its own key (MakeNameKey of its name).
    int Insert(Myf item);
    void RemoveAt(int i);
    void Clear() {
        m_entries.clear();
        m_keyOrdered = true;
    }
    void Reserve(int n) { m_entries.reserve(size_t(n)); }

    // Bulk building: append in any order, then SortAndDeduplicate once (O(n log n) instead of
    // n sorted insertions). Of equal keys the first appended stays.
    void AppendUnsorted(NameKey key, Myf item);
    void SortAndDeduplicate();

    // Whether the entries stand in key order (what SortAndDeduplicate leaves). A side shown in
    // another order (panels/sort_order.h) holds its entries in that order instead.
    bool IsKeyOrdered() const { return m_keyOrdered; }
    // Puts the entries into a new order: entry k becomes the one at order[k] (a permutation
    // of 0 … size() - 1); keyOrdered says whether that order is the key order.
    void Permute(const std::vector<int>& order, bool keyOrdered);
    // Takes entries that are already in key order and free of duplicates (what
    // SortAndDeduplicate would leave), with their sort keys made.
    void AdoptSorted(std::vector<Entry>&& entries) {
        m_entries = std::move(entries);
        m_keyOrdered = true;
    }

private:
    std::vector<Entry> m_entries;
    bool m_keyOrdered = true;
};

} // namespace zev
