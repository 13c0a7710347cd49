#include "panels/sort_order.h"

#include "panels/panel_model.h"

#include <QCollator>

#include <algorithm>
#include <optional>
#include <thread>

namespace zev {

namespace {

// Below this many rows a second thread costs more than it saves (as for the load's sort).
constexpr size_t kParallelThreshold = 50000;

struct FieldName {
    SortField field;
    const char* text;
};
constexpr FieldName kFieldNames[] = {
    {SortField::Extension, "ext"},
    {SortField::Name, "name"},
    {SortField::Size, "size"},
    {SortField::Time, "time"},
};

} // namespace

QString SortOrderSetting(SortOrder order) {
    for (const FieldName& f : kFieldNames)
        if (f.field == order.Field)
            return (order.Descending ? QStringLiteral("-") : QString()) + QLatin1String(f.text);
    return QStringLiteral("ext");
}

SortOrder SortOrderFromSetting(const QString& text) {
    SortOrder order;
    QStringView t = QStringView(text).trimmed();
    const bool descending = t.startsWith(QLatin1Char('-'));
    if (descending)
        t = t.mid(1);
    for (const FieldName& f : kFieldNames) {
        if (t == QLatin1String(f.text)) {
            order.Field = f.field;
            order.Descending = descending;
            return order;
        }
    }
    return SortOrder();
}

int CompareNaturally(const QString& a, const QString& b) {
    return NaturalCollator().compare(a, b);
}

std::vector<int> SortPermutation(const NameList& names, SortOrder order) {
    const size_t n = size_t(names.size());
    std::vector<int> perm(n);
    for (size_t i = 0; i < n; ++i)
        perm[i] = int(i);
    if (n < 2)
        return perm;

    // What the comparison needs, gathered into compact arrays in entry order: the comparison
    // then touches these instead of the scattered entries.
    std::vector<char> isFile(n);
    std::vector<qint64> value(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Myf& item = names.Item(int(i));
        isFile[i] = item.IsDirectory() ? 0 : 1;
        if (order.Field == SortField::Size)
            value[i] = isFile[i] ? item.Size : 0; // a folder's own size says nothing of its content
        else if (order.Field == SortField::Time)
            value[i] = item.ModifiedNs;
    }
    // The name order needs every row's natural sort key (made on two threads for a large
    // list, and kept by the key for the next time); size and time need one only where values
    // tie, and make it then (each index belongs to one half of a parallel sort, so no key is
    // made by two threads).
    const bool byName = order.Field != SortField::Extension;
    // Pointers to the keys in entry order: a comparison reaches the key bytes through this
    // compact array instead of through the scattered entries.
    std::vector<const QCollatorSortKey*> keys(n, nullptr);
    if (order.Field == SortField::Name) {
        const auto makeKeys = [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                keys[i] = &names.SortKey(int(i)).NaturalKey(names.Item(int(i)).Name);
        };
        if (n >= kParallelThreshold && std::thread::hardware_concurrency() > 1) {
            std::jthread helper(makeKeys, n / 2, n);
            makeKeys(0, n / 2);
        } else {
            makeKeys(0, n);
        }
    }
    const auto natural = [&](int i) -> const QCollatorSortKey& {
        const QCollatorSortKey*& key = keys[size_t(i)];
        if (key == nullptr)
            key = &names.SortKey(i).NaturalKey(names.Item(i).Name);
        return *key;
    };
    const bool descending = order.Descending;
    const auto compareWithinGroup = [&](int a, int b) {
        if (value[size_t(a)] != value[size_t(b)])
            return value[size_t(a)] < value[size_t(b)] ? -1 : 1;
        if (byName) {
            const int c = natural(a).compare(natural(b));
            if (c != 0)
                return c;
        }
        const int k = CompareNameKeys(names.SortKey(a), names.SortKey(b));
        return k != 0 ? k : (a < b ? -1 : (a > b ? 1 : 0));
    };
    const auto less = [&](int a, int b) {
        if (isFile[size_t(a)] != isFile[size_t(b)])
            return isFile[size_t(b)] != 0; // folders first in every order and direction
        const int c = compareWithinGroup(a, b);
        return descending ? c > 0 : c < 0;
    };
    if (n >= kParallelThreshold && std::thread::hardware_concurrency() > 1) {
        const auto middle = perm.begin() + std::ptrdiff_t(n / 2);
        {
            std::jthread helper([&] { std::sort(middle, perm.end(), less); });
            std::sort(perm.begin(), middle, less);
        }
        std::inplace_merge(perm.begin(), middle, perm.end(), less);
    } else {
        std::sort(perm.begin(), perm.end(), less);
    }
    return perm;
}

void SortNames(NameList& names, std::vector<Finfo>* rows, SortOrder order) {
    if (order.IsKeyOrder() && names.IsKeyOrdered())
        return;
    const std::vector<int> perm = SortPermutation(names, order);
    names.Permute(perm, order.IsKeyOrder());
    if (rows != nullptr && rows->size() == perm.size()) {
        std::vector<Finfo> placed;
        placed.reserve(rows->size());
        for (int index : perm)
            placed.push_back(std::move((*rows)[size_t(index)]));
        *rows = std::move(placed);
    }
}

void ResortSide(FilePanel& side, SortOrder order, int lines, int lineWidth, bool selectionNotEmpty) {
    side.Order = order;
    if (side.Path == kDrivePath || int(side.Rows.size()) != side.Names.size())
        return;
    const int cursorIndex = side.Cursor - 1;
    const std::vector<int> perm = SortPermutation(side.Names, order);
    side.Names.Permute(perm, order.IsKeyOrder());
    std::vector<Finfo> placed;
    placed.reserve(side.Rows.size());
    int newCursor = 0;
    for (size_t k = 0; k < perm.size(); ++k) {
        if (perm[k] == cursorIndex)
            newCursor = int(k);
        placed.push_back(std::move(side.Rows[size_t(perm[k])]));
    }
    side.Rows = std::move(placed);
    side.Cursor = side.Rows.empty() ? 1 : newCursor + 1;
    FitWindow(int(side.Rows.size()), lines, side.End, side.First, side.Cursor, lineWidth, selectionNotEmpty);
}

} // namespace zev
