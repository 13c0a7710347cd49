#include "panels/name_keys.h"

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace zev {

const QString kFileKeyPrefix = QStringLiteral("ßßß.");

namespace {

struct LocaleSetting {
    QMutex mutex;
    QLocale locale;
    std::atomic<int> generation{1};
};

LocaleSetting& Setting() {
    static LocaleSetting setting;
    return setting;
}

// Below this many entries a second thread costs more than it saves, above all on a machine
// whose other core is busy.
constexpr size_t kParallelThreshold = 50000;

struct ThreadCollator {
    int generation = 0;
    std::optional<QCollator> collator;
};

// The thread's collator of one kind, rebuilt when the locale setting changed.
const QCollator& ThreadCollatorFor(ThreadCollator& mine, bool natural) {
    LocaleSetting& s = Setting();
    const int generation = s.generation.load();
    if (mine.generation != generation) {
        QMutexLocker lock(&s.mutex);
        // The C locale collates by code point, which knows neither numbers nor letter case;
        // names in a natural order then follow the root collation of Latin text (en_US).
        const bool plain = s.locale.language() == QLocale::C;
        mine.collator.emplace(natural && plain ? QLocale(QLocale::English, QLocale::UnitedStates) : s.locale);
        mine.collator->setCaseSensitivity(natural ? Qt::CaseInsensitive : Qt::CaseSensitive);
        mine.collator->setNumericMode(natural);
        mine.collator->setIgnorePunctuation(false);
        (void)mine.collator->compare(QStringLiteral("a"), QStringLiteral("b")); // initialise now
        mine.generation = generation;
    }
    return *mine.collator;
}

// The part of a key that the collation sees. Every file key starts with the same prefix and
// the prefix sorts files apart from directories already, so it is left out: shorter sort keys,
// same order.
QString CollatedPart(const QString& key, bool isFile) {
    if (!isFile)
        return key;
    // A view into key, without a copy: it is used only while key lives.
    return QString::fromRawData(key.constData() + kFileKeyPrefix.size(), key.size() - kFileKeyPrefix.size());
}

} // namespace

QString MakeNameKey(const QString& name, bool isDirectory) {
    if (isDirectory)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return kFileKeyPrefix + name;
    QString key;
    key.reserve(kFileKeyPrefix.size() + name.size() + 1);
    key += kFileKeyPrefix;
    key += QStringView(name).mid(dot + 1);
    key += QLatin1Char('.');
    key += QStringView(name).left(dot);
    return key;
}

void SetKeyLocale(const QLocale& locale) {
    LocaleSetting& s = Setting();
    QMutexLocker lock(&s.mutex);
    s.locale = locale;
    s.generation.fetch_add(1);
}

QLocale KeyLocale() {
    LocaleSetting& s = Setting();
    QMutexLocker lock(&s.mutex);
    return s.locale;
}

const QCollator& KeyCollator() {
    // QCollator initialises itself lazily and is not safe to share between threads; each
    // thread gets its own, rebuilt when the locale setting changes.
    thread_local ThreadCollator mine;
    return ThreadCollatorFor(mine, false);
}

const QCollator& NaturalCollator() {
    thread_local ThreadCollator mine;
    return ThreadCollatorFor(mine, true);
}

NameKey::NameKey(const QString& text, const QByteArray& rawName) : NameKey(text, rawName, DeferTag{}) {
    MakeSortKey();
}

NameKey::NameKey(const QString& text, const QByteArray& rawName, DeferTag)
    : m_text(text), m_raw(rawName), m_isFile(IsFileKey(text)) {}

NameKey NameKey::Deferred(const QString& text, const QByteArray& rawName) {
    return NameKey(text, rawName, DeferTag{});
}

const QCollatorSortKey& NameKey::NaturalKey(const QString& itemName) const {
    if (!m_natural)
        m_natural.Emplace([&itemName] { return NaturalCollator().sortKey(itemName); });
    return *m_natural;
}

void NameKey::MakeSortKey() {
    if (!m_sort)
        m_sort.Emplace([this] { return KeyCollator().sortKey(CollatedPart(m_text, m_isFile)); });
}

int CompareNameKeys(const NameKey& a, const NameKey& b) {
    if (a.m_isFile != b.m_isFile)
        return a.m_isFile ? 1 : -1;
    const int c = a.m_sort->compare(*b.m_sort);
    if (c != 0)
        return c;
    const int t = a.m_text.compare(b.m_text);
    if (t != 0)
        return t;
    return a.m_raw == b.m_raw ? 0 : (a.m_raw < b.m_raw ? -1 : 1);
}

int NameList::Find(const NameKey& key, bool* found) const {
    if (!m_keyOrdered) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const NameKey& k = m_entries[i].Key;
            if (k.m_text == key.m_text && k.m_raw == key.m_raw) {
                if (found)
                    *found = true;
                return int(i);
            }
        }
        if (found)
            *found = false;
        return size();
    }
    if (!key.HasSortKey()) {
        NameKey prepared = key;
        prepared.MakeSortKey();
        return Find(prepared, found);
    }
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, [](const Entry& e, const NameKey& k) {
        return CompareNameKeys(e.Key, k) < 0;
    });
    const bool hit = it != m_entries.end() && CompareNameKeys(it->Key, key) == 0;
    if (found)
        *found = hit;
    return int(it - m_entries.begin());
}

int NameList::Find(const QString& keyText, bool* found) const {
    return Find(NameKey(keyText), found);
}

bool NameList::Contains(const QString& keyText) const {
    bool found = false;
    Find(keyText, &found);
    return found;
}

int NameList::Insert(NameKey key, Myf item) {
    key.MakeSortKey();
    bool found = false;
    const int at = Find(key, &found);
    if (found)
        return -1;
    m_entries.insert(m_entries.begin() + at, Entry{std::move(key), std::move(item)});
    return at;
}

int NameList::Insert(Myf item) {
    NameKey key(MakeNameKey(item.Name, item.IsDirectory()), item.RawName);
    return Insert(std::move(key), std::move(item));
}

void NameList::RemoveAt(int i) {
    m_entries.erase(m_entries.begin() + i);
}

void NameList::AppendUnsorted(NameKey key, Myf item) {
    m_entries.push_back(Entry{std::move(key), std::move(item)});
}

void NameList::SortAndDeduplicate() {
    const size_t n = m_entries.size();
    // Making collation sort keys and sorting them are most of the work for a large folder;
    // both are split over two threads then (each thread has its own collator).
    const bool split = n >= kParallelThreshold && std::thread::hardware_concurrency() > 1;
    const auto makeKeys = [this](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            m_entries[i].Key.MakeSortKey();
    };
    if (split) {
        std::jthread helper(makeKeys, n / 2, n);
        makeKeys(0, n / 2);
    } else {
        makeKeys(0, n);
    }

    // Sort small records rather than the entries: moving an entry touches a dozen fields. The
    // sort keys' handles are copied into one array in entry order, so that a comparison reaches
    // the key bytes through that compact array instead of through the scattered entries (one
    // cache miss less per side; comparisons are most of the sort's time).
    struct Record {
        quint32 index;
        bool isFile;
    };
    std::vector<QCollatorSortKey> keys;
    keys.reserve(n);
    std::vector<Record> order(n);
    for (size_t i = 0; i < n; ++i) {
        const NameKey& key = m_entries[i].Key;
        keys.push_back(*key.m_sort);
        order[i] = Record{quint32(i), key.m_isFile};
    }
    const auto less = [this, &keys](const Record& a, const Record& b) {
        if (a.isFile != b.isFile)
            return b.isFile;
        const int c = keys[a.index].compare(keys[b.index]);
        if (c != 0)
            return c < 0;
        const int full = CompareNameKeys(m_entries[a.index].Key, m_entries[b.index].Key);
        return full != 0 ? full < 0 : a.index < b.index; // equal keys: the first appended first
    };
    if (split) {
        const auto middle = order.begin() + std::ptrdiff_t(n / 2);
        {
            std::jthread helper([&] { std::sort(middle, order.end(), less); });
            std::sort(order.begin(), middle, less);
        }
        std::inplace_merge(order.begin(), middle, order.end(), less);
    } else {
        std::sort(order.begin(), order.end(), less);
    }

    std::vector<Entry> sorted;
    sorted.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        Entry& e = m_entries[order[k].index];
        if (!sorted.empty() && CompareNameKeys(sorted.back().Key, e.Key) == 0)
            continue;
        sorted.push_back(std::move(e));
    }
    m_entries = std::move(sorted);
    m_keyOrdered = true;
}

void NameList::Permute(const std::vector<int>& order, bool keyOrdered) {
    std::vector<Entry> placed;
    placed.reserve(m_entries.size());
    for (int index : order)
        placed.push_back(std::move(m_entries[size_t(index)]));
    m_entries = std::move(placed);
    m_keyOrdered = keyOrdered;
}

} // namespace zev
