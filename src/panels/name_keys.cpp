#include "panels/name_keys.h"

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <optional>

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

struct ThreadCollator {
    int generation = 0;
    std::optional<QCollator> collator;
};

// The part of a key that the collation sees. Every file key starts with the same prefix and
// the prefix sorts files apart from directories already, so it is left out: shorter sort keys,
// same order.
QString CollatedPart(const QString& key, bool isFile) {
    return isFile ? key.mid(kFileKeyPrefix.size()) : key;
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
    LocaleSetting& s = Setting();
    const int generation = s.generation.load();
    if (mine.generation != generation) {
        QMutexLocker lock(&s.mutex);
        mine.collator.emplace(s.locale);
        mine.collator->setCaseSensitivity(Qt::CaseSensitive);
        mine.collator->setNumericMode(false);
        mine.collator->setIgnorePunctuation(false);
        (void)mine.collator->compare(QStringLiteral("a"), QStringLiteral("b")); // initialise now
        mine.generation = generation;
    }
    return *mine.collator;
}

NameKey::NameKey(const QString& text, const QByteArray& rawName)
    : m_text(text), m_raw(rawName), m_sort(KeyCollator().sortKey(CollatedPart(text, IsFileKey(text)))),
      m_isFile(IsFileKey(text)) {}

int CompareNameKeys(const NameKey& a, const NameKey& b) {
    if (a.m_isFile != b.m_isFile)
        return a.m_isFile ? 1 : -1;
    const int c = a.m_sort.compare(b.m_sort);
    if (c != 0)
        return c;
    const int t = a.m_text.compare(b.m_text);
    if (t != 0)
        return t;
    return a.m_raw == b.m_raw ? 0 : (a.m_raw < b.m_raw ? -1 : 1);
}

int NameList::Find(const NameKey& key, bool* found) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry& e, const NameKey& k) { return CompareNameKeys(e.Key, k) < 0; });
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
    // Sort small index records rather than the entries themselves: moving an entry touches
    // a dozen fields, an index record is two words, and the comparison reads the keys in place.
    const size_t n = m_entries.size();
    std::vector<quint32> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = quint32(i);
    std::sort(order.begin(), order.end(), [this](quint32 a, quint32 b) {
        const int c = CompareNameKeys(m_entries[a].Key, m_entries[b].Key);
        return c != 0 ? c < 0 : a < b; // equal keys: the first appended first
    });
    std::vector<Entry> sorted;
    sorted.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        Entry& e = m_entries[order[k]];
        if (!sorted.empty() && CompareNameKeys(sorted.back().Key, e.Key) == 0)
            continue;
        sorted.push_back(std::move(e));
    }
    m_entries = std::move(sorted);
}

} // namespace zev
