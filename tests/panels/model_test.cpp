#include "panels/drive_table.h"
#include "panels/panel_model.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <numbers>

namespace zev {
namespace {

TEST(FitWindow, FitsScrollsDownAndUp) {
    struct Step {
        int rows, lines, lineWidth, cursor;
        bool selection;
        int first, end;         // before
        int wantFirst, wantEnd; // after
    };
    const Step steps[] = {
        // Everything fits: 3 lines of 4 items hold 10 rows.
        {10, 3, 5, 7, false, 4, 9, 0, 0},
        // With a selection one line less: 8 < 10, the window starts at the cursor's line.
        {10, 3, 5, 1, true, 0, 0, 0, 9},
        // 30 rows, cursor 14 from a fresh window: s = 13, First 12, End 25.
        {30, 3, 5, 14, false, 0, 0, 12, 25},
        // Moving inside the window changes nothing visible (step 5).
        {30, 3, 5, 21, false, 12, 25, 12, 25},
        // One line below the window: scroll down by one line (step 6).
        {30, 3, 5, 25, false, 12, 25, 16, 29},
        // To the last line: the window reaches the end (End 0).
        {30, 3, 5, 30, false, 16, 29, 20, 0},
        // Back up above the window: it starts at the cursor's line (step 4).
        {30, 3, 5, 9, false, 20, 0, 8, 21},
        // Up to the first row.
        {30, 3, 5, 1, false, 8, 21, 0, 13},
        // A window too narrow for one tile does not divide by zero.
        {5, 3, 1, 4, false, 0, 0, 3, 0},
        {5, 1, 1, 4, false, 0, 0, 3, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message()
                     << "rows " << s.rows << " cursor " << s.cursor << " from " << s.first << "/" << s.end);
        int first = s.first;
        int end = s.end;
        FitWindow(s.rows, s.lines, end, first, s.cursor, s.lineWidth, s.selection);
        EXPECT_EQ(first, s.wantFirst);
        EXPECT_EQ(end, s.wantEnd);
        const RowRange range = VisibleRows(s.rows, first, end);
        EXPECT_GE(s.cursor - 1, range.Begin);
        EXPECT_LT(s.cursor - 1, range.End);
        EXPECT_LE(range.End, s.rows);
    }
}

TEST(FitWindow, StepFiveMayPassTheLastRowAndVisibleRowsClampsIt) {
    // The window reaches the end (End 0); moving within it sets End = First + 13 = 33 > 30.
    int first = 20;
    int end = 0;
    FitWindow(30, 3, end, first, 25, 5, false);
    EXPECT_EQ(first, 20);
    EXPECT_EQ(end, 33);
    const RowRange range = VisibleRows(30, first, end);
    EXPECT_EQ(range.Begin, 20);
    EXPECT_EQ(range.End, 30);
}

TEST(History, KeepsAtMostOneHundredAndDropsForwardEntries) {
    QStringList history{kDrivePath};
    int pos = 1;
    for (int i = 1; i <= 150; ++i)
        AppendHistory(history, pos, QString("/d%1/*.*").arg(i));
    ASSERT_EQ(history.size(), kMaxHistory);
    EXPECT_EQ(pos, kMaxHistory);
    EXPECT_EQ(history.first(), "/d51/*.*"); // "Drive" and /d1 ... /d50 dropped, oldest first
    EXPECT_EQ(history.last(), "/d150/*.*");

    pos = 10; // went back
    AppendHistory(history, pos, "/new/*.*");
    EXPECT_EQ(history.size(), 11);
    EXPECT_EQ(pos, 11);
    EXPECT_EQ(history[9], "/d60/*.*");
    EXPECT_EQ(history.last(), "/new/*.*");
}

TEST(FreeText, CaptionFormat) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        QString root;
        quint64 freeKiB, totalKiB;
        QLocale locale;
        QString caption;
    };
    const Case cases[] = {
        {"/", 1204332, 39062500, english, "/ 1,204,332 in 39,062,500 k free"},
        {"/media/ann/USB", 0, 7812500, english, "/media/ann/USB  in 7,812,500 k free"},
        {"/", 999, 1000, english, "/ 999 in 1,000 k free"},
        {"/", 1204332, 39062500, german, "/ 1.204.332 in 39.062.500 k free"},
        // The C locale omits group separators by default; the caption has them anyway.
        {"/", 1204332, 39062500, QLocale::c(), "/ 1,204,332 in 39,062,500 k free"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFreeText(c.root, c.freeKiB, c.totalKiB, c.locale), c.caption);
}

TEST(FreeText, SizeTextIsGroupedInEveryLocale) {
    const std::pair<QLocale, QString> cases[] = {
        {QLocale::c(), "1,234,567 b"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567 b"},
        {QLocale(QLocale::German, QLocale::Germany), "1.234.567 b"},
    };
    for (const auto& [locale, text] : cases)
        EXPECT_EQ(FormatSizeText(1234567, locale), text) << locale.name().toStdString();
    EXPECT_EQ(FormatSizeText(999, QLocale::c()), "999 b");
    EXPECT_EQ(FormatSizeText(0, QLocale::c()), "");
}

TEST(FreeText, UpdateUsesTheVolumeOfThePathAndSkipsTheDriveList) {
    FilePanel side;
    side.FreeText = "unchanged";
    UpdateFreeText(side); // Path is "Drive"
    EXPECT_EQ(side.FreeText, "unchanged");
    side.Path = QDir::tempPath() + "/";
    UpdateFreeText(side);
    EXPECT_TRUE(side.FreeText.endsWith(" k free")) << side.FreeText.toStdString();
    EXPECT_TRUE(side.FreeText.startsWith("/"));
    EXPECT_TRUE(DriveReady("/"));
    EXPECT_FALSE(DriveReady("/no/such/volume"));
}

TEST(Selection, MarksRowsOfTheSidesPathOnly) {
    struct Entry {
        QString Name;
        QString Dir;
    };
    FilePanel side;
    side.Path = "/home/ann/";
    side.Rows.resize(3);
    side.Rows[0].Name = "a";
    side.Rows[1].Name = "b";
    side.Rows[2].Name = "c";
    side.Rows[2].Selected = 1;
    const std::vector<Entry> selection = {{"a", "/home/ann/"}, {"b", "/home/other/"}};
    MarkSelectedRows(side, selection);
    EXPECT_EQ(side.Rows[0].Selected, 1);
    EXPECT_EQ(side.Rows[1].Selected, 0);
    EXPECT_EQ(side.Rows[2].Selected, 0);
}

TEST(DriveTable, RemembersTheLastDirectoryPerDriveByName) {
    DriveTable drives;
    drives.Reset({"/", "/home/ann", "/media/usb"});
    EXPECT_EQ(drives.LastDirectory("/media/usb"), "/media/usb");
    drives.RememberDirectory("/home/ann/docs/*.*");
    drives.RememberDirectory("/media/usb/photos/2024/");
    drives.RememberDirectory("/etc/");
    drives.RememberDirectory("/media/usb2/x/"); // on "/", not inside /media/usb
    EXPECT_EQ(drives.LastDirectory("/home/ann"), "/home/ann/docs");
    EXPECT_EQ(drives.LastDirectory("/"), "/media/usb2/x");
    // A new volume shifts the cards; the remembered directories stay with their drives.
    drives.Reset({"/", "/home/ann", "/media/cd", "/media/usb"});
    EXPECT_EQ(drives.LastDirectory("/media/usb"), "/media/usb/photos/2024");
    EXPECT_EQ(drives.LastDirectory("/media/cd"), "/media/cd");
    EXPECT_EQ(drives.size(), 4);
    EXPECT_FLOAT_EQ(drives.Info(0).CardPoints[1][3][0][2],
                    float(3 * std::sin(3 * std::numbers::pi / 3) + 2.31));
}

} // namespace
} // namespace zev
