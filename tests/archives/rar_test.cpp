/*
 * Checks the RAR adapter against the fixture archives in tests/fixtures/rar. Listing tests call
 * ListRarArchive and compare status, error code, sizes and member names, with Members marking
 * directories by a trailing "/". Unpacking tests drive the lower-level sequence of RAROpenArchive,
 * RARReadHeader and RARProcessFile (skip, extract or test for each member), then RARCloseArchive,
 * mostly through the local ExtractMember helper. The global g_failingPoint, read by the hook that
 * SetFaultHook installs, picks which write step fails. The failure cases check that nothing,
 * temporary files included, is left in the target directory.
 */
#include "archives/archive_listing.h"
#include "archives/unrar.h"
#include "platform/fault_seam.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace zev {
namespace {

// The source-tree root comes from the build; the trailing slash lets fixture names be appended
// directly.
const QString kRarDir = QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/rar/");

// One row per fixture: the status ListRarArchive must report and the exact list Members must
// produce from the listing.
struct RarCase {
    const char* file;
    ListStatus status;
    QStringList members; // in archive order; directories end in "/"
};

// Entry 0 of a listing holds the archive's own path, so member rows start at 1; a directory row
// named testdir comes out as "testdir/".
QStringList Members(const ArchiveListing& listing) {
    QStringList out;
    for (qsizetype i = 1; i < listing.size(); ++i)
        out << (IsArchiveDirectory(listing[i]) ? listing[i].Name + "/" : listing[i].Name);
    return out;
}

TEST(RarListing, EveryFixtureListsItsTrueMembers) {
    const RarCase cases[] = {
        {"rar4_basic.rar",
         ListStatus::Complete,
         {"test.txt", "testlink", "testdir/test.txt", "testdir/", "testemptydir/"}},
        {"rar4_compressed.rar",
         ListStatus::Complete,
         {"LibarchiveAddingTest.html", "testlink", "testdir/test.txt", "testdir/LibarchiveAddingTest.html",
          "testdir/", "testemptydir/"}},
        // Encrypted data, readable names.
        {"rar4_encrypted_data.rar", ListStatus::Complete, {"foo.txt", "bar.txt"}},
        {"rar5_encrypted.rar", ListStatus::Complete, {"a.txt", "b.txt", "c.txt", "d.txt"}},
        // Cut short: the member whose data runs past the end carries the error text.
        {"rar4_truncated.rar", ListStatus::Damaged, {"testRead error"}},
        {"rar4_unicode.rar",
         ListStatus::Complete,
         {"表だよ/新しいフォルダ/新規テキスト ドキュメント.txt",
          "表だよ/漢字長いファイル名long-filename-in-漢字.txt", "表だよ/新しいフォルダ/", "表だよ/",
          "表だよ/ファイル", "abcdefghijklmnopqrsテスト.txt"}},
        {"rar5_multiple.rar", ListStatus::Complete, {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}},
        {"rar5_solid.rar", ListStatus::Complete, {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}},
        {"rar5_stored.rar", ListStatus::Complete, {"helloworld.txt"}},
        {"rar5_unicode.rar", ListStatus::Complete, {"👋🌎.txt", "Ⓗⓐⓡⓓ Ⓛⓘⓝⓚ.txt", "𝒮𝓎𝓂𝒷𝑜𝓁𝒾𝒸 𝐿𝒾𝓃𝓀.txt"}},
        // A ZIP stored in a RAR: read as RAR, never as the ZIP inside it.
        {"rar5_zip_in_rar.rar",
         ListStatus::Complete,
         {"payload/inner.zip", "payload/real_after.txt", "payload/"}},
    };
    // Counting the .rar files ties the table to the directory: a new fixture without a row, or a
    // run where the fixtures are absent (count 0 against 11 rows), stops the test here.
    const int fixtureCount = int(QDir(kRarDir).entryList({"*.rar"}, QDir::Files).size());
    ASSERT_EQ(fixtureCount, int(std::size(cases)))
        << "a fixture without a case, or fixtures missing at " << kRarDir.toStdString();
    for (const RarCase& c : cases) {
        SCOPED_TRACE(c.file);
        ArchiveListing listing;
        QElapsedTimer timer;
        timer.start();
        const ListResult result = ListRarArchive(kRarDir + c.file, listing);
        // A ceiling of 5000 ms per archive catches a listing that loops on damaged data; it does
        // not measure speed.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(result.Status, c.status) << result.Message.toStdString();
        ASSERT_FALSE(listing.isEmpty());
        EXPECT_EQ(listing[0].Name, kRarDir + c.file);
        EXPECT_EQ(Members(listing), c.members);
    }
}

TEST(RarListing, SizesAndTruncationCode) {
    ArchiveListing listing;
    ListRarArchive(kRarDir + "rar5_multiple.rar", listing);
    ASSERT_EQ(listing.size(), 5);
    // rar5_multiple.rar holds four members, so 5 rows are the archive row plus four members of
    // 4096 bytes each.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(listing[i].Size, 4096);
    // The same listing object is reused; after this call row 1 is expected to be the truncated
    // member, with the 3 bytes that were read.
    const ListResult truncated = ListRarArchive(kRarDir + "rar4_truncated.rar", listing);
    EXPECT_EQ(truncated.Code, ERAR_EREAD);
    EXPECT_EQ(listing[1].Size, 3);
}

TEST(RarListing, UnopenableFilesFailAndLeaveTheListingAlone) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile notRar(tmp.filePath("text.rar"));
    ASSERT_TRUE(notRar.open(QIODevice::WriteOnly));
    notRar.write("this is no archive at all, just text\n");
    notRar.close();
    // Preloaded with one row so the loop can see that a failed listing neither clears nor extends
    // it.
    ArchiveListing listing = {{"kept", 0, 0}};
    // Three kinds of failure: a path that does not exist, a text file with no RAR signature, and a
    // directory.
    for (const QString& path : {tmp.filePath("missing.rar"), notRar.fileName(), tmp.path()}) {
        SCOPED_TRACE(path.toStdString());
        const ListResult result = ListRarArchive(path, listing);
        EXPECT_EQ(result.Status, ListStatus::Failed);
        ASSERT_EQ(listing.size(), 1);
        EXPECT_EQ(listing[0].Name, "kept");
    }
    // The raw open tells the cases apart: ERAR_EOPEN when the file cannot be opened,
    // ERAR_BAD_ARCHIVE when it opens but is not RAR.
    RAROpenArchiveData open;
    open.ArcName = tmp.filePath("missing.rar");
    EXPECT_FALSE(RAROpenArchive(open));
    EXPECT_EQ(open.OpenResult, ERAR_EOPEN);
    open.ArcName = notRar.fileName();
    EXPECT_FALSE(RAROpenArchive(open));
    EXPECT_EQ(open.OpenResult, ERAR_BAD_ARCHIVE);
}

// Extracts the member called name from archive to target; the RARProcessFile result, or -1
// when the member is not there.
int ExtractMember(const QString& archive, const QString& name, const QString& target,
                  qint64* streamed = nullptr) {
    RAROpenArchiveData open;
    open.ArcName = archive;
    open.OpenMode = RAR_OM_EXTRACT;
    RarHandle h = RAROpenArchive(open);
    // On a failed open the open code is returned, not -1, so callers see why.
    if (!h)
        return open.OpenResult;
    // The callback adds up every chunk handed to it; returning 1 lets extraction go on, while 0
    // stops it.
    if (streamed)
        RARSetProcessDataProc(h.get(), [streamed](const char*, qint64 size) {
            *streamed += size;
            return 1;
        });
    RARHeaderData header;
    int result = -1;
    // Headers come in archive order, and each member that is not wanted must be skipped with
    // RAR_SKIP before the next header can be read.
    while (RARReadHeader(h.get(), header) == ERAR_SUCCESS) {
        if (header.FileName == name) {
            result = RARProcessFile(h.get(), RAR_EXTRACT, QString(), target);
            // Only the first member with a matching name is extracted.
            break;
        }
        RARProcessFile(h.get(), RAR_SKIP, QString(), QString());
    }
    // The close is checked after both success and failure, so a failed extraction must still leave
    // the handle closable.
    EXPECT_EQ(RARCloseArchive(h), ERAR_SUCCESS);
    return result;
}

TEST(RarAdapter, ExtractsAMemberAndRefusesEncryptedOnesWithoutLeavingAFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString out = tmp.filePath("hello.txt");
    qint64 streamed = 0;
    EXPECT_EQ(ExtractMember(kRarDir + "rar5_stored.rar", "helloworld.txt", out, &streamed), ERAR_SUCCESS);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 29);
    // The callback saw the same 29 bytes that reached the file.
    EXPECT_EQ(streamed, 29);

    // Solid archive: the member after others still comes out whole.
    EXPECT_EQ(ExtractMember(kRarDir + "rar5_solid.rar", "test3.bin", tmp.filePath("t3")), ERAR_SUCCESS);
    EXPECT_EQ(QFileInfo(tmp.filePath("t3")).size(), 4096);

    for (const char* archive : {"rar4_encrypted_data.rar", "rar5_encrypted.rar"}) {
        SCOPED_TRACE(archive);
        const QString target = tmp.filePath(QString("enc_") + archive);
        // In rar5_encrypted.rar only b.txt and d.txt are encrypted.
        const char* member = QString(archive).startsWith("rar4") ? "foo.txt" : "b.txt";
        // Any code but success is accepted; what matters is that no target file appears.
        EXPECT_NE(ExtractMember(kRarDir + archive, member, target), ERAR_SUCCESS);
        EXPECT_FALSE(QFile::exists(target));
    }
    // A damaged member fails too, and the file is not left half-written.
    const QString truncatedTarget = tmp.filePath("trunc");
    EXPECT_NE(ExtractMember(kRarDir + "rar4_truncated.rar", "test", truncatedTarget), ERAR_SUCCESS);
    EXPECT_FALSE(QFile::exists(truncatedTarget));
    // Links are never made from an archive.
    EXPECT_EQ(ExtractMember(kRarDir + "rar4_basic.rar", "testlink", tmp.filePath("link")), ERAR_ECREATE);
    // The symlink member is refused with ERAR_ECREATE and nothing at all is created at the target.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("link")));
}

// A member unpacked to a file goes through the unpacker's writer (a temporary name, synced, then
// renamed): a write, sync or rename that fails leaves neither the file nor a temporary one.
const char* g_failingPoint = "";
// Returns EIO only for the named write step that matches g_failingPoint and 0 for every other
// step; the data argument is ignored.
int FailAtPoint(const char* point, const QByteArray&) {
    return qstrcmp(point, g_failingPoint) == 0 ? EIO : 0;
}

TEST(RarAdapter, AFailedWriteStepLeavesNoFileAndNoTemporaryFile) {
    SetFaultHook(&FailAtPoint);
    for (const char* point : {"extract.write", "extract.fsync", "extract.rename"}) {
        SCOPED_TRACE(point);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        g_failingPoint = point;
        const QString out = tmp.filePath("hello.txt");
        EXPECT_NE(ExtractMember(kRarDir + "rar5_stored.rar", "helloworld.txt", out), ERAR_SUCCESS);
        // Hidden entries are listed too, so a dot-named temporary file would also make the
        // directory non-empty.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    SetFaultHook(nullptr);
}

TEST(RarAdapter, EveryMemberOfTheSoundArchivesExtractsWhole) {
    // Solid and non-solid, stored and compressed, RAR 4 and RAR 5: each member comes out with
    // exactly its declared size, members after it included.
    const char* const archives[] = {"rar4_basic.rar", "rar4_compressed.rar", "rar4_unicode.rar",
                                    "rar5_multiple.rar", "rar5_solid.rar", "rar5_stored.rar",
                                    "rar5_unicode.rar", "rar5_zip_in_rar.rar"};
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const char* archive : archives) {
        RAROpenArchiveData open;
        open.ArcName = kRarDir + archive;
        open.OpenMode = RAR_OM_EXTRACT;
        RarHandle h = RAROpenArchive(open);
        ASSERT_TRUE(h) << archive;
        RARHeaderData header;
        int files = 0;
        while (RARReadHeader(h.get(), header) == ERAR_SUCCESS) {
            SCOPED_TRACE(testing::Message() << archive << ": " << header.FileName.toStdString());
            // The directory flag is compared against its whole mask; directories and symlinks are
            // skipped, the latter because extraction refuses them.
            const bool isFile = (header.Flags & RHDF_DIRECTORY) != RHDF_DIRECTORY && !header.IsSymlink;
            if (!isFile) {
                EXPECT_EQ(RARProcessFile(h.get(), RAR_SKIP, QString(), QString()), ERAR_SUCCESS);
                continue;
            }
            // Each file goes to its own flat name (member0, member1, ...), so members in
            // subfolders need no folders made.
            const QString target = tmp.filePath(QStringLiteral("member%1").arg(files++));
            ASSERT_EQ(RARProcessFile(h.get(), RAR_EXTRACT, QString(), target), ERAR_SUCCESS);
            // Comparing with the declared UnpSize catches short output, which in a solid archive
            // would also spoil the members after it.
            EXPECT_EQ(QFileInfo(target).size(), header.UnpSize);
        }
        EXPECT_GT(files, 0) << archive;
    }
}

TEST(RarAdapter, AMemberWhoseDataEndsEarlyIsACrcErrorAndLeavesNoFile) {
    // test1.bin is declared as 4,096 bytes; its compressed data decodes to 548. The reader
    // underneath once went on reading past the member and reported it complete.
    const QString hostile = QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/hostile/rar-short-member.rar");
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString target = tmp.filePath("test1.bin");
    const int extracted = ExtractMember(hostile, "test1.bin", target);
    // The short member is reported as ERAR_BAD_DATA, whose text is "CRC error".
    EXPECT_EQ(extracted, ERAR_BAD_DATA);
    EXPECT_EQ(RarErrorText(extracted), "CRC error");
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "a temporary file was left behind";

    RAROpenArchiveData open;
    open.ArcName = hostile;
    open.OpenMode = RAR_OM_EXTRACT;
    RarHandle h = RAROpenArchive(open);
    ASSERT_TRUE(h);
    RARHeaderData header;
    ASSERT_EQ(RARReadHeader(h.get(), header), ERAR_SUCCESS);
    EXPECT_EQ(header.UnpSize, 4096);
    // Test mode needs no target and reports the same ERAR_BAD_DATA, although the header still
    // declares 4096 bytes.
    EXPECT_EQ(RARProcessFile(h.get(), RAR_TEST, QString(), QString()), ERAR_BAD_DATA);
}

TEST(RarAdapter, CallbackCanStopExtraction) {
    QTemporaryDir tmp;
    RAROpenArchiveData open;
    open.ArcName = kRarDir + "rar5_stored.rar";
    open.OpenMode = RAR_OM_EXTRACT;
    RarHandle h = RAROpenArchive(open);
    ASSERT_TRUE(h);
    // Returning 0 from the data callback asks for extraction to stop.
    RARSetProcessDataProc(h.get(), [](const char*, qint64) { return 0; });
    RARHeaderData header;
    ASSERT_EQ(RARReadHeader(h.get(), header), ERAR_SUCCESS);
    // A stop from the callback comes back as ERAR_UNKNOWN and leaves no file behind.
    EXPECT_EQ(RARProcessFile(h.get(), RAR_EXTRACT, QString(), tmp.filePath("x")), ERAR_UNKNOWN);
    EXPECT_FALSE(QFile::exists(tmp.filePath("x")));
    // rar5_stored.rar has a single member, so the next header read after the stopped member is the
    // end of the archive.
    EXPECT_EQ(RARReadHeader(h.get(), header), ERAR_END_ARCHIVE);
}

} // namespace
} // namespace zev
