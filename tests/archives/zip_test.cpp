/*
 * Checks ZIP listing, ZIP name decoding and the shared listing cache. MakeZip writes small
 * archives with libzip into temporary directories; the tests then list them through
 * ListArchiveFile, ListZipArchive or ArchiveListingCache::Instance() and compare names, sizes,
 * flags and status. Damaged bytes, a ZIP named .rar and a missing file must all give
 * ListStatus::Failed, while the listing passed in keeps its contents. One test reads
 * /proc/self/environ to check that listing leaves TZ as the process started with it.
 */
#include "archives/archive_listing.h"
#include "archives/archive_path.h"
#include "archives/zip_directory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace zev {
namespace {

// Writes a ZIP with libzip: names ending in "/" become directory entries, others files of the
// given text.
bool MakeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    int error = 0;
    // ZIP_TRUNCATE makes a rewrite of an existing path start empty, which the cache test relies on
    // when it rewrites c.zip.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& [name, data] : entries) {
        const QByteArray utf8 = name.toUtf8();
        if (name.endsWith('/')) {
            // The UTF-8 flag marks the stored name as UTF-8, so listing does not fall back to
            // CP437.
            if (zip_dir_add(z, utf8.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                // Discarding drops the half-built archive without writing it.
                zip_discard(z);
                return false;
            }
            continue;
        }
        // With the last argument 0 libzip does not free the buffer; it points into entries rather
        // than holding its own copy.
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        if (!src || zip_file_add(z, utf8.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            // The source is freed here because a failed add does not take it over.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0; // the buffers are read here, while entries is alive
}

TEST(ZipListing, ListsDirectoriesAndFilesWithFlagsAndSizes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath("a.zip");
    ASSERT_TRUE(MakeZip(path, {{"sub/", {}},
                               {"sub/x.txt", "hello"},
                               {"a.txt", "1234567890"},
                               {"deep/y.bin", QByteArray(3000, 'y')},
                               {"Ünï cødé.txt", "u"}}));
    ArchiveListing listing;
    const ListResult result = ListArchiveFile(path, ArchiveModeZip, listing);
    ASSERT_EQ(result.Status, ListStatus::Complete) << result.Message.toStdString();
    // Six rows: the archive path plus five entries; libzip adds no "deep/" directory for
    // deep/y.bin, so only the explicit sub/ appears as a directory.
    ASSERT_EQ(listing.size(), 6);
    EXPECT_EQ(listing[0].Name, path);
    struct Expected {
        QString name;
        qint64 size;
        int flags;
    };
    // Directories are listed without their trailing "/" and sizes are the stored data lengths,
    // e.g. 3000 for deep/y.bin.
    const Expected expected[] = {{"sub", 0, kArchiveDirectoryFlags},
                                 {"sub/x.txt", 5, kZipFileFlags},
                                 {"a.txt", 10, kZipFileFlags},
                                 {"deep/y.bin", 3000, kZipFileFlags},
                                 {"Ünï cødé.txt", 1, kZipFileFlags}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(listing[i + 1].Name, expected[i].name);
        EXPECT_EQ(listing[i + 1].Size, expected[i].size);
        EXPECT_EQ(listing[i + 1].Flags, expected[i].flags);
    }
    // A ZIP is read as RAR only when its name says so; then it is no RAR archive.
    const QString disguised = tmp.filePath("disguised.rar");
    ASSERT_TRUE(QFile::copy(path, disguised));
    // ArchiveModeOfName picks RAR from the .rar suffix, so ZIP bytes are handed to the RAR reader
    // and fail.
    EXPECT_EQ(ListArchiveFile(disguised, ArchiveModeOfName(disguised), listing).Status, ListStatus::Failed);
}

TEST(ZipListing, NamesWithoutTheUtf8FlagAreUtf8WhenValidElseCp437) {
    const struct {
        QByteArray raw;
        bool flag;
        QString text;
    } cases[] = {
        {"plain.txt", false, "plain.txt"},
        {"\x81" "ber.txt", false, QString::fromUtf8("über.txt")},   // CP437
        {"\xc3\xbc.txt", false, QString::fromUtf8("ü.txt")},      // UTF-8 without the flag
        {"\xc3\xbc.txt", true, QString::fromUtf8("ü.txt")},
        {"box\xc4\xc4", false, QString::fromUtf8("box──")},       // not valid UTF-8: CP437
    };
    // Rule traced by the rows: with the flag the name is UTF-8; without it, bytes that are valid
    // UTF-8 stay UTF-8, and otherwise, as with "\x81ber.txt", they are read as CP437.
    for (const auto& c : cases)
        EXPECT_EQ(ZipNameText(c.raw, c.flag), c.text) << c.raw.toHex().toStdString();

    // The same through a real archive written without the flag.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath("legacy.zip");
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, "x", 1, 0);
    // ZIP_FL_ENC_RAW stores the bytes as given, without the UTF-8 flag.
    ASSERT_GE(zip_file_add(z, "\x81" "ber.txt", src, ZIP_FL_ENC_RAW), 0);
    ASSERT_EQ(zip_close(z), 0);
    ArchiveListing listing;
    ASSERT_EQ(ListZipArchive(path, listing).Status, ListStatus::Complete);
    ASSERT_EQ(listing.size(), 2);
    EXPECT_EQ(listing[1].Name, QString::fromUtf8("über.txt"));
}

TEST(ZipListing, ListingLeavesTheEnvironmentAlone) {
    // The environment the process started with: a TZ found now but not there was set by the
    // program, and every program it starts would inherit it.
    QFile environ("/proc/self/environ");
    // /proc/self/environ holds the environment as it was at process start, as NUL-separated
    // "NAME=value" entries, so a TZ set later does not show there.
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    bool startedWithTz = false;
    for (const QByteArray& entry : environ.readAll().split('\0'))
        startedWithTz = startedWithTz || entry.startsWith("TZ=");
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath("a.zip");
    ASSERT_TRUE(MakeZip(path, {{"a.txt", "a"}, {"sub/", {}}}));
    ArchiveListing listing;
    ASSERT_EQ(ListArchiveFile(path, ArchiveModeZip, listing).Status, ListStatus::Complete);
    // Whether TZ is set must match the start: listing must not leave it set for programs started
    // afterwards.
    EXPECT_EQ(std::getenv("TZ") != nullptr, startedWithTz);
}

TEST(ZipListing, BrokenArchivesFailWithoutCrashing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString good = tmp.filePath("good.zip");
    ASSERT_TRUE(MakeZip(good, {{"a.txt", QByteArray(10000, 'a')}, {"b.txt", "b"}}));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Each broken form is cut from a good archive or made from scratch; the 10000-byte a.txt makes
    // the good archive long enough to cut.
    const std::pair<const char*, QByteArray> broken[] = {
        {"half.zip", bytes.left(bytes.size() / 2)},   // no central directory
        {"tail.zip", bytes.right(bytes.size() - 40)}, // local headers gone
        {"empty.zip", QByteArray()},
        {"text.zip", QByteArray("PK but nothing else")},
    };
    for (const auto& [name, data] : broken) {
        SCOPED_TRACE(name);
        QFile out(tmp.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        // The preloaded row shows that a failed listing leaves the caller's listing as it was.
        ArchiveListing listing = {{"kept", 0, 0}};
        const ListResult result = ListZipArchive(out.fileName(), listing);
        EXPECT_EQ(result.Status, ListStatus::Failed);
        EXPECT_FALSE(result.Message.isEmpty());
        EXPECT_EQ(listing.size(), 1);
    }
}

TEST(ArchiveCache, ListsOnceAndAgainWhenTheFileChanges) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath("c.zip");
    ASSERT_TRUE(MakeZip(path, {{"one.txt", "1"}}));
    // The cache is a single process-wide object; Get returns a handle that tests both for truth
    // and for identity.
    ArchiveListingCache& cache = ArchiveListingCache::Instance();
    auto first = cache.Get(path, ArchiveModeZip);
    ASSERT_TRUE(first);
    // The identical handle on a second call means the file was not listed again.
    EXPECT_EQ(cache.Get(path, ArchiveModeZip), first);

    ASSERT_TRUE(MakeZip(path, {{"one.txt", "1"}, {"two.txt", "22"}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Same-second rewrites are common; move the time so the change is seen on any file system.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    auto second = cache.Get(path, ArchiveModeZip);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Three rows: the archive path plus the two files of the rewritten archive.
    EXPECT_EQ(second->Listing.size(), 3);

    ListResult failure;
    // A failed Get returns an empty handle and fills the optional ListResult with the failure.
    EXPECT_FALSE(cache.Get(tmp.filePath("missing.zip"), ArchiveModeZip, &failure));
    EXPECT_EQ(failure.Status, ListStatus::Failed);
}

} // namespace
} // namespace zev
