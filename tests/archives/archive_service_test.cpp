// The archive service where data was lost before: writers of one archive at once, write-back
// of copies that changed quickly, failed or cannot go back, copies left by a crash, the
// overwrite question of unpacking, and the permission bits of unpacked members.

#include "archive_test_support.h"

#include "archives/archive_service.h"
#include "archives/write_back.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

namespace zev {
namespace {

using namespace zev::testing;

QStringList UnzipNames(const QString& zip) {
    QProcess p;
    p.start("unzip", {"-Z1", zip});
    p.waitForFinished(30000);
    QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QByteArray UnzipMember(const QString& zip, const QString& member) {
    QProcess p;
    p.start("unzip", {"-p", zip, member});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

class Service : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        // A rar packer that fails with the code in the file "exit" beside it.
        ASSERT_TRUE(WriteFile(root + "rar", "#!/bin/sh\nexit $(cat \"$(dirname \"$0\")/exit\")\n"));
        QFile(root + "rar").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(WriteFile(root + "exit", "0"));
        settings.TempFolder = root + "temp/";
        settings.WinRAR = root + "rar";
        settings.use_WinRAR = true;
        settings.ArchiveBusy = &busy;
        service = std::make_unique<ArchiveService>(settings);
        QDir().mkpath(root + "temp/ps");
        QDir().mkpath(root + "temp/ex");
    }
    // Opens folder + name as a program or the Lister would; the copy's TempName.
    QString Open(const QString& folder, const QString& name) {
        QString tempName;
        const ArchiveResult r = service->ExtractForOpen(service->Environment(), folder, name, tempName);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        return tempName;
    }

    QTemporaryDir dir;
    QString root;
    std::atomic<bool> busy{false};
    ArchiveServiceSettings settings;
    std::unique_ptr<ArchiveService> service;
};

// Two writers change one archive at the same time (say F5 into it while a write-back of it
// runs): each commits after the other, never over it, so every change is in the archive.
TEST_F(Service, TwoWritersOnOneArchiveKeepBothChanges) {
    ASSERT_TRUE(MakeZip(root + "a.zip", {{"in/", {}}, {"in/b.zip", {}}}));
    constexpr int kEach = 12;
    QStringList expected{"in/", "in/b.zip"};
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kEach; ++i) {
            ASSERT_TRUE(WriteFile(root + QString("src%1/f%2.txt").arg(w).arg(i), QByteArray(4096, char('a' + w))));
            expected << QString("in/w%1-f%2.txt").arg(w).arg(i);
        }
    std::vector<QString> errors(2);
    const auto writer = [&](int w) {
        for (int i = 0; i < kEach; ++i) {
            const QString name = root + QString("src%1/w%1-f%2.txt").arg(w).arg(i);
            QFile::rename(root + QString("src%1/f%2.txt").arg(w).arg(i), name);
            // The second writer names the archive another way: the lock is the file's.
            const QString folder = w == 0 ? root + "a.zip/in/" : root + "src0/../a.zip/in/";
            const ArchiveResult r = service->Add(service->Environment(), folder, {name});
            if (!r.Ok)
                errors[size_t(w)] += r.Error;
        }
    };
    std::thread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    EXPECT_EQ(errors[0].toStdString() + errors[1].toStdString(), "");
    expected.sort();
    EXPECT_EQ(UnzipNames(root + "a.zip").join(" ").toStdString(), expected.join(" ").toStdString());
}

// A program that saves and ends at once, even one that puts the old time back: the copy is
// compared with what was extracted (size, time, content), so the change is found and goes back.
TEST_F(Service, WriteBackFindsAChangeThatKeptTimeAndSize) {
    ASSERT_TRUE(MakeZip(root + "a.zip", {{"d/y.txt", "old"}}));
    const QString tempName = Open(root + "a.zip/d/", "y.txt");
    const QString copy = settings.TempFolder + tempName;
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &before), 0);
    ASSERT_TRUE(WriteFile(copy, "new"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);

    QStringList asked;
    WriteBack run(*service, {[] { return QStringList(); }, [&](const QString& v) {
                                 asked << v;
                                 return true;
                             },
                             [](const QString& e) { ADD_FAILURE() << e.toStdString(); }, nullptr});
    run.WriteBackCopies(tempName);
    EXPECT_EQ(asked, QStringList{root + "a.zip/d/y.txt"});
    EXPECT_EQ(UnzipMember(root + "a.zip", "d/y.txt"), "new");
    EXPECT_EQ(service->Copies().Count(), 0);
}

// A write-back that fails keeps the copy and its entry and says where the copy is; a member of
// an archive that cannot be changed is never offered, and the user learns where the copy stays.
TEST_F(Service, CopiesThatCannotGoBackAreKept) {
    QFile::copy(kFixtures + "rar/rar4_basic.rar", root + "r.rar");
    ASSERT_TRUE(WriteFile(root + "t/k.txt", "k"));
    QProcess tar;
    tar.start("bsdtar", {"-cf", root + "t.tar", "-C", root + "t", "k.txt"});
    ASSERT_TRUE(tar.waitForFinished());
    ASSERT_TRUE(WriteFile(root + "exit", "3")); // the packer fails

    struct Case {
        const char* what;
        QString folder, name;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"RAR whose packer fails", root + "r.rar/", "test.txt", true},
        {"tar (read-only format)", root + "t.tar/", "k.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(service->CanChange(c.folder + c.name), c.asked);
        const QString tempName = Open(c.folder, c.name);
        const QString copy = settings.TempFolder + tempName;
        ASSERT_TRUE(WriteFile(copy, "edited, and never to be lost"));
        QStringList asked, reports;
        WriteBack run(*service, {[] { return QStringList(); }, [&](const QString& v) {
                                     asked << v;
                                     return true;
                                 },
                                 [&](const QString& e) { reports << e; }, nullptr});
        run.WriteBackCopies(tempName);
        EXPECT_EQ(asked.size(), c.asked ? 1 : 0);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].contains(copy)) << reports[0].toStdString();
        EXPECT_EQ(ReadFile(copy), "edited, and never to be lost");
        // A failed write-back stays in the table for the next try; a read-only one leaves it.
        EXPECT_EQ(service->Copies().Find(c.folder + c.name).has_value(), c.asked);
        // Later runs (after every refresh) leave it alone and ask nothing more.
        run.WriteBackCopies(QString());
        EXPECT_EQ(asked.size(), c.asked ? 1 : 0);
        EXPECT_EQ(ReadFile(copy), "edited, and never to be lost");
    }
}

// After a crash, the next start keeps the copies that hold a change (an opened member's edit,
// an inner archive changed before its parent was), lists them for the write-back, and removes
// only the unchanged ones and the rest.
TEST_F(Service, StartUpKeepsChangedCopiesOnly) {
    ASSERT_TRUE(MakeZip(root + "a.zip", {{"y.txt", "y"}, {"z.txt", "z"}}));
    ASSERT_TRUE(MakeZip(root + "b.zip", {{"k.txt", "k"}}));
    ASSERT_TRUE(MakeZip(root + "n.zip", {{"in/b.zip", ReadFile(root + "b.zip")}}));
    const QString edited = Open(root + "a.zip/", "y.txt");
    const QString untouched = Open(root + "a.zip/", "z.txt");
    ASSERT_TRUE(WriteFile(settings.TempFolder + edited, "saved before the crash"));
    // The inner archive's copy changed; the crash came before it went into n.zip.
    ArchiveLocation inner;
    ASSERT_TRUE(service->Locate(service->Environment(), root + "n.zip/in/b.zip/", inner, nullptr));
    ASSERT_TRUE(WriteFile(root + "new.txt", "new"));
    ArchiveEnvironment plain = service->Environment();
    plain.Copies = nullptr;
    ASSERT_TRUE(AddToArchive(plain, inner.Archive, {root + "new.txt"}, QString()).Ok);
    ASSERT_TRUE(WriteFile(settings.TempFolder + "9left.zip", "no record"));
    std::vector<TempCopy> changed;
    {
        std::unique_ptr<QLockFile> claim = ClaimTempFolder(settings.TempFolder, &changed);
        ASSERT_TRUE(claim);
    }
    QStringList kept;
    for (const TempCopy& e : changed)
        kept << e.VirtualPath;
    kept.sort();
    EXPECT_EQ(kept, (QStringList{root + "a.zip/y.txt", root + "n.zip/in/b.zip"}));
    EXPECT_EQ(ReadFile(settings.TempFolder + edited), "saved before the crash");
    EXPECT_TRUE(QFileInfo::exists(inner.Archive));
    EXPECT_FALSE(QFileInfo::exists(settings.TempFolder + untouched));
    EXPECT_FALSE(QFileInfo::exists(settings.TempFolder + "9left.zip"));
    // Registered again, they go back through the ordinary question.
    ArchiveService next(settings);
    for (const TempCopy& e : changed)
        next.Copies().Add(e);
    QStringList asked;
    WriteBack run(next, {[] { return QStringList(); }, [&](const QString& v) {
                             asked << v;
                             return true;
                         },
                         [](const QString& e) { ADD_FAILURE() << e.toStdString(); }, nullptr});
    run.WriteBackCopies(edited);
    asked.sort();
    EXPECT_EQ(asked, kept);
    EXPECT_EQ(UnzipMember(root + "a.zip", "y.txt"), "saved before the crash");
    ASSERT_TRUE(WriteFile(root + "check.zip", UnzipMember(root + "n.zip", "in/b.zip")));
    EXPECT_EQ(UnzipNames(root + "check.zip"), (QStringList{"k.txt", "new.txt"}));
    EXPECT_EQ(next.Copies().Count(), 0);
}

// Compression packs the plain sources and leaves members of archives out, saying which.
TEST_F(Service, PackingLeavesMembersOfArchivesOut) {
    ASSERT_TRUE(WriteFile(root + "src/plain.txt", "p"));
    ASSERT_TRUE(MakeZip(root + "a.zip", {{"inner.txt", "i"}}));
    const ArchiveResult r =
        service->Pack(service->Environment(), root + "out.zip", {root + "src/plain.txt", root + "a.zip/inner.txt"});
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains("inner.txt")) << r.Error.toStdString();
    EXPECT_EQ(UnzipNames(root + "out.zip"), QStringList{"plain.txt"});
}

// Unpacking onto files of the same name asks first (All / Yes / No / No To All are the
// caller's); a No leaves the file as it was.
TEST_F(Service, UnpackingAsksBeforeReplacingAFile) {
    ASSERT_TRUE(MakeZip(root + "a.zip", {{"p.txt", "new p"}, {"q.txt", "new q"}, {"r.txt", "new r"}}));
    ASSERT_TRUE(WriteFile(root + "out/p.txt", "old p"));
    ASSERT_TRUE(WriteFile(root + "out/q.txt", "old q"));
    ArchiveEnvironment env = service->Environment();
    QStringList asked;
    env.AskOverwrite = [&](const QString& name) {
        asked << name;
        return name == "q.txt";
    };
    const ArchiveResult r =
        service->ExtractSelection(env, {root + "a.zip/p.txt", root + "a.zip/q.txt", root + "a.zip/r.txt"},
                                  root + "out/", false);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(asked, (QStringList{"p.txt", "q.txt"}));
    EXPECT_EQ(ReadFile(root + "out/p.txt"), "old p");
    EXPECT_EQ(ReadFile(root + "out/q.txt"), "new q");
    EXPECT_EQ(ReadFile(root + "out/r.txt"), "new r");
}

// A program stored in an archive keeps its execute bits; setuid, setgid and sticky never come
// along.
TEST_F(Service, UnpackedMembersKeepExecuteBitsOnly) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(root + "a.zip").constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    const struct {
        const char* name;
        mode_t mode;
    } members[] = {{"run.sh", 0755}, {"su.sh", 04755 | 02000 | 01000}, {"plain.txt", 0644}};
    for (const auto& m : members) {
        zip_source_t* src = zip_source_buffer(z, "#!/bin/sh\n", 10, 0);
        const zip_int64_t i = zip_file_add(z, m.name, src, 0);
        ASSERT_GE(i, 0);
        zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | m.mode) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
    const mode_t mask = ::umask(022);
    const ArchiveResult r = ExtractArchives(service->Environment(), {root + "a.zip"}, root + "out", false);
    ::umask(mask);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const auto modeOf = [&](const char* name) {
        struct stat st {};
        ::stat(QFile::encodeName(root + "out/" + name).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(modeOf("run.sh"), 0755u);
    EXPECT_EQ(modeOf("su.sh"), 0755u);
    EXPECT_EQ(modeOf("plain.txt"), 0644u);
}

} // namespace
} // namespace zev
