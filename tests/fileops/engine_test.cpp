/*
 * Tests the file operations `CopyItem`, `MoveItem`, `DeleteItem` and `MakeDirectory` against small
 * real trees built under the fixture's temporary root. Each test builds a tree, runs one or more
 * operations with an `OpContext`, then checks the return value, the entries in `ctx.Errors`, and
 * what is actually on disk. `OpContext` carries three things used here: the error list, which
 * grows across calls on the same context; a `Fault` hook that maps a `FaultPoint` and path to an
 * errno to force one I/O step to fail; and a `Cancel` pointer to an atomic flag.
 */
#include "fileops/file_engine.h"
#include "fs_fixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace zev::fileops;

namespace {

// Adds a shared sample tree and a way to read a symlink's raw target to the generic fixture.
struct Engine : FsFixture {
    // tree/ : f (0640, old time), sub/g, rel -> f, dangling -> nowhere, up -> ../outside
    void MakeTree() {
        Dir("tree", 0750);
        Write("tree/f", "file f", 0640);
        // The fixture sets the nanoseconds to 123456789, so the copy test can check that
        // sub-second precision survives the copy.
        SetTimes("tree/f", 1000000000);
        Dir("tree/sub");
        Write("tree/sub/g", "file g", 0600);
        Link("f", "tree/rel");
        Link("nowhere", "tree/dangling");
        Dir("outside");
        Write("outside/keep", "keep me");
        // This link points outside the tree, so a copy or delete that followed it would touch
        // `outside/keep`.
        Link("../outside", "tree/up");
        SetTimes("tree/sub", 900000000);
        Dir("dest");
    }
    // Returns the link text as stored; an empty result means the path is missing or is not a link.
    // `readlink` does not add a terminator, so the returned count is used as the length, and
    // targets over 256 bytes come back cut short.
    QByteArray LinkTarget(const QByteArray& rel) {
        char buf[256];
        const ssize_t n = ::readlink(P(rel).constData(), buf, sizeof buf);
        return n < 0 ? QByteArray() : QByteArray(buf, n);
    }
};

} // namespace

TEST_F(Engine, CopyKeepsContentModesTimesAndLinks) {
    MakeTree();
    OpContext ctx;
    ASSERT_TRUE(CopyItem(ctx, P("tree"), P("dest"))) << ctx.Errors.front().Text().toStdString();
    EXPECT_EQ(Read("dest/tree/f"), "file f");
    EXPECT_EQ(Read("dest/tree/sub/g"), "file g");
    EXPECT_EQ(Stat("dest/tree/f").st_mode & 07777, 0640u);
    EXPECT_EQ(Stat("dest/tree").st_mode & 07777, 0750u);
    EXPECT_EQ(Stat("dest/tree/f").st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(Stat("dest/tree/f").st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(Stat("dest/tree/sub").st_mtim.tv_sec, 900000000); // set after its content went in
    for (const char* link : {"rel", "dangling", "up"}) {
        const QByteArray rel = QByteArray("dest/tree/") + link;
        EXPECT_TRUE(S_ISLNK(Stat(rel).st_mode)) << link;
        // Every link, including the dangling one and the one leading out through `..`, must be
        // recreated with byte-identical target text rather than resolved or rewritten.
        EXPECT_EQ(LinkTarget(rel), LinkTarget(QByteArray("tree/") + link));
    }
    // The link to a folder was not followed: nothing of outside/ was copied.
    EXPECT_FALSE(Exists("dest/tree/up/keep") && S_ISREG(Stat("dest/tree/up").st_mode));
    // The listing is sorted by name, so this exact list also proves that nothing extra, such as a
    // temporary file, was left behind.
    EXPECT_EQ(List("dest/tree"), (QStringList{"dangling", "f", "rel", "sub", "up"}));
}

// An existing file and an existing link are replaced by the source's versions, while `other`,
// which exists only in the target, is kept.
TEST_F(Engine, CopyOverExistingTargetsReplacesFilesAndMergesFolders) {
    MakeTree();
    Dir("dest/tree");
    Write("dest/tree/f", "old f");
    Write("dest/tree/other", "stays");
    Link("somewhere", "dest/tree/rel");
    OpContext ctx;
    ASSERT_TRUE(CopyItem(ctx, P("tree"), P("dest")));
    EXPECT_EQ(Read("dest/tree/f"), "file f");
    EXPECT_EQ(Read("dest/tree/other"), "stays");
    EXPECT_EQ(LinkTarget("dest/tree/rel"), "f");
    EXPECT_EQ(List("dest/tree"), (QStringList{"dangling", "f", "other", "rel", "sub", "up"}));
}

// Copying a file onto a folder of the same name must fail with exactly one error naming the
// target, and the folder must remain.
TEST_F(Engine, FileAndFolderOfTheSameNameAreAFailureNotAnOverwrite) {
    Dir("src");
    Write("src/x", "file");
    Dir("dest");
    Dir("dest/x");
    OpContext ctx;
    EXPECT_FALSE(CopyItem(ctx, P("src/x"), P("dest")));
    ASSERT_EQ(ctx.Errors.size(), 1u);
    EXPECT_EQ(ctx.Errors[0].File, P("dest/x"));
    EXPECT_TRUE(S_ISDIR(Stat("dest/x").st_mode));
}

// The first call copies a folder into its own subfolder, and the second copies a file onto the
// folder it already lives in. Each adds one error to the shared context, so the count is 2, and
// neither call changes anything.
TEST_F(Engine, CopyIntoItselfOrOntoItselfIsRefused) {
    MakeTree();
    OpContext ctx;
    EXPECT_FALSE(CopyItem(ctx, P("tree"), P("tree/sub")));
    EXPECT_FALSE(CopyItem(ctx, P("tree/f"), P("tree")));
    EXPECT_EQ(ctx.Errors.size(), 2u);
    EXPECT_EQ(List("tree/sub"), QStringList{"g"});
    EXPECT_EQ(Read("tree/f"), "file f");
}

// A copy that fails at each I/O step leaves the old target as it was, no half-written new
// target and no temporary file, and names the file and the reason.
TEST_F(Engine, InterruptedCopyLeavesOldTargetAndNoStrays) {
    // Every case makes the file `big` fail at one step. The existing flag decides whether an old
    // `big` is already present in the target.
    const struct {
        FaultPoint point;
        bool existing;
    } cases[] = {
        {FaultPoint::Open, true},  {FaultPoint::Write, true},  {FaultPoint::Fsync, true},
        {FaultPoint::Rename, true}, {FaultPoint::Open, false}, {FaultPoint::Write, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.point));
        SCOPED_TRACE(c.existing);
        // Each case gets its own folder, for example "case" plus the point's number plus "e" for
        // an existing target.
        const QByteArray base = "case" + QByteArray::number(int(c.point)) + (c.existing ? "e" : "n");
        Dir(base);
        Dir(base + "/src");
        Dir(base + "/dst");
        Write(base + "/src/a", "new a");
        // 3 << 20 is 3145728 bytes of 'n'.
        Write(base + "/src/big", QByteArray(3 << 20, 'n'));
        if (c.existing)
            Write(base + "/dst/big", "old big");
        OpContext ctx;
        const QByteArray failing = P(base + "/dst/big");
        // The hook returns ENOSPC only for the chosen step on the target path of `big`, and 0 for
        // everything else, so `a` copies normally.
        ctx.Fault = [&](FaultPoint point, const QByteArray& path) { return point == c.point && path == failing ? ENOSPC : 0; };
        for (const char* name : {"a", "big"})
            CopyItem(ctx, P(base + "/src/" + name), P(base + "/dst"));
        ASSERT_EQ(ctx.Errors.size(), 1u);
        EXPECT_EQ(ctx.Errors[0].File, failing);
        // The reason text must carry the system message for ENOSPC.
        EXPECT_NE(ctx.Errors[0].Text().indexOf(QStringLiteral("No space left")), -1);
        EXPECT_EQ(Read(base + "/dst/a"), "new a");
        if (c.existing) {
            EXPECT_EQ(Read(base + "/dst/big"), "old big");
            // Exactly `a` and `big` means no temporary file or partial copy is left next to them.
            EXPECT_EQ(List(base + "/dst"), (QStringList{"a", "big"}));
        } else {
            EXPECT_EQ(List(base + "/dst"), QStringList{"a"});
        }
        EXPECT_EQ(Read(base + "/src/big").size(), 3 << 20);
    }
}

// The flag is already set before the call, so not even the first file may be written.
TEST_F(Engine, CancelStopsBeforeTheNextFile) {
    MakeTree();
    std::atomic<bool> cancel{true};
    OpContext ctx;
    ctx.Cancel = &cancel;
    EXPECT_FALSE(CopyItem(ctx, P("tree"), P("dest")));
    EXPECT_FALSE(Exists("dest/tree/f"));
}

TEST_F(Engine, MoveRenamesOrCopiesThenDeletes) {
    // `false` allows a plain rename, while `true` forces the copy-then-delete path. Both must give
    // the same result, including the 0600 mode and the link.
    for (bool forceCopy : {false, true}) {
        SCOPED_TRACE(forceCopy);
        const QByteArray base = forceCopy ? "copy" : "rename";
        Dir(base);
        Dir(base + "/tree");
        Write(base + "/tree/f", "f", 0600);
        Link("f", base + "/tree/l");
        Dir(base + "/dest");
        OpContext ctx;
        ASSERT_TRUE(MoveItem(ctx, P(base + "/tree"), P(base + "/dest"), forceCopy));
        EXPECT_FALSE(Exists(base + "/tree"));
        EXPECT_EQ(Read(base + "/dest/tree/f"), "f");
        EXPECT_EQ(Stat(base + "/dest/tree/f").st_mode & 07777, 0600u);
        EXPECT_TRUE(S_ISLNK(Stat(base + "/dest/tree/l").st_mode));
    }
}

TEST_F(Engine, MoveByCopyKeepsTheSourceWhenAnyStepFails) {
    for (FaultPoint point : {FaultPoint::Write, FaultPoint::Fsync}) {
        SCOPED_TRACE(int(point));
        const QByteArray base = "m" + QByteArray::number(int(point));
        Dir(base);
        Dir(base + "/tree");
        Write(base + "/tree/a", "a");
        Write(base + "/tree/b", "b");
        Dir(base + "/dest");
        OpContext ctx;
        const QByteArray failing = P(base + "/dest/tree/b");
        ctx.Fault = [&](FaultPoint p, const QByteArray& path) {
            // Faults are raised both for the file `b` and for the new folder `dest/tree` itself,
            // so a failed Fsync on the folder also counts as a failed step.
            return p == point && (path == failing || path == P(base + "/dest/tree")) ? EIO : 0;
        };
        EXPECT_FALSE(MoveItem(ctx, P(base + "/tree"), P(base + "/dest"), true));
        EXPECT_EQ(Read(base + "/tree/a"), "a");
        EXPECT_EQ(Read(base + "/tree/b"), "b");
        EXPECT_FALSE(ctx.Errors.empty());
    }
}

// Merging into an existing folder adds `new`, keeps `old`, and replaces `same` with the source's
// content. The source folder is then gone.
TEST_F(Engine, MoveMergesIntoAnExistingFolder) {
    Dir("tree");
    Write("tree/new", "n");
    Write("tree/same", "from tree");
    Dir("dest");
    Dir("dest/tree");
    Write("dest/tree/old", "o");
    Write("dest/tree/same", "old");
    OpContext ctx;
    ASSERT_TRUE(MoveItem(ctx, P("tree"), P("dest")));
    EXPECT_FALSE(Exists("tree"));
    EXPECT_EQ(List("dest/tree"), (QStringList{"new", "old", "same"}));
    EXPECT_EQ(Read("dest/tree/same"), "from tree");
}

// /dev/shm is a separate file system on most machines: a real cross-device move.
TEST_F(Engine, MoveAcrossFileSystems) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/zev-move-XXXXXX"));
    struct stat a, b;
    // The move only crosses file systems when the two device numbers differ; otherwise the test is
    // skipped.
    if (!shm.isValid() || ::stat("/dev/shm", &a) != 0 || ::stat(root.constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    const QByteArray src = QFile::encodeName(shm.path()) + "/tree";
    ASSERT_EQ(::mkdir(src.constData(), 0700), 0);
    QFile f(QFile::decodeName(src + "/f"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("across");
    f.close();
    ASSERT_EQ(::symlink("f", (src + "/l").constData()), 0);
    OpContext ctx;
    // The tree is moved straight into the fixture root, so the checks below use paths relative to
    // `root`.
    ASSERT_TRUE(MoveItem(ctx, src, root));
    EXPECT_EQ(Read("tree/f"), "across");
    EXPECT_TRUE(S_ISLNK(Stat("tree/l").st_mode));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(src)));
}

TEST_F(Engine, DeleteNeverFollowsLinks) {
    MakeTree();
    // An absolute link inside the tree to `outside`; deleting the tree must remove only the link.
    Link(P("outside"), "tree/sub/abs");
    OpContext ctx;
    ASSERT_TRUE(DeleteItem(ctx, P("tree")));
    EXPECT_FALSE(Exists("tree"));
    EXPECT_EQ(Read("outside/keep"), "keep me");
    // A link to a folder given directly goes as the link.
    Link("outside", "ln");
    ASSERT_TRUE(DeleteItem(ctx, P("ln")));
    EXPECT_FALSE(Exists("ln"));
    EXPECT_EQ(Read("outside/keep"), "keep me");
}

TEST_F(Engine, DeleteReportsTheFileThatStays) {
    MakeTree();
    OpContext ctx;
    ctx.Fault = [&](FaultPoint p, const QByteArray& path) {
        // Unlinking `g` fails with EACCES, so `g` stays and with it `sub` and `tree`. The test
        // expects exactly one error, naming `g`.
        return p == FaultPoint::Unlink && path == P("tree/sub/g") ? EACCES : 0;
    };
    EXPECT_FALSE(DeleteItem(ctx, P("tree")));
    ASSERT_EQ(ctx.Errors.size(), 1u);
    EXPECT_EQ(ctx.Errors[0].File, P("tree/sub/g"));
    EXPECT_TRUE(Exists("tree/sub/g"));
}

TEST_F(Engine, MakeDirectoryMakesOneLevel) {
    OpContext ctx;
    EXPECT_TRUE(MakeDirectory(ctx, root, "new"));
    // Asking for the same name a second time succeeds and adds no error.
    EXPECT_TRUE(MakeDirectory(ctx, root, "new")); // existing: fine
    // Only one level is made, so a missing parent is an error.
    EXPECT_FALSE(MakeDirectory(ctx, root, "missing/child"));
    // A 300-byte name is longer than the usual 255-byte limit for one name, so it fails. Together
    // with the missing parent, that gives the two errors counted below.
    EXPECT_FALSE(MakeDirectory(ctx, root, QByteArray(300, 'x')));
    EXPECT_EQ(ctx.Errors.size(), 2u);
    EXPECT_EQ(List(""), QStringList{"new"});
}

TEST_F(Engine, NamesThatAreNotUtf8KeepTheirBytes) {
    // A lone byte 0xE9 is not valid UTF-8, so this name only works if paths are handled as raw
    // bytes.
    const QByteArray odd = "caf\xe9.txt";
    Dir("src");
    Dir("dst");
    Write("src/" + odd, "latin1 name");
    OpContext ctx;
    ASSERT_TRUE(CopyItem(ctx, P("src/" + odd), P("dst")));
    EXPECT_EQ(Read("dst/" + odd), "latin1 name");
}

// FIFOs, sockets and devices are never opened (a FIFO would block the copy for ever, a device
// would never end): they are made anew with their type and full mode, whatever the umask.
TEST_F(Engine, SpecialFilesAreMadeAnewWithTheirModes) {
    Dir("src");
    ASSERT_EQ(::mkfifo(P("src/pipe").constData(), 0600), 0);
    // `mkfifo` is subject to the umask, so `chmod` sets the exact 0666 afterwards.
    ASSERT_EQ(::chmod(P("src/pipe").constData(), 0666), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = P("src/sock");
    // The path plus its terminator must fit in `sun_path`, which `qstrcpy` then fills.
    ASSERT_LT(size_t(sockPath.size()), sizeof addr.sun_path);
    qstrcpy(addr.sun_path, sockPath.constData());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(sock);
    ASSERT_EQ(::chmod(sockPath.constData(), 0751), 0);
    Dir("dest");
    // With umask 022, a mode passed only at creation would turn 0666 into 0644 (0666 & ~022). The
    // 0666 expected below therefore shows the mode is set explicitly.
    const mode_t oldMask = ::umask(022);
    OpContext ctx;
    EXPECT_TRUE(CopyItem(ctx, P("src"), P("dest")));
    EXPECT_TRUE(S_ISFIFO(Stat("dest/src/pipe").st_mode));
    EXPECT_EQ(Stat("dest/src/pipe").st_mode & 07777, 0666u);
    EXPECT_TRUE(S_ISSOCK(Stat("dest/src/sock").st_mode));
    EXPECT_EQ(Stat("dest/src/sock").st_mode & 07777, 0751u);
    // A device: made where the rights allow it, else refused with the reason.
    OpContext dev;
    // Making a character device usually needs privilege. Either the copy succeeds with the same
    // device number, or it fails with one error whose reason mentions an administrator and leaves
    // nothing behind.
    if (CopyItem(dev, "/dev/null", P("dest"))) {
        EXPECT_TRUE(S_ISCHR(Stat("dest/null").st_mode));
        struct stat null {};
        ASSERT_EQ(::stat("/dev/null", &null), 0);
        EXPECT_EQ(Stat("dest/null").st_rdev, null.st_rdev);
    } else {
        ASSERT_EQ(dev.Errors.size(), 1u);
        EXPECT_NE(dev.Errors[0].Reason.indexOf("administrator"), -1) << dev.Errors[0].Text().toStdString();
        EXPECT_FALSE(Exists("dest/null"));
    }
    ::umask(oldMask);
    // `mid(0)` keeps both names, while `mid(1)` drops `null` when no device was made.
    EXPECT_EQ(List("dest"), (QStringList{"null", "src"}).mid(Exists("dest/null") ? 0 : 1));
}
