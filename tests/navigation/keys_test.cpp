#include "nav_fixture.h"

#include <gtest/gtest.h>

namespace zev {
namespace {

using test::SideWithRows;

const char* KeyName(int key) {
    switch (key) {
    case Qt::Key_Right:
        return "Right";
    case Qt::Key_Left:
        return "Left";
    case Qt::Key_Up:
        return "Up";
    case Qt::Key_Down:
        return "Down";
    case Qt::Key_Home:
        return "Home";
    case Qt::Key_End:
        return "End";
    case Qt::Key_PageUp:
        return "PageUp";
    case Qt::Key_PageDown:
        return "PageDown";
    default:
        return "other";
    }
}

TEST(CursorKeys, MoveTheCursorAndFitTheWindow) {
    struct Case {
        int key;
        bool alt;
        int rows, lines, lineWidth;
        bool selection;
        int cursor, first, end;             // before
        int wantCursor, wantFirst, wantEnd; // after
    };
    // Line width 5 is 4 items a line; 3 lines show 12 rows.
    const Case cases[] = {
        // 10 rows, all visible. The ends do nothing.
        {Qt::Key_Right, false, 10, 3, 5, false, 10, 0, 0, 10, 0, 0},
        {Qt::Key_Left, false, 10, 3, 5, false, 1, 0, 0, 1, 0, 0},
        {Qt::Key_Up, false, 10, 3, 5, false, 4, 0, 0, 4, 0, 0},
        {Qt::Key_Down, false, 10, 3, 5, false, 7, 0, 0, 7, 0, 0}, // 7 + 4 > 10
        {Qt::Key_Down, false, 10, 3, 5, false, 6, 0, 0, 10, 0, 0},
        {Qt::Key_Up, false, 10, 3, 5, false, 5, 0, 0, 1, 0, 0},
        {Qt::Key_Right, false, 10, 3, 5, false, 3, 0, 0, 4, 0, 0},
        {Qt::Key_Left, false, 10, 3, 5, false, 3, 0, 0, 2, 0, 0},
        {Qt::Key_Home, false, 10, 3, 5, false, 1, 0, 0, 1, 0, 0},
        {Qt::Key_End, false, 10, 3, 5, false, 10, 0, 0, 10, 0, 0},
        // Everything visible: Page Down goes to the last row, Page Up to the first.
        {Qt::Key_PageDown, false, 10, 3, 5, false, 3, 0, 0, 10, 0, 0},
        {Qt::Key_PageUp, false, 10, 3, 5, false, 10, 0, 0, 1, 0, 0},
        // Alt turns Left and Right into history commands: no cursor move.
        {Qt::Key_Right, true, 10, 3, 5, false, 3, 0, 0, 3, 0, 0},
        {Qt::Key_Left, true, 10, 3, 5, false, 3, 0, 0, 3, 0, 0},
        // A selection takes a line: 8 rows show, Down to the last line scrolls.
        {Qt::Key_Down, false, 10, 3, 5, true, 6, 0, 9, 10, 4, 0},

        // 30 rows, window rows 1..12 (First 0, End 13).
        {Qt::Key_PageDown, false, 30, 3, 5, false, 1, 0, 13, 12, 0, 13},  // last visible row
        {Qt::Key_PageDown, false, 30, 3, 5, false, 12, 0, 13, 16, 4, 17}, // then one page of (3 - 2) lines
        {Qt::Key_Down, false, 30, 3, 5, false, 12, 0, 13, 16, 4, 17},
        {Qt::Key_End, false, 30, 3, 5, false, 1, 0, 13, 30, 20, 0},
        {Qt::Key_Home, false, 30, 3, 5, false, 30, 20, 0, 1, 0, 13},
        {Qt::Key_Up, false, 30, 3, 5, false, 5, 4, 17, 1, 0, 13},
        // Page Up: to the first visible row, then from it back by a page.
        {Qt::Key_PageUp, false, 30, 3, 5, false, 16, 4, 17, 5, 4, 17},
        {Qt::Key_PageUp, false, 30, 3, 5, false, 5, 4, 17, 1, 0, 13}, // scrolled by less than a page
        {Qt::Key_PageUp, false, 30, 3, 5, false, 17, 16, 29, 13, 12, 25},
        // The window reaches the last row with End past it (33 > 31): Page Down stops at row 30.
        {Qt::Key_PageDown, false, 30, 3, 5, false, 25, 20, 33, 30, 20, 33},
        {Qt::Key_PageDown, false, 30, 3, 5, false, 30, 20, 33, 30, 20, 33},
        {Qt::Key_PageDown, false, 30, 3, 5, false, 21, 20, 0, 30, 20, 33},

        // An empty side: nothing moves (End would put the cursor on row 0).
        {Qt::Key_End, false, 0, 3, 5, false, 1, 0, 0, 1, 0, 0},
        {Qt::Key_PageDown, false, 0, 3, 5, false, 1, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << KeyName(c.key) << (c.alt ? "+Alt" : "") << " rows " << c.rows
                                        << " from " << c.cursor << " " << c.first << "/" << c.end);
        FilePanel side = SideWithRows(c.rows, c.cursor, c.first, c.end);
        const bool moved = ApplyCursorKey(side, c.key, c.alt, c.lines, c.lineWidth, c.selection);
        EXPECT_EQ(moved, c.wantCursor != c.cursor);
        EXPECT_EQ(side.Cursor, c.wantCursor);
        EXPECT_EQ(side.First, c.wantFirst);
        EXPECT_EQ(side.End, c.wantEnd);
    }
}

TEST(CursorKeys, KeyCommands) {
    EXPECT_EQ(KeyCommandOf(Qt::Key_Left, true, false), KeyCommand::GoBack);
    EXPECT_EQ(KeyCommandOf(Qt::Key_Right, true, false), KeyCommand::GoForward);
    EXPECT_EQ(KeyCommandOf(Qt::Key_Left, false, false), KeyCommand::MoveCursor);
    EXPECT_EQ(KeyCommandOf(Qt::Key_Backspace, false, false), KeyCommand::GoUp);
    EXPECT_EQ(KeyCommandOf(Qt::Key_Return, false, false), KeyCommand::OpenRow);
    EXPECT_EQ(KeyCommandOf(Qt::Key_Enter, false, false), KeyCommand::OpenRow);
    EXPECT_EQ(KeyCommandOf(Qt::Key_Delete, false, false), KeyCommand::Delete);
    EXPECT_EQ(KeyCommandOf(Qt::Key_Delete, false, true), KeyCommand::DeleteForever);
    EXPECT_EQ(KeyCommandOf(Qt::Key_A, false, false), KeyCommand::None);
}

TEST(Wheel, MovesTheWindowALineAndLeavesTheCursor) {
    FilePanel side = SideWithRows(30, 3, 0, 13);
    EXPECT_FALSE(WheelUp(side, 3, 5, false));
    ASSERT_TRUE(WheelDown(side, 3, 5, false));
    EXPECT_EQ(side.First, 4);
    EXPECT_EQ(side.End, 17);
    ASSERT_TRUE(WheelUp(side, 3, 5, false));
    EXPECT_EQ(side.First, 0);
    EXPECT_EQ(side.End, 13);
    EXPECT_EQ(side.Cursor, 3);

    // Down to the end, where the wheel stops.
    int turns = 0;
    while (WheelDown(side, 3, 5, false) && turns < 100)
        ++turns;
    EXPECT_EQ(turns, 5); // one line per turn until the window shows the last lines 6..8
    EXPECT_EQ(side.End, 0);
    EXPECT_EQ(side.First, 20);
    EXPECT_EQ(side.Cursor, 3);
}

} // namespace
} // namespace zev
