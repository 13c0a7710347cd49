// Archive writes and extraction where the file system holds surprises: links to archives,
// special files among the files added, archives that claim more than the disk holds, a
// tarball whose root entry is ".", and an archive whose last member goes.

#include "archive_test_support.h"

#include "archives/archive_ops.h"
#include "archives/temp_copies.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace zev {
namespace {

using namespace zev::testing;

class ArchiveSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        env.TempFolder = root + "temp/";
    }
    QStringList ZipNames(const QString& zip) {
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!z)
            return {"<damaged>"};
        QStringList names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
            names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        zip_discard(z);
        names.sort();
        return names;
    }
    QTemporaryDir dir;
    QString root;
    ArchiveEnvironment env;
};

// Adding and deleting through a link change the archive the link points to; the link stays a
// link (it was replaced by a new regular file before).
TEST_F(ArchiveSafety, AZipReachedThroughALinkIsChangedWhereItLies) {
    QDir().mkpath(root + "store");
    ASSERT_TRUE(MakeZip(root + "store/real.zip", {{"old.txt", "old"}}));
    ASSERT_EQ(::chmod(QFile::encodeName(root + "store/real.zip").constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(root + "store/real.zip", root + "link.zip"));
    ASSERT_TRUE(WriteFile(root + "new.txt", "new"));
    ASSERT_TRUE(AddToArchive(env, root + "link.zip", {root + "new.txt"}, QString()).Ok);
    EXPECT_TRUE(QFileInfo(root + "link.zip").isSymLink());
    EXPECT_EQ(ZipNames(root + "store/real.zip"), (QStringList{"new.txt", "old.txt"}));
    ASSERT_TRUE(DeleteMembers(env, root + "link.zip", {"old.txt"}).Ok);
    EXPECT_TRUE(QFileInfo(root + "link.zip").isSymLink());
    EXPECT_EQ(ZipNames(root + "store/real.zip"), QStringList{"new.txt"});
    // The rewritten archive keeps its permissions, and nothing else is left in either folder.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root + "store/real.zip").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Tree(root + "store"), QStringList{"real.zip"});
    EXPECT_EQ(Tree(root), (QStringList{"link.zip", "new.txt", "store/", "store/real.zip"}));
}

TEST_F(ArchiveSafety, DeletingTheLastMemberLeavesAnEmptyValidArchive) {
    ASSERT_TRUE(MakeZip(root + "one.zip", {{"dir/", {}}, {"dir/only.txt", "x"}}));
    ASSERT_TRUE(DeleteMembers(env, root + "one.zip", {"dir"}).Ok);
    ASSERT_TRUE(QFileInfo::exists(root + "one.zip"));
    EXPECT_EQ(ZipNames(root + "one.zip"), QStringList());
    // It takes members again.
    ASSERT_TRUE(WriteFile(root + "again.txt", "again"));
    ASSERT_TRUE(AddToArchive(env, root + "one.zip", {root + "again.txt"}, QString()).Ok);
    EXPECT_EQ(ZipNames(root + "one.zip"), QStringList{"again.txt"});
}

// A FIFO would block the worker in open() for ever, a device never ends: both are left out
// with a message, the rest goes in.
TEST_F(ArchiveSafety, SpecialFilesAreLeftOutWhenAddedWithAMessage) {
    QDir().mkpath(root + "src");
    ASSERT_TRUE(WriteFile(root + "src/plain.txt", "plain"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "src/pipe").constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "lone-pipe").constData(), 0644), 0);
    const ArchiveResult r =
        AddToArchive(env, root + "s.zip", {root + "src", root + "lone-pipe", "/dev/urandom"}, QString());
    EXPECT_FALSE(r.Ok);
    for (const char* name : {"src/pipe", "lone-pipe", "/dev/urandom"})
        EXPECT_TRUE(r.Error.contains(name)) << r.Error.toStdString();
    EXPECT_EQ(ZipNames(root + "s.zip"), (QStringList{"src/", "src/plain.txt"}));
}

// "tar -C dir -czf x.tgz ." stores "./" first: that is the target itself, not an unsafe name.
TEST_F(ArchiveSafety, ADotRootEntryIsTheTarget) {
    const QString tar = QStandardPaths::findExecutable("tar");
    if (tar.isEmpty())
        GTEST_SKIP() << "no tar";
    ASSERT_TRUE(WriteFile(root + "content/a.txt", "a"));
    ASSERT_TRUE(WriteFile(root + "content/sub/b.txt", "b"));
    QProcess p;
    p.start(tar, {"-C", root + "content", "-czf", root + "x.tgz", "."});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const ArchiveResult r = ExtractArchives(env, {root + "x.tgz"}, root + "out", false);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(Tree(root + "out"), (QStringList{"a.txt", "sub/", "sub/b.txt"}));
}

// A ustar header for one file of the given declared size, followed by data bytes.
QByteArray TarWithDeclaredSize(const char* name, quint64 declared, const QByteArray& data) {
    QByteArray h(512, '\0');
    qstrncpy(h.data(), name, 100);
    memcpy(h.data() + 100, "0000644", 7);
    memcpy(h.data() + 108, "0000000", 7);
    memcpy(h.data() + 116, "0000000", 7);
    // Base-256 size: any size a header may claim.
    h[124] = char(0x80);
    for (int i = 0; i < 8; ++i)
        h[135 - i] = char((declared >> (8 * i)) & 0xFF);
    memcpy(h.data() + 136, "00000000000", 11);
    h[156] = '0';
    memcpy(h.data() + 257,
           "ustar\0"
           "00",
           8);
    memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : h)
        sum += static_cast<unsigned char>(c);
    qsnprintf(h.data() + 148, 8, "%06o", sum);
    QByteArray padded = data;
    padded.append(QByteArray((512 - padded.size() % 512) % 512, '\0'));
    return h + padded + QByteArray(1024, '\0');
}

// A member larger than the free space is refused before anything is written, and a ZIP member
// that inflates past the size its archive declares fails without leaving a file.
TEST_F(ArchiveSafety, MembersThatCannotFitOrRunPastTheirSizeLeaveNothing) {
    ASSERT_TRUE(WriteFile(root + "huge.tar", TarWithDeclaredSize("huge.bin", quint64(1) << 52, "zeros")));
    ArchiveResult r = ExtractArchives(env, {root + "huge.tar"}, root + "out", false);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains("are free")) << r.Error.toStdString();
    EXPECT_EQ(Tree(root + "out"), QStringList());

    // The central directory says 1000 bytes; the data inflates to 1 MB.
    ASSERT_TRUE(MakeZip(root + "liar.zip", {{"liar.bin", QByteArray(1 << 20, '\0')}}));
    QFile f(root + "liar.zip");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    const quint32 claimed = 1000;
    memcpy(bytes.data() + central + 24, &claimed, 4);
    memcpy(bytes.data() + 22, &claimed, 4); // the local header says the same
    f.seek(0);
    f.write(bytes);
    f.close();
    r = ExtractArchives(env, {root + "liar.zip"}, root + "out2", false);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(Tree(root + "out2"), QStringList());
}

// The Lister shows the first 4 MB of a text: a larger member is copied only that far for it,
// and such a copy is never registered for the way back into the archive.
TEST_F(ArchiveSafety, APreviewCopiesOnlyTheStartOfALargeMember) {
    const QByteArray big(5 << 20, 'z');
    ASSERT_TRUE(MakeZip(root + "p.zip", {{"big.txt", big}, {"small.txt", "small"}}));
    TempCopies copies;
    QDir().mkpath(env.TempFolder + "ps");
    QString tempName;
    qint64 fullSize = -1;
    ASSERT_TRUE(ExtractForOpen(env, copies, "big.txt", root + "p.zip/", tempName, 4 << 20, &fullSize).Ok);
    EXPECT_EQ(fullSize, big.size());
    EXPECT_EQ(ReadFile(env.TempFolder + tempName), big.left(4 << 20));
    EXPECT_EQ(copies.Count(), 0);
    // A member within the preview comes whole and goes back as before.
    ASSERT_TRUE(ExtractForOpen(env, copies, "small.txt", root + "p.zip/", tempName, 4 << 20, &fullSize).Ok);
    EXPECT_EQ(fullSize, 0);
    EXPECT_EQ(ReadFile(env.TempFolder + tempName), "small");
    EXPECT_EQ(copies.Count(), 1);
}

} // namespace
} // namespace zev
