#pragma once

// The order in which a side shows its rows.
//
// The default order is the one of the Names keys (folders by name, then files grouped by
// extension); the other orders are by name, by size and by modification time, each ascending
// or descending. Whatever the order, every folder (and drive) comes before every file. The
// name comparison of the other orders is the one people expect from a file manager: the
// locale's collation without regard to letter case, and numbers inside names compared by
// value ("file2" before "file10"). Ties fall back to the name and finally to the key order,
// so that every order is total and the same folder always shows the same way.
//
// A side keeps its Names list sorted in its order. A list in any order but the default is
// no longer sorted by key: NameList::Find then searches it from start to end (still correct;
// the cursor look-up after a load is its only caller on a hot path), and the refresh merge
// matches rows by key through a hash instead of walking both lists.

#include "panels/items.h"
#include "panels/name_keys.h"

#include <QString>

#include <vector>

namespace zev {

struct FilePanel;

enum class SortField {
    Extension, // the key order: folders by name, files by extension, then base name
    Name,
    Size,
    Time, // modification time
};

struct SortOrder {
    SortField Field = SortField::Extension;
    bool Descending = false;

    bool IsKeyOrder() const { return Field == SortField::Extension && !Descending; }
    bool operator==(const SortOrder&) const = default;
};

// The settings text of an order: "ext", "name", "size" or "time", with "-" in front when
// descending ("-size"). An unknown text reads as the default order.
QString SortOrderSetting(SortOrder order);
SortOrder SortOrderFromSetting(const QString& text);

// Reorders names (and rows, when given: they must be parallel to names) into order. Items
// that are equal in the order keep no particular order among themselves beyond the tie rules
// above. Runs on any thread; 100,000 rows take a few tens of milliseconds (the name order
// makes a collation sort key per row; large lists do that on two threads).
void SortNames(NameList& names, std::vector<Finfo>* rows, SortOrder order);

// The permutation alone: result[k] is the index (into names) of the entry that comes k-th.
std::vector<int> SortPermutation(const NameList& names, SortOrder order);

// Re-sorts a side in place for a new order: Names and Rows move together (rows keep their
// textures and fly to their new places), the cursor stays on its item and the window follows
// it. The type textures index rows: the caller rebuilds them afterwards.
void ResortSide(FilePanel& side, SortOrder order, int lines, int lineWidth, bool selectionNotEmpty);

// The name comparison of the non-default orders on its own (<0, 0, >0), for tests and for
// type-ahead: case-insensitive locale collation with numbers by value.
int CompareNaturally(const QString& a, const QString& b);

} // namespace zev
