#include "archive_test_support.h"

#include "archives/archive_listing.h"
#include "archives/archive_ops.h"
#include "archives/oem_names.h"
#include "archives/rar_packer.h"
#include "archives/temp_copies.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace zev {
namespace {

using namespace zev::testing;

// A stand-in for the rar packer: records its arguments one a line, appends "changed" to the
// archive it is given (before its exit code too: a packer that fails half-way has written) and
// exits with the code in the file "exit" beside it.
class RarStub : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        ASSERT_TRUE(WriteFile(root + "rar",
                              "#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                              "while [ \"$1\" != -- ]; do shift; done\n"
                              "printf 'changed\\n' >> \"$2\"\n"
                              "exit $(cat \"$(dirname \"$0\")/exit\")\n"));
        QFile(root + "rar").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(WriteFile(root + "exit", "0"));
        env.WinRAR = root + "rar";
        env.use_WinRAR = true;
        env.TempFolder = root + "temp/";
        env.PackerFailedText = "Packer failed: ";
    }
    // The arguments, the packer's copy of the archive (a temporary name beside it) as "<copy>".
    QStringList Arguments() const {
        QStringList args = QString::fromUtf8(ReadFile(root + "args")).split('\n', Qt::SkipEmptyParts);
        const qsizetype at = args.indexOf("--") + 1;
        if (at > 0 && at < args.size() && args[at].startsWith(root + ".zev-tmp-") && !args[at].mid(root.size()).contains('/'))
            args[at] = "<copy>";
        return args;
    }
    QStringList Leftovers() const { return QDir(root).entryList({".zev-tmp-*"}, QDir::AllEntries | QDir::Hidden); }

    QTemporaryDir dir;
    QString root;
    ArchiveEnvironment env;
};

TEST_F(RarStub, ArgumentVectorsPutNamesAfterTheEndOfSwitches) {
    const QString arc = root + "x.rar";
    ASSERT_TRUE(WriteFile(root + "edit/y.txt", "y"));
    struct Case {
        const char* what;
        std::function<ArchiveResult()> run;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"add at the root", [&] { return AddToArchive(env, arc, {"/w/a.txt", "/w/-docs"}, ""); },
         {"a", "-ep1", "-m4", "--", "<copy>", "/w/a.txt", "/w/-docs"}},
        {"add under a folder", [&] { return AddToArchive(env, arc, {"/w/a.txt"}, "/sub/deep"); },
         {"a", "-ep1", "-apsub/deep/", "-m4", "--", "<copy>", "/w/a.txt"}},
        {"update", [&] { return UpdateMember(env, arc + "/sub/y.txt", root + "edit/y.txt"); },
         {"u", "-ep1", "-apsub/", "-m4", "--", "<copy>", root + "edit/y.txt"}},
        {"delete", [&] { return DeleteMembers(env, arc, {"sub/a.txt", "-rf"}); },
         {"d", "--", "<copy>", "sub/a.txt", "-rf"}},
    };
    for (const Case& c : cases) {
        const ArchiveResult r = c.run();
        EXPECT_TRUE(r.Ok) << c.what << ": " << r.Error.toStdString();
        EXPECT_EQ(Arguments(), c.expected) << c.what;
    }
    // The packer takes the member's name from the file: a copy of another name is renamed.
    ASSERT_TRUE(WriteFile(root + "edit/3y.txt", "y"));
    ASSERT_TRUE(UpdateMember(env, arc + "/y.txt", root + "edit/3y.txt").Ok);
    EXPECT_TRUE(Arguments().last().endsWith("/y.txt")) << Arguments().join(' ').toStdString();
}

// The packer works on a copy beside the archive, which replaces the archive only when the
// packer succeeded (keeping its permissions); a failure leaves the archive byte for byte, and
// neither leaves a temporary file. Through a link, the archive it leads to changes.
TEST_F(RarStub, ChangesGoThroughACopyThatReplacesTheArchiveOnlyOnSuccess) {
    QDir().mkpath(root + "real");
    ASSERT_TRUE(QFile::link(root + "real/x.rar", root + "link.rar"));
    struct Case {
        const char* what;
        const char* exitCode;
        QString path; // what the command names
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"success", "0", root + "real/x.rar", "old\nchanged\n"},
        {"failure", "3", root + "real/x.rar", "old\n"},
        {"through a link", "0", root + "link.rar", "old\nchanged\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(root + "real/x.rar", "old\n"));
        QFile(root + "real/x.rar").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        ASSERT_TRUE(WriteFile(root + "exit", c.exitCode));
        const ArchiveResult r = DeleteMembers(env, c.path, {"a.txt"});
        EXPECT_EQ(r.Ok, QByteArrayView(c.exitCode) == "0") << c.what << ": " << r.Error.toStdString();
        EXPECT_EQ(ReadFile(root + "real/x.rar"), c.expected) << c.what;
        EXPECT_EQ(QFile(root + "real/x.rar").permissions() & 0x7077, // not the "user" bits, which depend on who runs
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther) << c.what;
        EXPECT_TRUE(QFileInfo(root + "link.rar").isSymLink()) << c.what;
        EXPECT_EQ(QDir(root + "real").entryList({".zev-tmp-*"}, QDir::AllEntries | QDir::Hidden), QStringList()) << c.what;
    }
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(RarStub, FailuresSayWhy) {
    ASSERT_TRUE(WriteFile(root + "exit", "2"));
    ArchiveResult r = DeleteMembers(env, root + "x.rar", {"a.txt"});
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "Packer failed: 2");

    env.WinRAR = root + "no-such-packer";
    r = AddToArchive(env, root + "x.rar", {"/w/a.txt"}, "");
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.startsWith("Packer failed: -1")) << r.Error.toStdString();

    // Not set up: RAR archives are not changed at all, and the user is told why.
    ASSERT_TRUE(WriteFile(root + "exit", "0"));
    env.WinRAR = root + "rar";
    env.use_WinRAR = false;
    QFile::remove(root + "args");
    r = AddToArchive(env, root + "x.rar", {"/w/a.txt"}, "");
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains("rar packer")) << r.Error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "args"));
}

// DOS-era names without the Unicode flag: two Cyrillic names stay two rows and unpack under
// their own names.
TEST(RarNames, OemNamesDecodeByTheCodePageAndStayApart) {
    const QString fixture = kFixtures + "rar4_oem_names.rar";
    const struct {
        OemCodePage page;
        QStringList names;
    } cases[] = {
        {OemCodePage::Cp866, {"Мама.txt", "Папа.txt"}},
        {OemCodePage::Cp437, {"Åá»á.txt", "îá¼á.txt"}}, // wrong page: odd, but still two names
    };
    for (const auto& c : cases) {
        SetDefaultOemCodePage(c.page);
        ArchiveListing listing;
        ASSERT_TRUE(ListRarArchive(fixture, listing).Usable());
        QStringList names;
        for (qsizetype i = 1; i < listing.size(); ++i)
            names << listing[i].Name;
        names.sort();
        EXPECT_EQ(names, c.names);
    }
    SetDefaultOemCodePage(OemCodePage::Cp866);
    QTemporaryDir dir;
    ArchiveEnvironment env;
    ASSERT_TRUE(ExtractMembers(env, fixture, {"Папа.txt"}, "", dir.path()).Ok);
    EXPECT_EQ(Tree(dir.path()), QStringList{"Папа.txt"});
    EXPECT_EQ(ReadFile(dir.path() + "/Папа.txt"), "father\n");
    SetDefaultOemCodePage(OemCodePage::Cp437);

    EXPECT_EQ(OemCodePageForSetting(1251), OemCodePage::Cp866);
    EXPECT_EQ(OemCodePageForSetting(1250), OemCodePage::Cp852);
    EXPECT_EQ(OemCodePageForSetting(1252), OemCodePage::Cp437);
    // Valid UTF-8 stays UTF-8.
    EXPECT_EQ(DecodeArchiveName(QString("Привет.txt").toUtf8(), OemCodePage::Cp437), "Привет.txt");
}

TEST(RarNames, NestedRarFixtureUnpacksItsZip) {
    QTemporaryDir dir;
    ArchiveEnvironment env;
    QString name = "1";
    ASSERT_TRUE(ExtractMember(env, kFixtures + "rar/rar5_zip_in_rar.rar", "/PAYLOAD/INNER.ZIP", dir.path(), name).Ok);
    EXPECT_EQ(name, "1inner.zip");
    ArchiveListing listing;
    ASSERT_TRUE(ListZipArchive(dir.path() + "/1inner.zip", listing).Usable());
    ASSERT_EQ(listing.size(), 2);
    EXPECT_EQ(listing[1].Name, "THIS_IS_INSIDE_THE_ZIP.txt");
}

} // namespace
} // namespace zev

namespace zev {
namespace {

// A RAR whose member data is cut short or damaged: the member's error text, and no file.
TEST(RarNames, DamagedRarMembersLeaveNoFile) {
    for (const char* name : {"rar/rar4_truncated.rar", "hostile/rar-short-member.rar"}) {
        QTemporaryDir dir;
        ArchiveEnvironment env;
        const ArchiveResult r = ExtractArchives(env, {testing::kFixtures + name}, dir.path(), false);
        EXPECT_FALSE(r.Ok) << name;
        EXPECT_FALSE(r.Error.isEmpty()) << name;
        for (const QString& f : testing::Tree(dir.path()))
            EXPECT_TRUE(f.endsWith('/')) << name << ": " << f.toStdString() << " " << r.Error.toStdString();
    }
}

} // namespace
} // namespace zev
