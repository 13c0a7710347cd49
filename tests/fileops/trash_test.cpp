/*
 * Exercises TrashItem, TrashFor and TrashInfoText with the fixture's share/Trash passed in as the
 * home trash root. The tests check that an item moves into files/ with a matching .trashinfo in
 * info/, and that colliding names get numbers. They also check the percent-encoding of the stored
 * path, that a failed move leaves no info behind, that the trash and its parent are refused, and
 * that another volume uses its own .Trash-uid.
 */
#include "fileops/trash.h"
#include "fs_fixture.h"

#include <QSettings>

using namespace zev::fileops;

namespace {

struct Trash : FsFixture {
    // Passed as the home trash root to every TrashItem and TrashFor call below.
    QByteArray Home() { return P("share/Trash"); }
    void SetUp() override {
        FsFixture::SetUp();
        Dir("share");
    }
};

} // namespace

TEST_F(Trash, HomeTrashIsMadeAndGetsFileAndInfo) {
    Dir("docs");
    Write("docs/report.txt", "r");
    OpContext ctx;
    QByteArray name;
    // The third argument receives the name the item got inside files/.
    ASSERT_TRUE(TrashItem(ctx, P("docs/report.txt"), &name, Home()));
    EXPECT_EQ(name, "report.txt");
    EXPECT_FALSE(Exists("docs/report.txt"));
    EXPECT_EQ(Read("share/Trash/files/report.txt"), "r");
    const QByteArray info = Read("share/Trash/info/report.txt.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + P("docs/report.txt") + "\nDeletionDate=")) << info.constData();
    // The trash is created on demand, with owner-only permissions.
    EXPECT_EQ(Stat("share/Trash").st_mode & 0777, 0700u);
}

TEST_F(Trash, CollidingNamesGetNumbers) {
    for (const char* dir : {"a", "b", "c"}) {
        Dir(dir);
        Dir(QByteArray(dir) + "/x");
        Write(QByteArray(dir) + "/x/f", dir);
    }
    // A stray file in files/ without info takes the name too.
    Dir("share/Trash");
    Dir("share/Trash/files");
    // This stray entry has no .trashinfo, yet it still occupies "x.2". The second item therefore
    // skips to x.3 and the third to x.4.
    Write("share/Trash/files/x.2", "stray");
    OpContext ctx;
    QStringList names;
    for (const char* dir : {"a", "b", "c"}) {
        QByteArray name;
        ASSERT_TRUE(TrashItem(ctx, P(QByteArray(dir) + "/x"), &name, Home()));
        names << QString::fromUtf8(name);
    }
    EXPECT_EQ(names, (QStringList{"x", "x.3", "x.4"}));
    EXPECT_EQ(Read("share/Trash/files/x.3/f"), "b");
    // The numbered name keeps the original path of the item it holds, here b/x.
    EXPECT_TRUE(Read("share/Trash/info/x.3.trashinfo").contains("Path=" + P("b/x") + "\n"));
}

TEST_F(Trash, InfoEncodesOddNames) {
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9));
    const struct {
        QByteArray path;
        QByteArray encoded;
    } cases[] = {
        {"/home/a/my file.txt", "/home/a/my%20file.txt"},
        {"/home/a/100%.txt", "/home/a/100%25.txt"},
        {"/home/a/\xd0\xb4.txt", "/home/a/%D0%B4.txt"},
        {"/home/a/caf\xe9", "/home/a/caf%E9"},
        {"/home/a/new\nline#?", "/home/a/new%0Aline%23%3F"},
    };
    // Traced: a space becomes %20 and a literal % becomes %25. Each byte of the UTF-8 "д" is
    // escaped in uppercase hex, and the lone byte E9 is escaped as it stands. Newline, # and ? are
    // escaped too. An empty second argument keeps the path absolute.
    for (const auto& c : cases)
        EXPECT_EQ(TrashInfoText(c.path, {}, when),
                  "[Trash Info]\nPath=" + c.encoded + "\nDeletionDate=2024-02-29T13:05:09\n");
    // On a volume of its own the path is relative to the volume's top folder.
    EXPECT_EQ(TrashInfoText("/media/usb/dir/f", "/media/usb", when),
              "[Trash Info]\nPath=dir/f\nDeletionDate=2024-02-29T13:05:09\n");
}

TEST_F(Trash, FailingRenameLeavesNoInfoBehind) {
    Write("f", "f");
    OpContext ctx;
    // Every rename fails with EIO, so the move into files/ cannot happen.
    ctx.Fault = [](FaultPoint p, const QByteArray&) { return p == FaultPoint::Rename ? EIO : 0; };
    EXPECT_FALSE(TrashItem(ctx, P("f"), nullptr, Home()));
    EXPECT_EQ(Read("f"), "f");
    // The info file is written around the move, but none remains after the failure.
    EXPECT_TRUE(List("share/Trash/info").isEmpty());
    ASSERT_EQ(ctx.Errors.size(), 1u);
}

TEST_F(Trash, TheTrashItselfIsNotTrashed) {
    OpContext ctx;
    Write("f", "f");
    ASSERT_TRUE(TrashItem(ctx, P("f"), nullptr, Home()));
    // The trash itself and the folder holding it are both refused, and the earlier item stays
    // inside.
    EXPECT_FALSE(TrashItem(ctx, Home(), nullptr, Home()));
    EXPECT_FALSE(TrashItem(ctx, P("share"), nullptr, Home()));
    EXPECT_TRUE(Exists("share/Trash/files/f"));
}

// A file on another volume goes to that volume's $topdir/.Trash-$uid.
TEST_F(Trash, OtherVolumeUsesItsOwnTrash) {
    struct stat a, b;
    // The test needs /dev/shm on a device other than the fixture root, and writable; otherwise it
    // is skipped.
    if (::stat("/dev/shm", &a) != 0 || ::stat(root.constData(), &b) != 0 || a.st_dev == b.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";
    QTemporaryDir shm(QStringLiteral("/dev/shm/zev-trash-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QByteArray file = QFile::encodeName(shm.path()) + "/v.txt";
    QFile f(QFile::decodeName(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    OpContext ctx;
    QByteArray name;
    TrashPlace place;
    // TrashFor fills in place, and TrashItem is expected to use that same root for a file on this
    // volume.
    ASSERT_TRUE(TrashFor(ctx, file, place, Home()));
    ASSERT_TRUE(TrashItem(ctx, file, &name, Home()));
    const QByteArray trashed = place.Root + "/files/" + name;
    EXPECT_TRUE(QFile::exists(QFile::decodeName(trashed)));
    EXPECT_TRUE(place.Root.endsWith("/.Trash-" + QByteArray::number(::getuid())));
    QFile info(QFile::decodeName(place.Root + "/info/" + name + ".trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The stored path is relative to the volume's top folder, so it does not start with a slash.
    EXPECT_FALSE(info.readAll().contains("Path=/")); // relative to the volume
    ::unlink(trashed.constData());
    ::unlink(QFile::encodeName(info.fileName()).constData());
}
