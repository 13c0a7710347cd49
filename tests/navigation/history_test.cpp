#include "nav_fixture.h"

#include <gtest/gtest.h>

namespace zev {
namespace {

using test::AlwaysReady;
using test::NeverReady;

FilePanel AtHistory(const QStringList& history, int pos, const QString& path) {
    FilePanel side;
    side.History = history;
    side.HistoryPos = pos;
    side.Path = path;
    return side;
}

void ExpectLoad(const NavAction& action, const QString& location, const QString& selectName) {
    EXPECT_EQ(action.Kind, NavKind::LoadPanel);
    EXPECT_EQ(action.Location, location);
    EXPECT_EQ(action.SelectName, selectName);
}

TEST(History, BackAndForwardPutTheCursorOnTheFolderOnTheWay) {
    FilePanel side = AtHistory({"Drive", "/A/*.*", "/A/B/*.*"}, 3, "/A/B/");

    NavAction back = GoBack(side, AlwaysReady);
    ExpectLoad(back, "/A/*.*", "B");
    EXPECT_EQ(side.HistoryPos, 2);
    EXPECT_EQ(side.Path, "/A/");
    EXPECT_EQ(side.TurnAngle, 90);
    EXPECT_EQ(back.PreviousPath, "/A/B/");

    // Nothing follows /A/B/: the cursor starts on row 1.
    side.TurnAngle = 0;
    ExpectLoad(GoForward(side), "/A/B/*.*", "");
    EXPECT_EQ(side.HistoryPos, 3);
    EXPECT_EQ(side.Path, "/A/B/");
    EXPECT_EQ(side.History.size(), 3); // walking the history never changes it

    // From the drive list forward into /A/: the next entry went into B.
    side = AtHistory({"Drive", "/A/*.*", "/A/B/*.*"}, 1, "Drive");
    ExpectLoad(GoForward(side), "/A/*.*", "B");
    EXPECT_EQ(side.HistoryPos, 2);
}

TEST(History, DriveListEntriesAndTheEnds) {
    FilePanel side = AtHistory({"Drive", "/A/*.*", "Drive"}, 2, "/A/");
    NavAction back = GoBack(side, AlwaysReady);
    EXPECT_EQ(back.Kind, NavKind::LoadDrives);
    EXPECT_EQ(side.Path, "Drive");
    EXPECT_EQ(side.HistoryPos, 1);
    EXPECT_EQ(GoBack(side, AlwaysReady).Kind, NavKind::None);
    EXPECT_EQ(side.HistoryPos, 1);

    // Back from the drive list names no folder to select.
    side = AtHistory({"/A/*.*", "Drive"}, 2, "Drive");
    ExpectLoad(GoBack(side, AlwaysReady), "/A/*.*", "");

    // Forward onto /A/ when the drive list follows: no name either.
    side = AtHistory({"Drive", "/A/*.*", "Drive"}, 1, "Drive");
    ExpectLoad(GoForward(side), "/A/*.*", "");
    EXPECT_EQ(GoForward(side).Kind, NavKind::LoadDrives);
    EXPECT_EQ(side.Path, "Drive");
    EXPECT_EQ(GoForward(side).Kind, NavKind::None);
    EXPECT_EQ(side.HistoryPos, 3);
}

TEST(History, BackToAVolumeThatIsNotReadyStaysOneStepBack) {
    FilePanel side = AtHistory({"/media/usb/x/*.*", "/home/a/*.*"}, 2, "/home/a/");
    side.TurnAngle = 0;
    const NavAction action = GoBack(side, NeverReady);
    EXPECT_EQ(action.Kind, NavKind::DriveNotReady);
    EXPECT_FALSE(action.Location.isEmpty()); // the volume the box names
    EXPECT_EQ(side.HistoryPos, 1);
    EXPECT_EQ(side.Path, "/home/a/");
    EXPECT_EQ(side.TurnAngle, 0);

    // Forward has no readiness test: it goes back to where the side is.
    ExpectLoad(GoForward(side), "/home/a/*.*", "");
}

TEST(History, NavigateToDropsTheForwardEntriesAndKeepsOneHundred) {
    FilePanel side = AtHistory({"Drive", "/A/*.*", "/A/B/*.*"}, 2, "/A/");
    side.TurnAngle = -90;
    ExpectLoad(NavigateTo(side, "/C/*.*", "x"), "/C/*.*", "x");
    EXPECT_EQ(side.History, QStringList({"Drive", "/A/*.*", "/C/*.*"}));
    EXPECT_EQ(side.HistoryPos, 3);
    EXPECT_EQ(side.Path, "/C/");
    EXPECT_EQ(side.TurnAngle, 90);

    // A turn already under way is not restarted; a location without mask gets one.
    side.TurnAngle = 40;
    ExpectLoad(NavigateTo(side, "/D"), "/D/*.*", "");
    EXPECT_EQ(side.TurnAngle, 40);

    for (int i = 0; i < 120; ++i)
        NavigateTo(side, QString("/n%1/").arg(i));
    EXPECT_EQ(side.History.size(), kMaxHistory);
    EXPECT_EQ(side.HistoryPos, kMaxHistory);
    EXPECT_EQ(side.History.first(), "/n20/*.*");
    EXPECT_EQ(side.History.last(), "/n119/*.*");
}

TEST(History, GoUp) {
    struct Case {
        QString path;
        NavKind kind;
        QString location, selectName;
    };
    const Case cases[] = {
        {"/a/b/", NavKind::LoadPanel, "/a/*.*", "b"},
        {"/a/", NavKind::LoadPanel, "/*.*", "a"},
        // A mounted volume goes up to the folder holding its mount point.
        {"/media/usb/", NavKind::LoadPanel, "/media/*.*", "usb"},
        // Out of an archive folder through the archive.
        {"/home/u/a.zip/sub/", NavKind::LoadPanel, "/home/u/a.zip/*.*", "sub"},
        {"/home/u/a.zip/", NavKind::LoadPanel, "/home/u/*.*", "a.zip"},
        {"/", NavKind::LoadDrives, "Drive", ""},
        {"Drive", NavKind::LoadDrives, "Drive", ""},
        {"", NavKind::None, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FilePanel side = AtHistory({"Drive", "/x/*.*"}, 1, c.path);
        side.TurnAngle = 30;
        const NavAction action = GoUp(side);
        EXPECT_EQ(action.Kind, c.kind);
        EXPECT_EQ(action.Location, c.location);
        EXPECT_EQ(action.SelectName, c.selectName);
        if (c.kind == NavKind::None) {
            EXPECT_EQ(side.History.size(), 2);
            continue;
        }
        // The forward entry goes, the new location is appended.
        EXPECT_EQ(side.History, QStringList({"Drive", c.location}));
        EXPECT_EQ(side.HistoryPos, 2);
        EXPECT_EQ(side.Path, c.kind == NavKind::LoadDrives ? QString("Drive") : c.location.chopped(3));
        EXPECT_EQ(side.TurnAngle, c.kind == NavKind::LoadDrives ? 90 : 30);
    }
}

TEST(History, AFailedLoadPutsThePathBack) {
    FilePanel side = AtHistory({"/A/*.*"}, 1, "/A/");
    const NavAction action = NavigateTo(side, "/locked/*.*");
    EXPECT_EQ(side.Path, "/locked/");
    RevertFailedNavigation(side, action);
    EXPECT_EQ(side.Path, "/A/");
    EXPECT_EQ(side.History.size(), 2);

    const NavAction notReady = GoBack(side, NeverReady);
    side.Path = "/B/";
    RevertFailedNavigation(side, notReady); // nothing was loaded: nothing to put back
    EXPECT_EQ(side.Path, "/B/");
}

} // namespace
} // namespace zev
