/*
 * Tests MergeRefresh, which folds a fresh listing into a side that has already been drawn. Rows
 * that survive must keep their GL names, Placed flag and position, removed rows go through the
 * release callback, and new rows go through the make callback. MakeNames and MakeSide build sides
 * the way loading does, giving each row distinct fake GL names so a test can tell which row object
 * ended up where. Each case also checks that the cursor follows its row and stays inside the range
 * FitWindow makes visible, and a timed case catches a merge whose cost grows with the square of
 * the row count.
 */
#include "panels/panel_loader.h"
#include "panels/refresh.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include <chrono>
#include <cstdio>
#include <iostream>

#include <sys/stat.h>

namespace zev {
namespace {

// Entries ending in "/" are folders.
NameList MakeNames(const QStringList& entries) {
    // Entries are appended unsorted with deferred keys and then sorted once; this follows the
    // loader's order, so folders come before files as the cases expect.
    NameList names;
    for (QString entry : entries) {
        const bool folder = entry.endsWith('/');
        if (folder)
            entry.chop(1);
        Myf item;
        item.Name = entry;
        item.Attr = folder ? kAttrDirectory : 0;
        item.Mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        // MakeNameKey takes the folder flag, so a folder x and a file x get different keys; the
        // last case relies on this to see a removal and an insertion.
        names.AppendUnsorted(NameKey::Deferred(MakeNameKey(entry, folder)), std::move(item));
    }
    names.SortAndDeduplicate();
    return names;
}

QStringList RowNames(const std::vector<Finfo>& rows) {
    QStringList names;
    for (const Finfo& row : rows)
        names << row.Name;
    return names;
}

// A side as the drawing leaves it: every row drawn (Placed), with GL names of its own.
FilePanel MakeSide(const QStringList& entries, int cursor, int lines, int lineWidth) {
    FilePanel side;
    side.Path = "/somewhere/";
    side.Names = MakeNames(entries);
    MakeRows(side.Names, side.Rows);
    for (size_t i = 0; i < side.Rows.size(); ++i) {
        Finfo& row = side.Rows[i];
        // Each row gets different numbers in each GL field and position, so a kept row that ends
        // up with another row's values is detected.
        row.IconTexture = unsigned(100 + i);
        row.NameTexture = unsigned(200 + i);
        row.LabelList = unsigned(300 + i);
        row.IconList = unsigned(400 + i);
        row.Placed = 1;
        row.Position[0] = float(i) + 0.5f;
    }
    side.Cursor = cursor;
    // The cursor is 1-based, as the cases' cursor values show; FitWindow derives First and End
    // from it before any merge.
    FitWindow(int(side.Rows.size()), lines, side.End, side.First, side.Cursor, lineWidth, false);
    return side;
}

struct GlLog {
    QStringList released;
    QStringList made;
    // Release records the row and zeroes all its GL names, so a released row that is wrongly kept
    // shows zeros instead of its original numbers.
    RowGlCallback Release() {
        return [this](Finfo& row) {
            released << row.Name;
            row.IconTexture = row.NameTexture = row.LabelList = row.IconList = 0;
        };
    }
    RowGlCallback Make() {
        return [this](Finfo& row) {
            made << row.Name;
            // 9000 is never given by MakeSide, so any row carrying it was made by this callback.
            row.IconTexture = 9000;
        };
    }
};

class MergeTest : public ::testing::Test {
protected:
    // Name order depends on the key locale; it is fixed to US English so the expected orders hold
    // on any machine, and reset in TearDown.
    void SetUp() override { SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { SetKeyLocale(QLocale()); }
};

struct MergeCase {
    const char* label;
    QStringList before;
    QStringList after;
    // 1-based: cursor 2 in the first case is c.txt, which becomes row 3 once a.txt sorts in before
    // it.
    int cursor;       // before the refresh
    int expectCursor; // after it
    QStringList released;
    QStringList inserted;
};

TEST_F(MergeTest, RowsFollowTheFolderAndKeptRowsKeepTheirGlAndAnimation) {
    const QList<MergeCase> cases = {
        {"insert before the cursor", {"b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, 2, 3, {}, {"a.txt"}},
        {"insert after the cursor", {"a.txt", "b.txt"}, {"a.txt", "b.txt", "c.txt"}, 2, 2, {}, {"c.txt"}},
        {"a new folder sorts before every file", {"a.txt"}, {"zdir/", "a.txt"}, 1, 2, {}, {"zdir"}},
        {"remove before the cursor", {"a.txt", "b.txt", "c.txt"}, {"b.txt", "c.txt"}, 3, 2, {"a.txt"}, {}},
        {"cursor row removed: the next row takes its place",
         {"a.txt", "b.txt", "c.txt"},
         {"a.txt", "c.txt"},
         2,
         2,
         {"b.txt"},
         {}},
        {"cursor on the removed last row goes to the new last row",
         {"a.txt", "b.txt", "c.txt"},
         {"a.txt", "b.txt"},
         3,
         2,
         {"c.txt"},
         {}},
        {"rename is a removal and an insertion",
         {"a.txt", "old.txt", "z.txt"},
         {"a.txt", "new.txt", "z.txt"},
         2,
         2,
         {"old.txt"},
         {"new.txt"}},
        {"everything removed", {"d/", "a.txt", "b.txt"}, {}, 2, 1, {"d", "a.txt", "b.txt"}, {}},
        {"an empty folder gets files", {}, {"b.txt", "a.txt"}, 1, 1, {}, {"a.txt", "b.txt"}},
        {"nothing changed", {"d/", "a.txt", "b.txt"}, {"d/", "a.txt", "b.txt"}, 2, 2, {}, {}},
        {"a burst around the cursor",
         {"b.txt", "d.txt", "f.txt"},
         {"a.txt", "c.txt", "d.txt", "e.txt", "g.txt"},
         2,
         3,
         {"b.txt", "f.txt"},
         {"a.txt", "c.txt", "e.txt", "g.txt"}},
        {"a folder replaced by a file of its name", {"x/", "a.txt"}, {"a.txt", "x"}, 2, 1, {"x"}, {"x"}},
    };
    // Two lines of one item each: most cases need scrolling, so FitWindow has to follow.
    const int lines = 2;
    const int lineWidth = 2;
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.label);
        FilePanel side = MakeSide(c.before, c.cursor, lines, lineWidth);
        QMap<QString, Finfo> beforeRows;
        for (const Finfo& row : side.Rows)
            beforeRows.insert(row.Name, row);

        // The expected order comes from MakeRows on the fresh names before they are moved into the
        // merge.
        NameList fresh = MakeNames(c.after);
        std::vector<Finfo> freshRows;
        MakeRows(fresh, freshRows);
        const QStringList expectedOrder = RowNames(freshRows);

        GlLog gl;
        const MergeResult result = MergeRefresh(side, std::move(fresh), std::move(freshRows), lines,
                                                lineWidth, false, gl.Release(), gl.Make());

        ASSERT_TRUE(result.Applied);
        EXPECT_TRUE(result.HeaderStale);
        EXPECT_EQ(RowNames(side.Rows), expectedOrder);
        ASSERT_EQ(side.Names.size(), int(side.Rows.size()));
        for (int i = 0; i < side.Names.size(); ++i)
            EXPECT_EQ(side.Names.Item(i).Name, side.Rows[size_t(i)].Name);
        // Released rows are compared as a set because the merge's release order is not fixed,
        // while made rows must come in row order.
        EXPECT_EQ(QSet<QString>(gl.released.begin(), gl.released.end()),
                  QSet<QString>(c.released.begin(), c.released.end()));
        EXPECT_EQ(gl.made, c.inserted); // in row order
        EXPECT_EQ(result.Removed, c.released.size());
        EXPECT_EQ(result.Inserted, c.inserted.size());
        // Kept rows are every row after the merge that was not inserted; in the rename case that
        // is a.txt and z.txt, giving 2.
        EXPECT_EQ(result.Kept, int(side.Rows.size()) - int(c.inserted.size()));
        // No case changes a row's type: in the last case the folder x and the file x have
        // different keys, so they count as a removal plus an insertion rather than a retype.
        EXPECT_EQ(result.Retyped, 0);

        for (const Finfo& row : side.Rows) {
            SCOPED_TRACE(row.Name.toStdString());
            if (c.inserted.contains(row.Name)) {
                EXPECT_EQ(row.Placed, 0);
                EXPECT_EQ(row.IconTexture, 9000u);
                continue;
            }
            const Finfo& old = beforeRows[row.Name];
            EXPECT_EQ(row.Placed, 1);
            // Kept rows bring their animation state (Placed, Position) with them, so a merge does
            // not make surviving rows jump back to their starting positions.
            EXPECT_EQ(row.Position[0], old.Position[0]);
            EXPECT_EQ(row.IconTexture, old.IconTexture);
            EXPECT_EQ(row.NameTexture, old.NameTexture);
            EXPECT_EQ(row.LabelList, old.LabelList);
            EXPECT_EQ(row.IconList, old.IconList);
        }

        EXPECT_EQ(side.Cursor, c.expectCursor);
        const int count = int(side.Rows.size());
        // An empty side has First and End both at 0, and its cursor is 1, as in the
        // everything-removed case.
        if (count == 0) {
            EXPECT_EQ(side.First, 0);
            EXPECT_EQ(side.End, 0);
        } else {
            const RowRange shown = VisibleRows(count, side.First, side.End);
            // The 0-based cursor row has to be inside [Begin, End), so FitWindow was run again
            // after the cursor moved.
            EXPECT_GE(side.Cursor - 1, shown.Begin);
            EXPECT_LT(side.Cursor - 1, shown.End);
        }
    }
}

TEST_F(MergeTest, KeptRowTakesTheNewItemDataAndANewLookWhenItsTypeChanged) {
    FilePanel side = MakeSide({"a.txt", "tool"}, 1, 10, 2);
    // Both sides have the same two names in the same order, so these indices apply to the fresh
    // list as well.
    const int text = RowNames(side.Rows).indexOf("a.txt");
    const int tool = RowNames(side.Rows).indexOf("tool");
    const unsigned textTexture = side.Rows[size_t(text)].IconTexture;

    NameList fresh = MakeNames({"a.txt", "tool"});
    fresh.Item(text).Size = 12345;          // a.txt was written to
    fresh.Item(tool).Mode = S_IFREG | 0755; // tool became executable
    std::vector<Finfo> freshRows;
    MakeRows(fresh, freshRows);
    const QString executableType = freshRows[size_t(tool)].TypeName;
    // The assertion makes sure the mode change really gives another type name, or else the retype
    // check below would pass by accident.
    ASSERT_NE(side.Rows[size_t(tool)].TypeName, executableType);

    GlLog gl;
    const MergeResult result =
        MergeRefresh(side, std::move(fresh), std::move(freshRows), 10, 2, false, gl.Release(), gl.Make());
    EXPECT_EQ(result.Kept, 2);
    EXPECT_EQ(result.Retyped, 1);
    EXPECT_TRUE(result.RowsChanged());
    EXPECT_EQ(side.Names.Item(text).Size, 12345);
    EXPECT_EQ(side.Rows[size_t(text)].IconTexture, textTexture);
    EXPECT_EQ(side.Rows[size_t(tool)].TypeName, executableType);
    // A retype releases and remakes the row's GL names (hence tool in both logs) but keeps its
    // place and Placed flag, whereas a.txt only changed its size and keeps its texture.
    EXPECT_EQ(side.Rows[size_t(tool)].Placed, 1); // it changed its look, not its place
    EXPECT_EQ(gl.released, QStringList{"tool"});
    EXPECT_EQ(gl.made, QStringList{"tool"});
}

TEST_F(MergeTest, ContentThatDoesNotFitItsNamesLeavesTheSideAlone) {
    FilePanel side = MakeSide({"a.txt"}, 1, 10, 2);
    NameList fresh = MakeNames({"a.txt", "b.txt"});
    // One row for two names: the merge refuses content whose rows and names disagree, before it
    // calls any callback, so nullptr callbacks are fine here.
    std::vector<Finfo> rows(1);
    const MergeResult result =
        MergeRefresh(side, std::move(fresh), std::move(rows), 10, 2, false, nullptr, nullptr);
    EXPECT_FALSE(result.Applied);
    EXPECT_EQ(RowNames(side.Rows), QStringList{"a.txt"});
}

// A download folder getting thousands of files at once: the merge runs on the GUI thread
// between two frames, so it has to stay far below a frame's budget times a few.
TEST_F(MergeTest, BurstOfTenThousandNewFilesMergesQuickly) {
    constexpr int kCount = 10000;
    QStringList before;
    QStringList after;
    for (int i = 0; i < kCount; ++i) {
        const QString a = QString::asprintf("file_%05d_a.txt", i);
        before << a;
        // Every b name sorts right after its a name, so the merge has to interleave 10,000
        // insertions among 10,000 kept rows.
        after << a << QString::asprintf("file_%05d_b.txt", i); // every new row lands between two old ones
    }
    // The cursor starts at 5000 (1-based), on file_04999_a.txt.
    FilePanel side = MakeSide(before, kCount / 2, 20, 5);
    NameList fresh = MakeNames(after);
    std::vector<Finfo> freshRows;
    MakeRows(fresh, freshRows);

    int released = 0;
    int made = 0;
    // These callbacks only count and leave the rows' GL fields as they are, so the timing measures
    // the merge alone.
    const auto release = [&](Finfo&) { ++released; };
    const auto make = [&](Finfo&) { ++made; };
    auto start = std::chrono::steady_clock::now();
    MergeResult result =
        MergeRefresh(side, std::move(fresh), std::move(freshRows), 20, 5, false, release, make);
    const double growMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.Inserted, kCount);
    EXPECT_EQ(result.Kept, kCount);
    EXPECT_EQ(made, kCount);
    ASSERT_EQ(int(side.Rows.size()), 2 * kCount);
    // Row 1 is the first new b row and is not drawn yet; row 2 is file_00001_a.txt, kept and still
    // placed.
    EXPECT_EQ(side.Rows[1].Name, "file_00000_b.txt");
    EXPECT_EQ(side.Rows[1].Placed, 0);
    EXPECT_EQ(side.Rows[2].Placed, 1);
    // After the merge the cursor is still on file_04999_a.txt, now at row 9999 (0-based) instead
    // of 4999.
    EXPECT_EQ(side.Rows[size_t(side.Cursor - 1)].Name, QString::asprintf("file_%05d_a.txt", kCount / 2 - 1));

    // And back: the burst deleted again.
    NameList back = MakeNames(before);
    std::vector<Finfo> backRows;
    MakeRows(back, backRows);
    start = std::chrono::steady_clock::now();
    result = MergeRefresh(side, std::move(back), std::move(backRows), 20, 5, false, release, make);
    const double shrinkMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.Removed, kCount);
    EXPECT_EQ(released, kCount);
    EXPECT_EQ(int(side.Rows.size()), kCount);

    std::cout << "merge of 10,000 new rows into 10,000: " << growMs << " ms; of 10,000 removed: " << shrinkMs
              << " ms\n";
    // The bound catches a merge that grows with the square of the rows (seconds here), not
    // the speed of the machine; the sanitizers check every memory access and run several times
    // slower, so they get more room.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr double kLimitMs = 2000.0;
#else
    constexpr double kLimitMs = 200.0;
#endif
    EXPECT_LT(growMs, kLimitMs);
    EXPECT_LT(shrinkMs, kLimitMs);
}

} // namespace
} // namespace zev
