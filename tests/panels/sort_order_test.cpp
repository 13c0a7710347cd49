// Sort orders of a side: the name orders (natural numbers, case, other scripts), size and time,
// both directions, folders first always; re-sorting a side in place; the refresh merge and the
// cursor look-up on a side that is not in key order.

#include "panels/panel_counts.h"
#include "panels/panel_loader.h"
#include "panels/refresh.h"
#include "panels/sort_order.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace zev {
namespace {

struct Item {
    const char* name;
    bool dir;
    qint64 size;
    qint64 time;
};

class SortOrderTest : public ::testing::Test {
protected:
    void SetUp() override { SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { SetKeyLocale(QLocale()); }

    static void Fill(NameList& names, const std::vector<Item>& items) {
        names.Clear();
        for (const Item& i : items) {
            Myf m;
            m.Name = QString::fromUtf8(i.name);
            m.Attr = i.dir ? kAttrDirectory : 0;
            m.Size = i.size;
            m.ModifiedNs = i.time;
            NameKey key = NameKey::Deferred(MakeNameKey(m.Name, i.dir));
            names.AppendUnsorted(std::move(key), std::move(m));
        }
        names.SortAndDeduplicate();
    }
    static FilePanel Side(const std::vector<Item>& items) {
        FilePanel side;
        side.Path = QStringLiteral("/x/");
        Fill(side.Names, items);
        MakeRows(side.Names, side.Rows);
        return side;
    }
    // The names in their order, blank-separated, as comparable and printable text.
    static std::string Names(const NameList& names) {
        QStringList out;
        for (int i = 0; i < names.size(); ++i)
            out << names.Item(i).Name;
        return out.join(u' ').toStdString();
    }
    static std::string Split(const char* text) { return text; }
};

TEST_F(SortOrderTest, EachOrderPutsFoldersFirstAndSortsAsPeopleExpect) {
    const std::vector<Item> items = {
        {"file10.txt", false, 30, 5}, {"file2.txt", false, 10, 9}, {"File1.TXT", false, 20, 1},
        {"b.doc", false, 500, 7},     {"Zeta", true, 0, 3},        {"alpha", true, 0, 8},
        {"dir10", true, 0, 2},        {"dir9", true, 0, 4},        {"Яблоко.txt", false, 1, 6},
        {"арбуз.txt", false, 2, 2},   {"Ωmega", false, 40, 4},     {"a.doc", false, 500, 3},
    };
    struct Case {
        SortOrder order;
        const char* want; // names, blank-separated
    } cases[] = {
        // The key order: folders by the case-sensitive collation, files by extension then base.
        {{SortField::Extension, false},
         "alpha dir10 dir9 Zeta a.doc b.doc File1.TXT file10.txt file2.txt арбуз.txt Яблоко.txt Ωmega"},
        // Names: case-insensitive, numbers by value, Latin before Greek before Cyrillic.
        {{SortField::Name, false},
         "alpha dir9 dir10 Zeta a.doc b.doc File1.TXT file2.txt file10.txt Ωmega арбуз.txt Яблоко.txt"},
        // Descending turns each group round; folders still come first.
        {{SortField::Name, true},
         "Zeta dir10 dir9 alpha Яблоко.txt арбуз.txt Ωmega file10.txt file2.txt File1.TXT b.doc a.doc"},
        // Size: folders by name; equal sizes by name.
        {{SortField::Size, false},
         "alpha dir9 dir10 Zeta Яблоко.txt арбуз.txt file2.txt File1.TXT file10.txt Ωmega a.doc b.doc"},
        {{SortField::Size, true},
         "Zeta dir10 dir9 alpha b.doc a.doc Ωmega file10.txt File1.TXT file2.txt арбуз.txt Яблоко.txt"},
        // Time: folders by their own time too.
        {{SortField::Time, false},
         "dir10 Zeta dir9 alpha File1.TXT арбуз.txt a.doc Ωmega file10.txt Яблоко.txt b.doc file2.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SortOrderSetting(c.order).toStdString());
        NameList names;
        Fill(names, items);
        SortNames(names, nullptr, c.order);
        EXPECT_EQ(Names(names), Split(c.want));
        EXPECT_EQ(names.IsKeyOrdered(), c.order.IsKeyOrder());
        // And back: the key order is the load's order again.
        SortNames(names, nullptr, SortOrder{});
        EXPECT_EQ(Names(names), Split(cases[0].want));
        EXPECT_TRUE(names.IsKeyOrdered());
    }
}

TEST_F(SortOrderTest, NaturalComparison) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"file2", "file10", -1}, {"File2", "file10", -1},         {"a", "B", -1},    {"ёж", "Ель", -1},
        {"Ель", "ёж", 1},        {"img 9.png", "img 10.png", -1}, {"abc", "ABC", 0},
    };
    for (const Case& c : cases) {
        const int r = CompareNaturally(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
    // The C locale (no LANG) compares code points; names still come in a natural order.
    SetKeyLocale(QLocale::c());
    EXPECT_LT(CompareNaturally("file2", "file10"), 0);
    EXPECT_LT(CompareNaturally("b", "C"), 0);
}

TEST_F(SortOrderTest, SettingTextRoundTripsAndUnknownIsTheDefault) {
    for (SortField f : {SortField::Extension, SortField::Name, SortField::Size, SortField::Time})
        for (bool d : {false, true}) {
            const SortOrder o{f, d};
            EXPECT_EQ(SortOrderFromSetting(SortOrderSetting(o)), o);
        }
    EXPECT_EQ(SortOrderSetting(SortOrder{}), "ext");
    EXPECT_EQ(SortOrderFromSetting("-size"), (SortOrder{SortField::Size, true}));
    EXPECT_EQ(SortOrderFromSetting("bogus"), SortOrder{});
    EXPECT_EQ(SortOrderFromSetting(""), SortOrder{});
}

TEST_F(SortOrderTest, ResortKeepsTheCursorOnItsItemAndRowsWithTheirNames) {
    FilePanel side =
        Side({{"c.txt", false, 1, 0}, {"a.txt", false, 3, 0}, {"b.txt", false, 2, 0}, {"d", true, 0, 0}});
    side.Cursor = 2; // a.txt
    side.Rows[1].Placed = 1;
    ResortSide(side, {SortField::Size, true}, 5, 5, false);
    EXPECT_EQ(Names(side.Names), Split("d a.txt b.txt c.txt"));
    ASSERT_EQ(side.Rows.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(side.Rows[size_t(i)].Name, side.Names.Item(i).Name);
    EXPECT_EQ(side.Cursor, 2);
    EXPECT_EQ(side.Rows[1].Placed, 1); // the row moved with its animation state
    EXPECT_EQ(side.Order, (SortOrder{SortField::Size, true}));
}

TEST_F(SortOrderTest, FindAndCursorWorkOutsideTheKeyOrder) {
    NameList names;
    Fill(names, {{"b.txt", false, 1, 0}, {"a.txt", false, 2, 0}, {"z", true, 0, 0}});
    SortNames(names, nullptr, {SortField::Size, true});
    bool found = false;
    EXPECT_EQ(names.Find(MakeNameKey("b.txt", false), &found), 2);
    EXPECT_TRUE(found);
    names.Find(MakeNameKey("nothing", false), &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(CursorForName(names, "a.txt"), 2);
    EXPECT_EQ(CursorForName(names, "nothing"), 1);
}

TEST_F(SortOrderTest, RefreshMergeKeepsRowsWhenAnItemMovesInItsOrder) {
    const SortOrder bySize{SortField::Size, false};
    FilePanel side = Side({{"a.txt", false, 1, 0}, {"b.txt", false, 2, 0}, {"c.txt", false, 3, 0}});
    ResortSide(side, bySize, 5, 5, false);
    for (Finfo& row : side.Rows)
        row.Placed = 1;
    side.Cursor = 1; // a.txt
    // a.txt grew past the others, c.txt went, d.txt came.
    NameList fresh;
    Fill(fresh, {{"a.txt", false, 9, 0}, {"b.txt", false, 2, 0}, {"d.txt", false, 5, 0}});
    std::vector<Finfo> rows;
    MakeRows(fresh, rows);
    SortNames(fresh, &rows, bySize);
    const MergeResult r =
        MergeRefresh(side, std::move(fresh), std::move(rows), 5, 5, false, nullptr, nullptr);
    EXPECT_TRUE(r.Applied);
    EXPECT_EQ(r.Kept, 2);
    EXPECT_EQ(r.Inserted, 1);
    EXPECT_EQ(r.Removed, 1);
    EXPECT_EQ(Names(side.Names), Split("b.txt d.txt a.txt"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(side.Rows[size_t(i)].Name, side.Names.Item(i).Name);
    EXPECT_EQ(side.Rows[0].Placed, 1); // b.txt kept
    EXPECT_EQ(side.Rows[1].Placed, 0); // d.txt new, flies in
    EXPECT_EQ(side.Rows[2].Placed, 1); // a.txt kept though it moved
    EXPECT_EQ(side.Cursor, 3);         // the cursor went with a.txt
}

TEST_F(SortOrderTest, CountsOfASide) {
    FilePanel side = Side({{"a.txt", false, 1000, 0}, {"b.txt", false, 2048, 0}, {"d", true, 4096, 0}});
    PanelCounts c = CountPanel(side);
    EXPECT_EQ(c.Folders, 1);
    EXPECT_EQ(c.Files, 2);
    EXPECT_EQ(c.Bytes, 3048); // a folder's own size is not its content
    EXPECT_EQ(c.Selected(), 0);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(CountsText(c, "F %1 f %2 s %3", "S %1 of %2 s %3", en), "F 1 f 2 s 3.0 KiB");
    side.Rows[1].Selected = 1; // a.txt (rows: d, a.txt, b.txt)
    c = CountPanel(side);
    EXPECT_EQ(c.SelectedFiles, 1);
    EXPECT_EQ(c.SelectedBytes, 1000);
    EXPECT_EQ(CountsText(c, "F %1 f %2 s %3", "S %1 of %2 s %3", en), "S 1 of 3 s 1,000 B");
    side.Path = kDrivePath;
    EXPECT_EQ(CountPanel(side), PanelCounts{});
    EXPECT_EQ(FormatByteCount(0, en), "0 B");
    EXPECT_EQ(FormatByteCount(1536 * 1024, en), "1.5 MiB");
}

} // namespace
} // namespace zev
