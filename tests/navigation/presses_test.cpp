#include "nav_fixture.h"

#include "archives/archive_path.h"

#include <gtest/gtest.h>

namespace zev {
namespace {

using test::AlwaysReady;
using test::NeverReady;
using test::SideWithRows;

// --- Path header ---

TEST(PathHeader, SegmentsReadThePathAndTheRootIsOne) {
    const QList<HeaderSegment> segments = HeaderSegments("/home/ann/docs/");
    ASSERT_EQ(segments.size(), 4);
    const QString texts[] = {"/", "home/", "ann/", "docs/"};
    const int ends[] = {1, 6, 10, 15};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(segments[i].Text, texts[i]);
        EXPECT_EQ(segments[i].End, ends[i]);
    }
    // Hovering "home/" (id 7) lights it and the root, the folder a press opens.
    EXPECT_TRUE(HeaderSegmentHighlighted(segments[0], 7));
    EXPECT_TRUE(HeaderSegmentHighlighted(segments[1], 7));
    EXPECT_FALSE(HeaderSegmentHighlighted(segments[2], 7));
    EXPECT_FALSE(HeaderSegmentHighlighted(segments[0], 0));

    ASSERT_EQ(HeaderSegments("/").size(), 1);
    EXPECT_EQ(HeaderSegments("/").first().PickId(), 2);
    const QList<HeaderSegment> drives = HeaderSegments("Drive");
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives.first().Text, "Drive");
    EXPECT_EQ(drives.first().PickId(), 0);
}

TEST(PathHeader, PressOpensTheFolderThePieceEnds) {
    struct Case {
        QString path;
        int pickId;
        NavKind kind;
        QString location, selectName;
    };
    const Case cases[] = {
        {"/A/B/", 4, NavKind::LoadPanel, "/A/*.*", "B"}, // the second piece
        {"/A/B/", 2, NavKind::LoadPanel, "/*.*", "A"},
        {"/A/B/", 6, NavKind::LoadPanel, "/A/B/*.*", ""},
        {"/home/ann/docs/", 7, NavKind::LoadPanel, "/home/*.*", "ann"},
        {"/A/B/", 3, NavKind::None, "", ""}, // not one past a "/"
        {"/A/B/", 0, NavKind::None, "", ""},
        {"/A/B/", 7, NavKind::None, "", ""},
        {"Drive", 2, NavKind::None, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " id " << c.pickId);
        FilePanel side;
        side.Path = c.path;
        const NavAction action = HeaderPress(side, c.pickId, AlwaysReady);
        EXPECT_EQ(action.Kind, c.kind);
        EXPECT_EQ(action.Location, c.location);
        EXPECT_EQ(action.SelectName, c.selectName);
        if (c.kind == NavKind::LoadPanel) {
            EXPECT_EQ(side.Path, c.location.chopped(3));
            EXPECT_EQ(side.History.last(), c.location);
        } else {
            EXPECT_EQ(side.Path, c.path);
        }
    }

    FilePanel side;
    side.Path = "/media/usb/x/";
    const NavAction action = HeaderPress(side, 8, NeverReady);
    EXPECT_EQ(action.Kind, NavKind::DriveNotReady);
    EXPECT_EQ(side.Path, "/media/usb/x/");
    EXPECT_EQ(side.History, QStringList({"Drive"}));
}

// --- Drive cards ---

// Side 1 was last in /etc on "/" and in /media/usb/photos on the stick; side 2 is in /home/ann/work,
// and was last in /var on "/".
void FillDrivePanels(PanelsState& panels) {
    panels.Drives.Reset({"/", "/home/ann", "/media/usb"});
    panels.Drives.RememberDirectory("/etc/", 1);
    panels.Drives.RememberDirectory("/media/usb/photos/", 1);
    panels.Drives.RememberDirectory("/var/", 2);
    panels.Drives.RememberDirectory("/home/ann/work/", 2);
    panels.Side(1).Path = "/etc/";
    panels.Side(2).Path = "/home/ann/work/";
}

TEST(DrivePress, OpensTheLastFolderOfTheSideOnThatDriveOrTheRoot) {
    struct Case {
        int side;
        int card;
        bool exists;
        QString location;
    };
    const Case cases[] = {
        {1, 1, true, "/etc/*.*"},              // not the other side's folder, though "/" holds it
        {2, 1, true, "/var/*.*"},
        {1, 2, true, "/home/ann/*.*"},         // the other side is there; this side never was
        {2, 2, true, "/home/ann/work/*.*"},
        {1, 3, true, "/media/usb/photos/*.*"}, // the last folder visited there
        {1, 3, false, "/media/usb/*.*"},       // that folder is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        PanelsState panels;
        FillDrivePanels(panels);
        const NavAction action =
            DrivePress(panels, c.side, c.card, AlwaysReady, [&](const QString&) { return c.exists; });
        EXPECT_EQ(action.Kind, NavKind::LoadPanel);
        EXPECT_EQ(action.Side, c.side);
        EXPECT_EQ(action.Location, c.location);
        EXPECT_EQ(action.SelectName, "");
        EXPECT_EQ(panels.Side(c.side).Path, c.location.chopped(3));
        EXPECT_EQ(panels.Side(c.side).History.last(), c.location);
    }
}

TEST(DrivePress, DriveNotReadyOrNoCard) {
    PanelsState panels;
    FillDrivePanels(panels);
    QString asked;
    const NavAction action = DrivePress(panels, 1, 3, [&](const QString& root) {
        asked = root;
        return false;
    });
    EXPECT_EQ(action.Kind, NavKind::DriveNotReady);
    EXPECT_EQ(asked, "/media/usb");
    EXPECT_EQ(panels.Side(1).Path, "/etc/");
    EXPECT_EQ(panels.Side(1).History.size(), 1);

    EXPECT_EQ(DrivePress(panels, 1, 0, AlwaysReady).Kind, NavKind::None);
    EXPECT_EQ(DrivePress(panels, 1, 4, AlwaysReady).Kind, NavKind::None);
}

// --- Opening a row ---

int RowOf(const FilePanel& side, const QString& name) {
    for (int i = 0; i < side.Names.size(); ++i)
        if (side.Names.Item(i).Name == name)
            return i + 1;
    return 0;
}

void AddItem(FilePanel& side, const QString& name, bool directory, const QByteArray& raw = {}) {
    Myf item;
    item.Name = name;
    item.RawName = raw;
    item.Attr = directory ? kAttrDirectory : 0;
    side.Names.Insert(item);
}

TEST(OpenRow, EntersFoldersArchivesAndDrivesAndOpensFiles) {
    PanelsState panels;
    FilePanel& side = panels.Side(2);
    side.Path = "/data/";
    AddItem(side, "sub", true);
    AddItem(side, "a.ZIP", false);
    AddItem(side, "b.rar", false);
    AddItem(side, "notes.txt", false);
    AddItem(side, "c.7z", false);
    AddItem(side, "d.doc", false);
    AddItem(side, QString("caf") + QChar(0xFFFD), true, QByteArray("caf\xe9"));

    struct Case {
        QString name;
        NavKind kind;
        QString location;
    };
    const Case cases[] = {
        {"sub", NavKind::LoadPanel, "/data/sub/*.*"},     {"a.ZIP", NavKind::LoadPanel, "/data/a.ZIP/*.*"},
        {"b.rar", NavKind::LoadPanel, "/data/b.rar/*.*"}, {"notes.txt", NavKind::OpenFile, "/data/notes.txt"},
        {"c.7z", NavKind::LoadPanel, "/data/c.7z/*.*"},   {"d.doc", NavKind::OpenFile, "/data/d.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        side.Path = "/data/";
        side.History = {"Drive"};
        side.HistoryPos = 1;
        const NavAction action = OpenRow(panels, 2, RowOf(side, c.name), NeverReady); // folders need no test
        EXPECT_EQ(action.Kind, c.kind);
        EXPECT_EQ(action.Side, 2);
        EXPECT_EQ(action.Location, c.location);
        EXPECT_TRUE(action.NativeLocation.isEmpty());
        EXPECT_EQ(side.History.size(), c.kind == NavKind::LoadPanel ? 2 : 1);
        EXPECT_EQ(side.Path, c.kind == NavKind::LoadPanel ? c.location.chopped(3) : QString("/data/"));
    }

    // A folder whose on-disk name is not UTF-8 is loaded by its bytes.
    side.Path = "/data/";
    const NavAction raw = OpenRow(panels, 2, RowOf(side, QString("caf") + QChar(0xFFFD)));
    EXPECT_EQ(raw.Kind, NavKind::LoadPanel);
    EXPECT_EQ(raw.NativeLocation, QByteArray("/data/caf\xe9/"));

    // Inside an archive a file is a member to copy out, not a path on disk.
    side.Path = "/data/a.zip/";
    side.ArchiveMode = ArchiveModeZip;
    const NavAction member = OpenRow(panels, 2, RowOf(side, "notes.txt"));
    EXPECT_EQ(member.Kind, NavKind::OpenArchiveMember);
    EXPECT_EQ(member.Location, "/data/a.zip/notes.txt");

    EXPECT_EQ(OpenRow(panels, 2, 0).Kind, NavKind::None);
    EXPECT_EQ(OpenRow(panels, 2, side.Names.size() + 1).Kind, NavKind::None);
}

TEST(OpenRow, DriveListRowsEnterTheDriveRoot) {
    PanelsState panels;
    FilePanel& side = panels.Side(1);
    side.Path = "Drive";
    AddItem(side, "/", true);
    AddItem(side, "/media/usb", true);

    EXPECT_EQ(OpenRow(panels, 1, RowOf(side, "/media/usb"), NeverReady).Kind, NavKind::DriveNotReady);
    EXPECT_EQ(side.Path, "Drive");

    NavAction action = OpenRow(panels, 1, RowOf(side, "/media/usb"), AlwaysReady);
    EXPECT_EQ(action.Kind, NavKind::LoadPanel);
    EXPECT_EQ(action.Location, "/media/usb/*.*");
    EXPECT_EQ(side.Path, "/media/usb/");

    side.Path = "Drive";
    action = OpenRow(panels, 1, RowOf(side, "/"), AlwaysReady);
    EXPECT_EQ(action.Location, "/*.*");
}

// --- Selection strip ---

TEST(SelectionStrip, RightPressOpensTheItemsFolderWithTheCursorOnIt) {
    PanelsState panels;
    Sinfo entry;
    entry.Name = "report.txt";
    entry.Dir = "/home/ann/docs/";
    panels.Selection.push_back(entry);

    const NavAction action = OpenSelectionEntryFolder(panels, 2, 1, AlwaysReady);
    EXPECT_EQ(action.Kind, NavKind::LoadPanel);
    EXPECT_EQ(action.Side, 2);
    EXPECT_EQ(action.Location, "/home/ann/docs/*.*");
    EXPECT_EQ(action.SelectName, "report.txt");
    EXPECT_EQ(panels.Side(2).Path, "/home/ann/docs/");

    EXPECT_EQ(OpenSelectionEntryFolder(panels, 1, 1, NeverReady).Kind, NavKind::DriveNotReady);
    EXPECT_EQ(panels.Side(1).Path, "Drive");
    EXPECT_EQ(OpenSelectionEntryFolder(panels, 1, 2, AlwaysReady).Kind, NavKind::None);
}

TEST(SelectionStrip, GaugePressPagesForwardAndBack) {
    // 30 entries, panel 600 high: the gauge spans y 488..536.
    EXPECT_EQ(SelectionStripScroll(536, 600, 30, 10, 0), 21); // bottom: on past the shown ones
    EXPECT_EQ(SelectionStripScroll(488, 600, 30, 10, 12), 0); // top: back to the start
    EXPECT_EQ(SelectionStripScroll(536, 600, 30, 0, 6), 6);   // everything after 6 fits: stays
}

// --- Fast-icon strip ---

TEST(FastIconStrip, AnswersOnlyWhenUsefulAndJumpsToTheType) {
    FilePanel side = SideWithRows(30, 3, 0, 13);
    side.TypeTextures = {{0, 0}, {0, 10}, {0, 25}};
    EXPECT_TRUE(FastIconStripAnswers(side, true));
    EXPECT_FALSE(FastIconStripAnswers(side, false));

    ASSERT_TRUE(FastIconStripPress(side, 3, 3, 5, false));
    EXPECT_EQ(side.First, 16); // row 26's line comes in as the window's last line
    EXPECT_EQ(side.End, 29);
    EXPECT_EQ(side.Cursor, 3);
    EXPECT_FALSE(FastIconStripPress(side, 4, 3, 5, false));

    FilePanel all = SideWithRows(10);
    all.TypeTextures = side.TypeTextures;
    EXPECT_FALSE(FastIconStripAnswers(all, true)); // every row shows
    side.TypeTextures.pop_back();
    EXPECT_FALSE(FastIconStripAnswers(side, true)); // two types only
}

// --- Scroll bar ---

TEST(ScrollBar, PressJumpsToTheRowAtThatPlace) {
    EXPECT_EQ(ScrollTrackPixels(100), 305); // 333.33 - 28

    struct Case {
        int side, pointerY;
        int wantFirst, wantEnd, wantDrag;
    };
    const Case cases[] = {
        {1, 302, 40, 53, 298},  // half way: row 49
        {2, 302, 40, 53, -298}, // side 2 keeps the drag negative
        {1, 100, 0, 13, 500},   // above the track: row 0, already shown
        {1, 590, 88, 0, 10},    // below the track: the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " y " << c.pointerY);
        FilePanel side = SideWithRows(100, 1, 0, 13);
        EXPECT_EQ(ScrollBarPress(side, c.side, c.pointerY, 600, 100, 3, 5, false), c.wantDrag);
        EXPECT_EQ(side.First, c.wantFirst);
        EXPECT_EQ(side.End, c.wantEnd);
        EXPECT_EQ(side.Cursor, 1);
    }

    FilePanel all = SideWithRows(10);
    EXPECT_EQ(ScrollBarPress(all, 1, 302, 600, 100, 3, 5, false), 0);
}

TEST(ScrollBar, DragFollowsThePointerOnceItPassesARow) {
    struct Case {
        int frontSide, drag, pointerY;
        int first, end;
        int wantDrag, wantFirst, wantEnd;
    };
    const Case cases[] = {
        // Pressed at y 300 on a panel 600 high; 10 pixels down are 3 rows of 100.
        {1, 300, 310, 0, 13, 290, 4, 17},
        {2, -300, 310, 0, 13, -290, 4, 17},
        // 1 pixel is less than a row: nothing moves and the origin stays.
        {1, 290, 311, 4, 17, 290, 4, 17},
        // Up by 10 pixels from a scrolled window.
        {1, 300, 290, 40, 53, 310, 36, 49},
        // Up near the top (First <= 2) and down at the end (End 0) do nothing.
        {1, 300, 290, 2, 15, 300, 2, 15},
        {1, 300, 310, 88, 0, 300, 88, 0},
        // A drag that does not belong to the front side ends.
        {2, 300, 310, 0, 13, 0, 0, 13},
        {1, -300, 310, 0, 13, 0, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "front " << c.frontSide << " drag " << c.drag << " y " << c.pointerY);
        FilePanel side = SideWithRows(100, 1, c.first, c.end);
        EXPECT_EQ(ScrollDragMove(side, c.frontSide, c.drag, c.pointerY, 600, 100, 3, 5, false), c.wantDrag);
        EXPECT_EQ(side.First, c.wantFirst);
        EXPECT_EQ(side.End, c.wantEnd);
    }
}

// --- Pointer ---

TEST(Pointer, ZonesAndFrontSide) {
    struct ZoneCase {
        double x, y;
        int front;
        bool selection;
        PointerZone zone;
    };
    const ZoneCase zones[] = {
        {500, 0, 1, false, PointerZone::Outside},         {0, 300, 1, false, PointerZone::Outside},
        {1000, 300, 1, false, PointerZone::Outside},      {500, 600, 1, false, PointerZone::Outside},
        {500, 30, 1, true, PointerZone::Toolbar},         {500, 490, 1, true, PointerZone::SelectionStrip},
        {500, 490, 1, false, PointerZone::Rows},          {513, 300, 1, false, PointerZone::Rows},
        {514, 300, 1, false, PointerZone::FastIconStrip}, {486, 300, 2, false, PointerZone::FastIconStrip},
        {487, 300, 2, false, PointerZone::Rows},
    };
    for (const ZoneCase& c : zones)
        EXPECT_EQ(ZoneAt(1000, 600, c.x, c.y, c.front, c.selection), c.zone) << c.x << "," << c.y;

    struct FrontCase {
        int front;
        double x, y, strip;
        int want;
    };
    // Middle at 500; the list ends at y 3.3333 * 100 + 150 = 483.
    const FrontCase fronts[] = {
        {1, 514, 300, 0, 1},
        {1, 515, 300, 0, 2},
        {2, 486, 300, 0, 2},
        {2, 485, 300, 0, 1},
        // With a selection strip beside the list the switch to side 2 waits; above or below the
        // list it does not.
        {1, 520, 300, 10, 1},
        {1, 520, 50, 10, 2},
        {1, 520, 490, 10, 2},
        {1, 548, 300, 10, 2},
        // Side 2's fast-icon strip reaches left of the middle (negative width): the pointer
        // stays on side 2 while it is over the strip.
        {2, 460, 300, -10, 2},
        {2, 451, 300, -10, 1},
    };
    for (const FrontCase& c : fronts)
        EXPECT_EQ(FrontSideAt(1000, c.x, c.y, c.front, c.strip, 100), c.want)
            << c.front << " " << c.x << "," << c.y;

    EXPECT_FALSE(IsDragDistance(20, 0));
    EXPECT_TRUE(IsDragDistance(-11, 10));
}

} // namespace
} // namespace zev
