// A side whose folder was deleted under it goes to the nearest place that is still there.

#include "panels/navigation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace zev {
namespace {

// Folders that exist in the cases below (and an archive file, /h/a.zip).
const QSet<QString> kExisting = {"/", "/h/", "/h/a.zip/", "/h/a.zip/sub/", "/home/", "/home/ann/"};
bool Exists(const QString& path) {
    return kExisting.contains(path);
}

TEST(Vanished, NearestExistingLocation) {
    const std::pair<QString, QString> cases[] = {
        {"/home/ann/", "/home/ann/"},           // still there
        {"/home/ann/docs/old/*.*", "/home/ann/"}, // two levels gone, mask ignored
        {"/home/ann/docs", "/home/ann/"},       // without the trailing "/"
        {"/gone/deeper/", "/"},
        {"/h/b.zip/in/", "/h/"},                // a deleted archive is left like a folder
        {"Drive", "Drive"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(NearestExistingLocation(path, Exists), expected) << path.toStdString();
    EXPECT_EQ(NearestExistingLocation("/x/", [](const QString&) { return false; }), "Drive");
}

TEST(Vanished, UpBackAndStartGoToTheNearestExistingAncestor) {
    struct Case {
        const char* label;
        QString path;     // the side's folder (deleted)
        bool back;        // Back instead of Up
        QString expected; // Path afterwards
        QString select;   // the cursor's name
    };
    const Case cases[] = {
        {"up from a folder whose parent went too", "/home/ann/docs/old/", false, "/home/ann/", "docs"},
        {"back to a folder deleted meanwhile", "/home/ann/", true, "/home/ann/", "docs"},
        {"up from a deleted archive", "/h/b.zip/in/", false, "/h/", "b.zip"},
        {"only the root left", "/x/y/z/", false, "/", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FilePanel side;
        side.Path = c.path;
        side.History = {"Drive", "/home/ann/docs/old/*.*", c.path + "*.*"};
        side.HistoryPos = 3;
        const NavAction asked = c.back ? GoBack(side, [](const QString&) { return true; }) : GoUp(side);
        const NavAction action = LeaveVanishedTarget(side, asked, Exists);
        EXPECT_EQ(side.Path, c.expected);
        EXPECT_FALSE(action.GoneLocation.isEmpty());
        EXPECT_EQ(action.Kind, c.expected == "Drive" ? NavKind::LoadDrives : NavKind::LoadPanel);
        EXPECT_EQ(action.SelectName, c.select);
        // The history entry the step made current names the place shown, not the gone one.
        EXPECT_EQ(side.History.at(side.HistoryPos - 1), c.expected == "Drive" ? c.expected : c.expected + "*.*");
        // A failed load puts back the folder shown before.
        FilePanel copy = side;
        RevertFailedNavigation(copy, action);
        EXPECT_EQ(copy.Path, c.path);
    }

    // Nothing left at all: the drive list.
    {
        FilePanel side;
        side.Path = "/x/y/";
        const NavAction action = LeaveVanishedTarget(side, GoUp(side), [](const QString&) { return false; });
        EXPECT_EQ(action.Kind, NavKind::LoadDrives);
        EXPECT_EQ(side.Path, "Drive");
        EXPECT_EQ(side.History.at(side.HistoryPos - 1), "Drive");
    }

    // A place that exists is loaded as asked.
    FilePanel side;
    side.Path = "/home/ann/";
    const NavAction up = GoUp(side);
    const NavAction kept = LeaveVanishedTarget(side, up, Exists);
    EXPECT_EQ(kept.Location, "/home/*.*");
    EXPECT_TRUE(kept.GoneLocation.isEmpty());
}

TEST(Vanished, LocationExistsOnDisk) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path() + "/";
    ASSERT_TRUE(QDir(root).mkpath("kept"));
    QFile zip(root + "a.zip");
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.close();
    EXPECT_TRUE(LocationExists(root + "kept/*.*"));
    EXPECT_TRUE(LocationExists(root + "a.zip/sub/"));
    EXPECT_FALSE(LocationExists(root + "gone/"));
    EXPECT_FALSE(LocationExists(root + "b.zip/sub/"));
    EXPECT_EQ(NearestExistingLocation(root + "gone/deeper/"), root);
}

} // namespace
} // namespace zev
