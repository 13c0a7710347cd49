/*
 * Checks the sftp address parser and how the rest of the program treats those addresses.
 * ParseRemoteUrl either splits an address into user, host, port and a normalised path or gives no
 * value. SplitArchivePath keeps everything below the server as one remote location. The navigation
 * functions move over server paths the way they move over folders, and they open an archive on a
 * server as a file.
 */
#include "archives/archive_path.h"
#include "remote/remote_url.h"

#include <gtest/gtest.h>

using namespace zev;
using namespace zev::remote;

TEST(RemoteUrl, SplitsUserHostPortAndPath) {
    // One table row. When Valid is false the parse must give no value, and the other fields go
    // unchecked.
    struct Case {
        const char* In;
        bool Valid;
        const char* User;
        const char* Host;
        // 0 where the address names no port.
        int Port;
        // Normalised: "." and ".." resolved, a trailing "/" or "*.*" dropped, the bare root kept
        // as "/".
        const char* Path;
    } cases[] = {
        {"sftp://host", true, "", "host", 0, "/"},
        {"sftp://host/", true, "", "host", 0, "/"},
        {"SFTP://me@host:2222/a/b/", true, "me", "host", 2222, "/a/b"},
        {"sftp://me@host/a/./c/../d/*.*", true, "me", "host", 0, "/a/d"},
        {"sftp://u@x@host/a", true, "u@x", "host", 0, "/a"}, // the last "@" ends the user
        {"sftp://[::1]:22/x", true, "", "::1", 22, "/x"},
        {"sftp://host/../../etc", true, "", "host", 0, "/etc"}, // ".." stops at the root
        {"sftp:///path", false, "", "", 0, ""},
        {"sftp://host:0/", false, "", "", 0, ""},
        {"sftp://host:99999/", false, "", "", 0, ""},
        {"sftp://host:22x/", false, "", "", 0, ""},
        {"sftp://-oProxyCommand=x/", false, "", "", 0, ""}, // never an option for ssh
        {"/home/u/sftp://x", false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        // Names the input in every failure message, so a failing row can be found in the table.
        SCOPED_TRACE(c.In);
        const std::optional<RemoteUrl> url = ParseRemoteUrl(QString::fromUtf8(c.In));
        // An ASSERT failure ends the whole test, so rows after the first wrong validity are not
        // checked.
        ASSERT_EQ(url.has_value(), c.Valid);
        if (!url)
            continue;
        EXPECT_EQ(url->User, QString::fromUtf8(c.User));
        EXPECT_EQ(url->Host, QString::fromUtf8(c.Host));
        EXPECT_EQ(url->Port, c.Port);
        EXPECT_EQ(url->Path, QString::fromUtf8(c.Path));
    }
    // Round trip: an IPv6 host gets its brackets back, and user and port are kept.
    EXPECT_EQ(ParseRemoteUrl("sftp://me@[::1]:22/x")->ToString(), "sftp://me@[::1]:22/x");
    // The last piece is dropped; at a server's root the address comes back unchanged.
    EXPECT_EQ(RemoteParent("sftp://h:2/a/b"), "sftp://h:2/a");
    EXPECT_EQ(RemoteParent("sftp://h/"), "sftp://h/");
}

// A remote path is one location, whatever names it holds: never split at an archive's name.
TEST(RemoteUrl, IsOneLocationForTheArchivePaths) {
    // The server part goes to ArchiveFile and the rest to Inner without its outer slashes, so
    // "a.zip" stays a plain folder name.
    const ArchivePath p = SplitArchivePath("sftp://me@h/data/a.zip/in/");
    EXPECT_EQ(p.Mode, ArchiveModeRemote);
    EXPECT_EQ(p.ArchiveFile, "sftp://me@h");
    EXPECT_EQ(p.Inner, "data/a.zip/in");
    EXPECT_TRUE(IsArchiveMemberPath("sftp://h/x"));
    // The server's root alone is not a member path; a path below it is.
    EXPECT_FALSE(IsArchiveMemberPath("sftp://h/"));
}

#include "panels/navigation.h"

// The folder rules on a server's paths: the address is one header piece, up from the server's
// root is the drive list, and an archive on a server is opened as a file (never entered).
TEST(RemoteUrl, NavigatesLikeAFolder) {
    // The first piece holds the whole address up to the root's slash; each folder after it is one
    // piece with its slash.
    const QList<HeaderSegment> pieces = HeaderSegments("sftp://me@h:2/a/b/");
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].Text, "sftp://me@h:2/");
    EXPECT_EQ(pieces[1].Text, "a/");
    EXPECT_EQ(pieces[2].Text, "b/");
    FilePanel side;
    side.Path = "sftp://me@h:2/a/b/";
    side.History = {side.Path + "*.*"};
    side.HistoryPos = 1;
    // Pressing the address piece (with a callback that answers false for every path) goes to the
    // server's root with the "*.*" mask.
    EXPECT_EQ(HeaderPress(side, pieces[0].PickId(), [](const QString&) { return false; }).Location,
              "sftp://me@h:2/*.*");
    side.Path = "sftp://me@h:2/a/";
    EXPECT_EQ(GoUp(side).Location, "sftp://me@h:2/*.*");
    side.Path = "sftp://me@h:2/";
    // Going up from the root leaves the server for the drive list.
    EXPECT_EQ(GoUp(side).Kind, NavKind::LoadDrives);
    // A remote path comes back with a slash appended.
    EXPECT_EQ(NearestExistingLocation("sftp://h/x/y"), "sftp://h/x/y/");

    PanelsState panels;
    FilePanel& p = panels.Side(1);
    p.Path = "sftp://h/d/";
    p.ArchiveMode = ArchiveModeRemote;
    Myf zip;
    zip.Name = "a.zip";
    // One listed row named "a.zip", a file and not a folder.
    p.Names.AppendUnsorted(NameKey::Deferred(MakeNameKey(zip.Name, false)), std::move(zip));
    p.Names.SortAndDeduplicate();
    p.Rows.resize(1);
    const NavAction open = OpenRow(panels, 1, 1, [](const QString&) { return false; });
    // On a remote panel the archive is opened as a member at folder path plus name, not entered.
    EXPECT_EQ(open.Kind, NavKind::OpenArchiveMember);
    EXPECT_EQ(open.Location, "sftp://h/d/a.zip");
}
