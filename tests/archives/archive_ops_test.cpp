/*
 * Tests the archive operations on real zip files made by the test helpers and, for the read-only
 * kinds, on archives made by bsdtar. The tests cover extraction of members, selections and whole
 * archives, hostile names and links, damaged data, name splitting, zip editing round trips, folder
 * times, cancelled updates and scratch copies for copying. Each test works inside a fresh
 * temporary folder from the fixture. Results are checked through Members, which lists an archive
 * with the program's own reader, or through Tree and ReadFile over unpacked files.
 */
#include "archive_test_support.h"

#include "archives/archive_listing.h"
#include "archives/archive_path.h"
#include "archives/archive_ops.h"
#include "archives/extract_target.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <utime.h>

namespace zev {
namespace {

using namespace zev::testing;

// Returns the member names sorted, with folders marked by a trailing slash. Listing entry 0 is
// left out of the names. A listing that is not usable counts as a test failure, but the names read
// so far are still returned.
QStringList Members(const QString& archive) {
    ArchiveListing listing;
    EXPECT_TRUE(ListArchiveFile(archive, ArchiveModeOfName(archive), listing).Usable()) << archive.toStdString();
    QStringList names;
    for (qsizetype i = 1; i < listing.size(); ++i)
        names << listing[i].Name + (IsArchiveDirectory(listing[i]) ? "/" : "");
    names.sort();
    return names;
}

class ArchiveOps : public ::testing::Test {
protected:
    // The scratch folder for archive work sits inside the test's temporary folder, so it goes away
    // with it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        env.TempFolder = root + "temp/";
    }
    QTemporaryDir dir;
    QString root;
    ArchiveEnvironment env;
};

// Chosen members land directly in the target, folders with their content; whole archives go
// into the target or a folder of their own; what the target held before stays.
TEST_F(ArchiveOps, ExtractionPlacesMembersAndKeepsWhatTheTargetHeld) {
    const QString zip = root + "a.zip";
    ASSERT_TRUE(MakeZip(zip, {{"top.txt", "T"},
                              {"sub/", {}},
                              {"sub/x.txt", "X"},
                              {"sub/pics/", {}},
                              {"sub/pics/a.png", "A"},
                              {"sub/pics/deep/b.txt", "B"},
                              {"subway/y.txt", "Y"}}));
    // Each case has a label, an operation run against a fresh target, and the tree that target
    // must hold afterwards.
    struct Case {
        const char* what;
        std::function<ArchiveResult(const QString& target)> run;
        QStringList expected; // besides the earlier content below
    };
    const std::vector<Case> cases = {
        {"members",
         [&](const QString& t) { return ExtractMembers(env, zip, {"sub/x.txt", "/sub/pics"}, "sub", t); },
         {"keep.txt", "pics/", "pics/a.png", "pics/deep/", "pics/deep/b.txt", "pics/old.txt", "x.txt"}},
        {"selection through the archive path",
         [&](const QString& t) { return ExtractSelection(env, {zip + "/sub/x.txt", zip + "/subway"}, t, false); },
         {"keep.txt", "pics/", "pics/old.txt", "subway/", "subway/y.txt", "x.txt"}},
        {"whole archive, own folder",
         [&](const QString& t) { return ExtractSelection(env, {zip}, t, true); },
         {"a/", "a/sub/", "a/sub/pics/", "a/sub/pics/a.png", "a/sub/pics/deep/", "a/sub/pics/deep/b.txt",
          "a/sub/x.txt", "a/subway/", "a/subway/y.txt", "a/top.txt", "keep.txt", "pics/", "pics/old.txt"}},
    };
    for (const Case& c : cases) {
        // The case's index names its target: out-0, out-1 and out-2, so the check after the loop
        // reads the members case.
        const QString target = root + "out-" + QString::number(&c - cases.data());
        ASSERT_TRUE(WriteFile(target + "/keep.txt", "K"));
        // A file already inside pics, which the extracted pics folder must merge with rather than
        // replace.
        ASSERT_TRUE(WriteFile(target + "/pics/old.txt", "O"));
        const ArchiveResult r = c.run(target);
        EXPECT_TRUE(r.Ok) << c.what << ": " << r.Error.toStdString();
        EXPECT_EQ(Tree(target), c.expected) << c.what;
        EXPECT_EQ(ReadFile(target + "/keep.txt"), "K") << c.what;
    }
    // Checks a nested member's content as well as its name.
    EXPECT_EQ(ReadFile(root + "out-0/pics/deep/b.txt"), "B");
}

// Names with "..", absolute names, link members and links already in the target never lead a
// write outside it.
TEST_F(ArchiveOps, HostileMembersNeverWriteOutsideTheTarget) {
    const QString zip = root + "evil.zip";
    ASSERT_TRUE(MakeZip(zip, {{"../escape.txt", "1"},
                              {"sub/../../escape2.txt", "2"},
                              {"/abs.txt", "3"},
                              {"link", root.toUtf8() + "outside", true},
                              {"link/through.txt", "4"},
                              {"planted/inside.txt", "5"},
                              {"fine.txt", "6"}}));
    const QString target = root + "target";
    QDir().mkpath(root + "outside");
    QDir().mkpath(target);
    // A link planted in the target before: the member below it must not follow it.
    ASSERT_TRUE(QFile::link(root + "outside", target + "/planted"));
    const ArchiveResult r = ExtractArchives(env, {zip}, target, false);
    // Some names are refused while the rest still extract, so the result is a failure that lists
    // them.
    EXPECT_FALSE(r.Ok); // the refused names are reported
    EXPECT_TRUE(r.Error.contains("escape.txt")) << r.Error.toStdString();
    // Nothing arrived through either the link member or the link planted in the target.
    EXPECT_EQ(Tree(root + "outside"), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(root + "escape.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "escape2.txt"));
    // An absolute name is kept inside the target with its leading slash dropped.
    EXPECT_EQ(ReadFile(target + "/abs.txt"), "3");
    // The link member is not recreated as a link in the target.
    EXPECT_FALSE(QFileInfo(target + "/link").isSymLink());
}

TEST_F(ArchiveOps, DamagedMemberDataFailsAndLeavesNoPartialFile) {
    const QString zip = root + "crc.zip";
    QByteArray big;
    // Tens of thousands of numbers make the member far longer than the 260 bytes the damage
    // reaches into.
    for (int i = 0; i < 20000; ++i)
        big += QByteArray::number(i * 7919) + ' ';
    ASSERT_TRUE(MakeZip(zip, {{"good.txt", "fine"}, {"bad.txt", big}}));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype data = bytes.indexOf("bad.txt") + 7; // the local header's name, then data
    // Bytes 200 to 259 after the name are XORed with 0x5A, which corrupts the compressed data so
    // the member's check fails.
    for (qsizetype i = data + 200; i < data + 260; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    f.seek(0);
    f.write(bytes);
    f.close();
    // Runs once into an empty target and once where bad.txt already exists. The failed member must
    // neither leave a partial file nor replace the old one.
    for (const bool existedBefore : {false, true}) {
        const QString target = root + (existedBefore ? "t2" : "t1");
        if (existedBefore) {
            ASSERT_TRUE(WriteFile(target + "/bad.txt", "previous"));
        }
        const ArchiveResult r = ExtractArchives(env, {zip}, target, false);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Error.contains("bad.txt")) << r.Error.toStdString();
        EXPECT_EQ(ReadFile(target + "/good.txt"), "fine");
        EXPECT_EQ(ReadFile(target + "/bad.txt"), existedBefore ? "previous" : "<missing>");
        // No leftover temporary file with the .zev-part mark anywhere in the target.
        EXPECT_FALSE(Tree(target).join(' ').contains(".zev-part")) << Tree(target).join(' ').toStdString();
    }
}

TEST_F(ArchiveOps, SafePartsNeutralisesNames) {
    const struct {
        const char* name;
        std::optional<QStringList> parts;
    } cases[] = {
        {"a/b.txt", QStringList{"a", "b.txt"}},
        {"/etc/passwd", QStringList{"etc", "passwd"}},
        {"a\\b.txt", QStringList{"a", "b.txt"}},
        {"./a//b", QStringList{"a", "b"}},
        {"../a", std::nullopt},
        {"a/../../b", std::nullopt},
        {"/", QStringList{}}, // the target itself (".", "./" too)
        {"./", QStringList{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractTarget::SafeParts(c.name), c.parts) << c.name;
}

// Packing a file and a folder, adding under a folder, renaming, deleting and replacing, each
// read back by the listing and by unpacking.
TEST_F(ArchiveOps, ZipRoundTrips) {
    ASSERT_TRUE(WriteFile(root + "work/a.txt", "alpha"));
    ASSERT_TRUE(WriteFile(root + "work/docs/x/y.txt", "why"));
    const QString zip = root + "out/p.zip";
    QDir().mkpath(root + "out");

    // An empty inner path adds at the archive root. A folder is packed with everything below it,
    // and each folder gets its own entry.
    ArchiveResult r = AddToArchive(env, zip, {root + "work/a.txt", root + "work/docs"}, "");
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(Members(zip), (QStringList{"a.txt", "docs/", "docs/x/", "docs/x/y.txt"}));

    // The inner path /sub puts the same sources under sub, with sub/ made as a member of its own.
    r = AddToArchive(env, zip, {root + "work/a.txt", root + "work/docs"}, "/sub");
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(Members(zip), (QStringList{"a.txt", "docs/", "docs/x/", "docs/x/y.txt", "sub/", "sub/a.txt",
                                         "sub/docs/", "sub/docs/x/", "sub/docs/x/y.txt"}));

    // Renaming a folder moves every member below it.
    r = RenameMember(env, zip, "sub/docs", "sub/papers");
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    r = DeleteMembers(env, zip, {"docs", "sub/a.txt"});
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(Members(zip), (QStringList{"a.txt", "sub/", "sub/papers/", "sub/papers/x/", "sub/papers/x/y.txt"}));

    ASSERT_TRUE(WriteFile(root + "edit/y.txt", "changed"));
    // The member is named by its archive path, the archive file followed by the member's path.
    r = UpdateMember(env, zip + "/sub/papers/x/y.txt", root + "edit/y.txt");
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    r = ExtractArchives(env, {zip}, root + "check", false);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(ReadFile(root + "check/sub/papers/x/y.txt"), "changed");
    EXPECT_EQ(ReadFile(root + "check/a.txt"), "alpha");
    // Another program reads the result.
    QProcess unzip;
    // unzip -tq tests every member's data and reports the result through its exit code.
    unzip.start("unzip", {"-tq", zip});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

// Folders go into the archive with their own modification times, as files do, not the time of
// packing.
TEST_F(ArchiveOps, PackedFoldersKeepTheirTimes) {
    ASSERT_TRUE(WriteFile(root + "work/docs/x/y.txt", "why"));
    const QDateTime old(QDate(2009, 6, 15), QTime(10, 30, 0));
    // Set after the file is written, because creating entries changes a folder's modification
    // time.
    for (const char* folder : {"work/docs/x", "work/docs"}) {
        const utimbuf times{time_t(old.toSecsSinceEpoch()), time_t(old.toSecsSinceEpoch())};
        ASSERT_EQ(::utime(QFile::encodeName(root + folder).constData(), &times), 0) << folder;
    }
    const QString zip = root + "p.zip";
    const ArchiveResult r = AddToArchive(env, zip, {root + "work/docs"}, "/inner");
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    for (const char* name : {"inner/docs/", "inner/docs/x/"}) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat(z, name, 0, &st), 0) << name;
        // The format keeps local time in two-second steps.
        EXPECT_LE(std::llabs(qint64(st.mtime) - old.toSecsSinceEpoch()), 2) << name;
    }
    zip_close(z);
}

// An update that is stopped half way (Cancel from the progress) leaves the old archive as it
// was, byte for byte, says so, and leaves no temporary file beside it.
TEST_F(ArchiveOps, InterruptedUpdateLeavesTheOldArchive) {
    const QString zip = root + "keep.zip";
    ASSERT_TRUE(MakeZip(zip, {{"old.txt", "old"}}));
    const QByteArray before = ReadFile(zip);
    // Four MiB, with every seventh byte varied, so packing reports progress above 0 percent before
    // it ends.
    QByteArray big(4 << 20, 'x');
    for (int i = 0; i < big.size(); i += 7)
        big[i] = char(i * 31);
    ASSERT_TRUE(WriteFile(root + "big.bin", big));
    std::atomic<bool> cancel{false};
    env.Cancel = &cancel;
    // Cancel is raised at the first report above 0 percent, so the update stops part way.
    env.Progress = [&](const QString&, int percent) {
        if (percent > 0)
            cancel = true;
    };
    const ArchiveResult r = AddToArchive(env, zip, {root + "big.bin"}, "");
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains("left unchanged")) << r.Error.toStdString();
    EXPECT_EQ(ReadFile(zip), before);
    // Only the source and the archive remain: no temporary file and no temp folder.
    EXPECT_EQ(Tree(root), (QStringList{"big.bin", "keep.zip"}));

    // A source that is not there fails before anything is written.
    env.Cancel = nullptr;
    env.Progress = nullptr;
    // The failure comes before any write, and the archive bytes stay the same.
    EXPECT_FALSE(AddToArchive(env, zip, {root + "missing.txt"}, "").Ok);
    EXPECT_EQ(ReadFile(zip), before);
}

// 7z, tar.gz and the other read-only kinds browse and unpack, and refuse changes.
TEST_F(ArchiveOps, ReadOnlyFormatsBrowseUnpackAndRefuseChanges) {
    if (QStandardPaths::findExecutable("bsdtar").isEmpty())
        GTEST_SKIP() << "bsdtar is needed to make the archives";
    ASSERT_TRUE(WriteFile(root + "src/d/f.txt", "content"));
    ASSERT_TRUE(WriteFile(root + "src/top.txt", "top"));
    const struct {
        const char* name;
        QStringList flags;
    } kinds[] = {{"a.tar.gz", {"-czf"}}, {"a.7z", {"--format", "7zip", "-cf"}}, {"a.tar.xz", {"-cJf"}},
                 {"a.tar", {"-cf"}},     {"a.cpio", {"--format", "cpio", "-cf"}},
                 {"a.iso", {"--format", "iso9660", "-cf"}}};
    for (const auto& k : kinds) {
        const QString archive = root + k.name;
        QProcess bsdtar;
        bsdtar.setWorkingDirectory(root + "src");
        // Run from inside src so the archive holds the relative names d and top.txt.
        bsdtar.start("bsdtar", k.flags + QStringList{archive, "d", "top.txt"});
        ASSERT_TRUE(bsdtar.waitForFinished() && bsdtar.exitCode() == 0) << k.name;
        EXPECT_EQ(ArchiveModeOfName(archive), ArchiveModeReadOnly) << k.name;
        EXPECT_EQ(Members(archive).filter("f.txt"), QStringList{"d/f.txt"}) << k.name;
        const QString target = root + "out-" + k.name;
        const ArchiveResult r = ExtractMembers(env, archive, {"d"}, "", target);
        EXPECT_TRUE(r.Ok) << k.name << ": " << r.Error.toStdString();
        EXPECT_EQ(ReadFile(target + "/d/f.txt"), "content") << k.name;
        // Deleting from a read-only kind fails with a message saying the archive was not changed.
        const ArchiveResult refused = DeleteMembers(env, archive, {"top.txt"});
        EXPECT_FALSE(refused.Ok);
        EXPECT_TRUE(refused.Error.contains("not changed")) << refused.Error.toStdString();
    }
}

// Selected archive paths are unpacked into the scratch folder and replaced by their copies, while
// plain paths pass through. Both lists come back in sorted order, not the order given: x.txt was
// chosen before f.
TEST_F(ArchiveOps, ExtractForCopyListsTheScratchCopies) {
    const QString zip = root + "a.zip";
    ASSERT_TRUE(MakeZip(zip, {{"sub/x.txt", "X"}, {"sub/f/y.txt", "Y"}}));
    QStringList extracted, plain;
    const QString scratch = env.TempFolder + "ex/";
    const ArchiveResult r =
        ExtractForCopy(env, {zip + "/sub/x.txt", root + "plain.txt", zip + "/sub/f"}, extracted, scratch, plain);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(extracted, (QStringList{scratch + "f", scratch + "x.txt"}));
    // plain.txt is never created, yet it is passed through as given.
    EXPECT_EQ(plain, (QStringList{root + "plain.txt", scratch + "f", scratch + "x.txt"}));
    EXPECT_EQ(ReadFile(scratch + "f/y.txt"), "Y");
}

} // namespace
} // namespace zev
