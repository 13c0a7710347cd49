#include "archive_test_support.h"

#include "archives/archive_listing.h"
#include "archives/archive_path.h"
#include "archives/temp_copies.h"
#include "archives/write_back.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLockFile>
#include <QTemporaryDir>

namespace zev {
namespace {

using namespace zev::testing;

QStringList ListNames(const QString& archive) {
    ArchiveListing listing;
    EXPECT_TRUE(ListArchiveFile(archive, ArchiveModeOfName(archive), listing).Usable()) << archive.toStdString();
    QStringList names;
    for (qsizetype i = 1; i < listing.size(); ++i)
        names << listing[i].Name;
    names.sort();
    return names;
}

void Touch(const QString& path, const QByteArray& data) {
    ASSERT_TRUE(WriteFile(path, data));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A later time than the extraction's, whatever the clock's resolution.
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
}

class Nested : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        ArchiveServiceSettings settings;
        settings.TempFolder = root + "temp/";
        settings.ArchiveBusy = &busy;
        service = std::make_unique<ArchiveService>(settings);
        env = service->Environment();
        QDir().mkpath(env.TempFolder + "ps");
        // x/a.zip holds in/b.rar (a RAR with payload/inner.zip) and in/c.zip (with d/y.txt).
        QFile rar(kFixtures + "rar/rar5_zip_in_rar.rar");
        ASSERT_TRUE(rar.open(QIODevice::ReadOnly));
        ASSERT_TRUE(MakeZip(root + "c.zip", {{"d/y.txt", "why"}, {"d/z.txt", "zed"}}));
        outer = root + "x/a.zip";
        QDir().mkpath(root + "x");
        ASSERT_TRUE(MakeZip(outer, {{"in/b.rar", rar.readAll()}, {"in/c.zip", ReadFile(root + "c.zip")}}));
    }
    QTemporaryDir dir;
    QString root, outer;
    std::atomic<bool> busy{false};
    std::unique_ptr<ArchiveService> service;
    ArchiveEnvironment env;
    TempCopies& copies() { return service->Copies(); }
};

TEST_F(Nested, ResolvesEachLevelOnceAndReusesIt) {
    struct Case {
        QString path;
        bool nested;
        QString consumedText; // the virtual path of the innermost archive
        QString copy;
        int entries;
    };
    const std::vector<Case> cases = {
        {outer + "/in/b.rar/payload/", true, outer + "/in/b.rar", "1b.rar", 1},
        {outer + "/in/b.rar/payload/", true, outer + "/in/b.rar", "1b.rar", 1}, // again: reused
        {outer + "/in/", false, {}, {}, 1},                                     // one archive
        {root + "x/", false, {}, {}, 1},                                        // none
        {outer + "/in/b.rar/payload/inner.zip/", true, outer + "/in/b.rar/payload/inner.zip", "2inner.zip", 2},
        {outer + "/IN/B.RAR/payload/", true, outer + "/IN/B.RAR", "1b.rar", 2}, // letter case ignored
    };
    for (const Case& c : cases) {
        int consumed = -1;
        QString copy = "unchanged";
        EXPECT_EQ(ResolveNestedArchive(env, copies(), c.path, consumed, copy), c.nested) << c.path.toStdString();
        if (c.nested) {
            EXPECT_EQ(consumed, c.consumedText.size()) << c.path.toStdString();
            EXPECT_EQ(copy, env.TempFolder + c.copy) << c.path.toStdString();
        } else {
            EXPECT_EQ(copy, "unchanged");
        }
        EXPECT_EQ(copies().Count(), c.entries) << c.path.toStdString();
    }
    EXPECT_EQ(ListNames(env.TempFolder + "2inner.zip"), QStringList{"THIS_IS_INSIDE_THE_ZIP.txt"});
    EXPECT_EQ(ListNames(env.TempFolder + "1b.rar"),
              (QStringList{"payload", "payload/inner.zip", "payload/real_after.txt"}));
    EXPECT_FALSE(busy.load());
}

TEST_F(Nested, CopyNamesNeverCollide) {
    // After a removal the table is smaller than the highest number in use.
    TempCopy registered;
    registered.VirtualPath = "/elsewhere.zip/q/inner.zip";
    registered.TempName = "2inner.zip";
    copies().Add(registered);
    ASSERT_TRUE(WriteFile(env.TempFolder + "2inner.zip", "registered"));
    EXPECT_EQ(copies().NewInnerName(env.TempFolder, "inner.zip"), "3inner.zip");
    // Opened members of the same name from different places get folders of their own.
    QString first, second;
    ASSERT_TRUE(ExtractForOpen(env, copies(), "y.txt", outer + "/in/c.zip/d/", first).Ok);
    ASSERT_TRUE(MakeZip(root + "x/other.zip", {{"y.txt", "other"}}));
    ASSERT_TRUE(ExtractForOpen(env, copies(), "y.txt", root + "x/other.zip/", second).Ok);
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFile(env.TempFolder + first), "why");
    EXPECT_EQ(ReadFile(env.TempFolder + second), "other");
    // Opening again takes the copy made before, with its changes.
    ASSERT_TRUE(WriteFile(env.TempFolder + first, "edited"));
    QString again;
    ASSERT_TRUE(ExtractForOpen(env, copies(), "y.txt", outer + "/in/c.zip/d/", again).Ok);
    EXPECT_EQ(again, first);
    EXPECT_EQ(ReadFile(env.TempFolder + again), "edited");
}

// A member changed two archives deep is written into the inner archive and that one into the
// outer at once, innermost first: one question, and the outer archive holds the change even
// while a side still shows the inner one.
TEST_F(Nested, WriteBackGoesInnermostFirst) {
    QString opened;
    ASSERT_TRUE(ExtractForOpen(env, copies(), "y.txt", outer + "/in/c.zip/d/", opened).Ok);
    Touch(env.TempFolder + opened, "changed twice deep");
    QStringList asked;
    QStringList sides{outer + "/in/c.zip/d/"};
    WriteBack run(*service,
                  {[&] { return sides; },
                   [&](const QString& v) {
                       // Held for the whole run, also after the routines of an earlier copy.
                       EXPECT_TRUE(busy.load()) << v.toStdString();
                       asked << v;
                       return true;
                   },
                   [&](const QString& e) { ADD_FAILURE() << e.toStdString(); }, nullptr});
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        QDir(root + "check").removeRecursively();
        QDir(root + "check2").removeRecursively();
        ASSERT_TRUE(ExtractArchives(env, {outer}, root + "check", false).Ok);
        ASSERT_TRUE(ExtractArchives(env, {root + "check/in/c.zip"}, root + "check2", false).Ok);
        EXPECT_EQ(ReadFile(root + "check2/d/y.txt"), "changed twice deep");
        EXPECT_EQ(ReadFile(root + "check2/d/z.txt"), "zed");
    };

    // The program ended while a side still shows the inner archive.
    run.WriteBackCopies(opened);
    EXPECT_EQ(asked, QStringList{outer + "/in/c.zip/d/y.txt"});
    ASSERT_EQ(copies().Count(), 1);
    EXPECT_FALSE(busy.load());
    check("while shown");

    // The side left: the inner archive's copy agrees with its archive and goes without a question.
    sides = {root + "x/"};
    run.WriteBackCopies(QString());
    EXPECT_EQ(asked, QStringList{outer + "/in/c.zip/d/y.txt"});
    EXPECT_EQ(copies().Count(), 0);
    EXPECT_EQ(Tree(env.TempFolder), QStringList{"ps/"});
    check("after");
}

TEST_F(Nested, WriteBackAsksOnlyForChangedCopiesThatStillExist) {
    QString unchanged, vanished, inUse, refused;
    ASSERT_TRUE(ExtractForOpen(env, copies(), "y.txt", outer + "/in/c.zip/d/", unchanged).Ok);
    ASSERT_TRUE(ExtractForOpen(env, copies(), "z.txt", outer + "/in/c.zip/d/", vanished).Ok);
    const QByteArray before = ReadFile(outer);
    QFile::remove(env.TempFolder + vanished);
    QStringList asked;
    WriteBack run(*service, {[] { return QStringList(); }, [&](const QString& v) {
                                    asked << v;
                                    return false;
                                }, nullptr, nullptr});
    run.WriteBackCopy(outer + "/in/c.zip/d/y.txt", unchanged);
    run.WriteBackCopy(outer + "/in/c.zip/d/z.txt", vanished);
    EXPECT_EQ(asked, QStringList{});
    // Still open (not the one whose program ended): stays, and so does its archive.
    ASSERT_TRUE(ExtractForOpen(env, copies(), "y.txt", outer + "/in/c.zip/d/", inUse).Ok);
    Touch(env.TempFolder + inUse, "new");
    run.WriteBackCopies(QString());
    EXPECT_EQ(copies().Count(), 2);
    // Its program ended and the answer is No: dropped, archive unchanged.
    run.WriteBackCopies(inUse);
    EXPECT_EQ(asked, QStringList{outer + "/in/c.zip/d/y.txt"});
    EXPECT_EQ(copies().Count(), 0);
    EXPECT_EQ(ReadFile(outer), before);
}

TEST_F(Nested, TempFolderLeftoversAreCleanedUnlessAnotherInstanceHoldsIt) {
    ASSERT_TRUE(WriteFile(env.TempFolder + "3old.zip", "x"));
    ASSERT_TRUE(WriteFile(env.TempFolder + "ps/7/left.txt", "x"));
    {
        std::unique_ptr<QLockFile> held = ClaimTempFolder(env.TempFolder);
        ASSERT_TRUE(held);
        EXPECT_EQ(Tree(env.TempFolder), (QStringList{"ex/", "ps/"}));
        ASSERT_TRUE(WriteFile(env.TempFolder + "1mine.zip", "x"));
        EXPECT_FALSE(ClaimTempFolder(env.TempFolder)); // as a second instance would
        EXPECT_TRUE(QFileInfo::exists(env.TempFolder + "1mine.zip"));
    }
    EXPECT_TRUE(ClaimTempFolder(env.TempFolder));
}

} // namespace
} // namespace zev
