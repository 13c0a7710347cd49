/*
 * Tests two parts of archive path handling. The first test checks how SplitArchivePath splits a
 * path into its archive mode, archive file and inner folder, given a predicate for which paths are
 * real folders. The second test checks that ArchiveDirectoryEntries lists only the direct children
 * of one folder of a listing.
 */
#include "archives/archive_listing.h"
#include "archives/archive_path.h"

#include <gtest/gtest.h>

#include <QSet>

namespace zev {
namespace {

TEST(ArchivePath, FirstArchiveComponentThatIsNoDirectoryWins) {
    // Folders on disk that merely look like archives.
    const QSet<QString> directories = {"/home/u/backup.zip", "/home/u/Old.RAR"};
    // Only the two paths in directories answer true. So backup.zip is passed over and the b.rar
    // inside it becomes the archive, while Old.RAR yields no archive at all.
    const auto isDirectory = [&](const QString& p) { return directories.contains(p); };
    struct Case {
        QString path;
        int mode;
        QString file;
        QString inner;
    };
    // Extensions match in any letter case, as A.RaR shows, but only at the end of a component, so
    // my.zipped and my.zip.d stay plain. A trailing "*.*" mask is dropped, so inner stays "sub".
    const Case cases[] = {
        {"/home/u/a.zip/sub/", ArchiveModeZip, "/home/u/a.zip", "sub"},
        {"/home/u/a.zip/sub/*.*", ArchiveModeZip, "/home/u/a.zip", "sub"},
        {"/home/u/a.zip/", ArchiveModeZip, "/home/u/a.zip", ""},
        {"/home/u/a.zip", ArchiveModeZip, "/home/u/a.zip", ""},
        {"/home/u/A.RaR/x/y/", ArchiveModeRar, "/home/u/A.RaR", "x/y"},
        {"/home/u/my.zipped/", ArchiveModeNone, "", ""},
        {"/home/u/my.zip.d/a/", ArchiveModeNone, "", ""},
        {"/home/u/backup.zip/b.rar/c/", ArchiveModeRar, "/home/u/backup.zip/b.rar", "c"},
        {"/home/u/Old.RAR/", ArchiveModeNone, "", ""},
        // An archive inside an archive: the outer one is the archive of this path.
        {"/x/a.zip/in/b.rar/c/", ArchiveModeZip, "/x/a.zip", "in/b.rar/c"},
        {"/plain/dir/", ArchiveModeNone, "", ""},
    };
    for (const Case& c : cases) {
        // Tags any failure with its path, so the failing case can be told apart from the others.
        SCOPED_TRACE(c.path.toStdString());
        const ArchivePath split = SplitArchivePath(c.path, isDirectory);
        EXPECT_EQ(split.Mode, c.mode);
        EXPECT_EQ(split.ArchiveFile, c.file);
        EXPECT_EQ(split.Inner, c.inner);
    }
}

// Folders get "/" and files get ":size". Sorting makes the comparison independent of listing
// order.
QStringList Describe(const std::vector<ArchiveDirectoryEntry>& items) {
    QStringList out;
    for (const auto& item : items)
        out << (item.IsDirectory ? item.Name + "/" : item.Name + ":" + QString::number(item.Size));
    out.sort();
    return out;
}

TEST(ArchivePath, FolderFilteringKeepsSubApartFromSubwayAndMakesMissingDirectories) {
    // The first row names the archive itself; the rows after it are members.
    ArchiveListing listing = {
        {"/tmp/a.zip", 0, 0},
        {"sub/a.txt", 1, kZipFileFlags}, // no entry for "sub" itself
        {"sub/b.txt", 2, kZipFileFlags},
        {"sub/deeper/c.txt", 3, kZipFileFlags},
        {"subway", 0, kArchiveDirectoryFlags},
        {"subway/x.txt", 4, kZipFileFlags},
        {"top.txt", 5, kZipFileFlags},
        {"empty", 0, kArchiveDirectoryFlags},
    };
    EXPECT_EQ(Describe(ArchiveDirectoryEntries(listing, "")),
              QStringList({"empty/", "sub/", "subway/", "top.txt:5"}));
    // "deeper/" appears though only sub/deeper/c.txt exists, while subway's members stay out
    // because a match needs the "/" after "sub".
    EXPECT_EQ(Describe(ArchiveDirectoryEntries(listing, "sub")),
              QStringList({"a.txt:1", "b.txt:2", "deeper/"}));
    EXPECT_EQ(Describe(ArchiveDirectoryEntries(listing, "sub/deeper")), QStringList({"c.txt:3"}));
    EXPECT_EQ(Describe(ArchiveDirectoryEntries(listing, "subway")), QStringList({"x.txt:4"}));
    // An empty folder and an unknown one both give an empty list, with no error.
    EXPECT_TRUE(ArchiveDirectoryEntries(listing, "empty").empty());
    EXPECT_TRUE(ArchiveDirectoryEntries(listing, "missing").empty());
}

} // namespace
} // namespace zev
