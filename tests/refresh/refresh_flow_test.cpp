// The watch tick end to end on real folders and archives: change on disk -> DirWatch ->
// (archive check) -> enumeration -> merge into a loaded side.

#include "archives/archive_path.h"
#include "panels/panel_loader.h"
#include "panels/refresh.h"
#include "platform/dir_watch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

namespace zev {
namespace {

// Polls every 2 ms until the condition holds, or returns false once the limit (5 seconds by
// default) has passed; it processes no Qt events, so it only suits conditions that change by
// themselves, such as DirWatch.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Adds members to a ZIP (created when missing); libzip writes a new file and renames it into
// place, as packers do.
bool AddToZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &error);
    if (!z)
        return false;
    for (const auto& [name, data] : entries) {
        // The last argument 0 means libzip does not free the buffer, so each data array must stay
        // alive until zip_close; the entries vector outlives the call.
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    // zip_close writes all additions at once; its result is the function's result, since earlier
    // steps only queue changes.
    return zip_close(z) == 0;
}

qint64 ModifiedNs(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Seconds and nanoseconds are combined into a single nanosecond count, the unit ArchiveTime
    // and ArchiveChange::ModifiedNs are compared in; a stat failure gives -1.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QStringList RowNames(const FilePanel& side) {
    QStringList names;
    for (const Finfo& row : side.Rows)
        names << row.Name;
    return names;
}

// A side loaded the way the window loads it, each row "drawn" with GL names of its own.
FilePanel LoadSide(const QString& location) {
    LoadRequest request;
    request.Location = location;
    request.ArchiveFolderTypeName = "Folder";
    LoadedPanel loaded = LoadPanelContent(request);
    EXPECT_EQ(loaded.Status, LoadStatus::Loaded) << loaded.Message.toStdString();
    FilePanel side;
    // ExchangeContent moves the loaded content into the side with 10 lines of width 2; the fake GL
    // names and Placed flags are then added so kept rows can be checked after a refresh.
    ExchangeContent(side, loaded, 10, 2, false);
    for (size_t i = 0; i < side.Rows.size(); ++i) {
        side.Rows[i].IconTexture = unsigned(100 + i);
        side.Rows[i].Placed = 1;
    }
    return side;
}

// The full refresh path: request from the side, enumeration, then ApplyRefresh with a release
// callback that logs names only when a list is given and a make callback that marks new rows with
// texture 7.
MergeResult Refresh(FilePanel& side, QStringList* released = nullptr) {
    RefreshContent content = EnumerateForRefresh(MakeRefreshRequest(side, "Folder"));
    const RowGlCallback release = [released](Finfo& row) {
        if (released)
            *released << row.Name;
        row.IconTexture = 0;
    };
    return ApplyRefresh(side, std::move(content), 10, 2, false, release,
                        [](Finfo& row) { row.IconTexture = 7; });
}

class RefreshFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key locale is fixed so name order does not depend on the machine, and reset in
        // TearDown.
        SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + "/";
    }
    void TearDown() override { SetKeyLocale(QLocale()); }
    bool Write(const QString& name, const QByteArray& data = "x") {
        QFile f(root + name);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(RefreshFlowTest, FolderChangesReachTheSideAndAVanishedFolderLeavesItAsItWas) {
    ASSERT_TRUE(QDir(root).mkdir("shown"));
    const QString shown = root + "shown/";
    ASSERT_TRUE(Write("shown/a.txt"));
    ASSERT_TRUE(Write("shown/b.txt"));
    ASSERT_TRUE(QDir(shown).mkdir("dir"));
    FilePanel side = LoadSide(shown + "*.*");
    ASSERT_EQ(RowNames(side), QStringList({"dir", "a.txt", "b.txt"}));
    // Rows are dir, a.txt, b.txt, so index 2 is b.txt; after a.txt is removed it moves to index 1
    // and has to keep this texture.
    const unsigned bTexture = side.Rows[2].IconTexture;

    DirWatch watch;
    ASSERT_TRUE(watch.Open(shown));
    ASSERT_TRUE(Write("shown/c.txt", "new"));
    ASSERT_TRUE(QFile::remove(shown + "a.txt"));
    // The watch is opened before the changes, so both the new file and the removal happen after it
    // starts.
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));

    QStringList released;
    MergeResult result = Refresh(side, &released);
    ASSERT_TRUE(result.Applied);
    EXPECT_EQ(RowNames(side), QStringList({"dir", "b.txt", "c.txt"}));
    EXPECT_EQ(released, QStringList{"a.txt"});
    EXPECT_EQ(side.Rows[1].IconTexture, bTexture);
    EXPECT_EQ(side.Rows[2].Placed, 0);
    // Size 3 is the length of "new" written into c.txt, which shows the new row carries the fresh
    // item data.
    EXPECT_EQ(side.Names.Item(2).Size, 3);
    EXPECT_EQ(side.Path, shown);

    // The folder goes: the watch says so, the enumeration fails and the side stays.
    ASSERT_TRUE(QDir(shown).removeRecursively());
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
    EXPECT_TRUE(watch.DirectoryGone());
    // The enumeration fails rather than returning an empty listing, so ApplyRefresh does not erase
    // what the side shows.
    RefreshContent gone = EnumerateForRefresh(MakeRefreshRequest(side));
    EXPECT_EQ(gone.Status, RefreshStatus::Unreadable);
    result = ApplyRefresh(side, std::move(gone), 10, 2, false, nullptr, nullptr);
    EXPECT_FALSE(result.Applied);
    EXPECT_EQ(RowNames(side), QStringList({"dir", "b.txt", "c.txt"}));
}

TEST_F(RefreshFlowTest, ContentForAnotherPlaceIsNotMerged) {
    ASSERT_TRUE(QDir(root).mkpath("one"));
    ASSERT_TRUE(QDir(root).mkpath("two"));
    ASSERT_TRUE(Write("one/a.txt"));
    ASSERT_TRUE(Write("two/b.txt"));
    FilePanel side = LoadSide(root + "one/*.*");
    // This content is for one/; the side is then reloaded with two/, so when it is applied the
    // content's place does not match the side's path.
    RefreshContent stale = EnumerateForRefresh(MakeRefreshRequest(side));
    side = LoadSide(root + "two/*.*"); // the user went elsewhere while the worker ran
    EXPECT_FALSE(ApplyRefresh(side, std::move(stale), 10, 2, false, nullptr, nullptr).Applied);
    EXPECT_EQ(RowNames(side), QStringList{"b.txt"});

    // A default FilePanel has no path, so there is nothing to enumerate.
    FilePanel drives;
    EXPECT_EQ(EnumerateForRefresh(MakeRefreshRequest(drives)).Status, RefreshStatus::NotApplicable);
}

TEST_F(RefreshFlowTest, ArchiveIsListedAgainOnlyWhenTheArchiveFileChanged) {
    const QString zipPath = root + "a.zip";
    ASSERT_TRUE(AddToZip(zipPath, {{"a.txt", "1"}, {"sub/x.txt", "2"}}));
    FilePanel top = LoadSide(zipPath + "/*.*");
    FilePanel inner = LoadSide(zipPath + "/sub/*.*");
    ASSERT_EQ(RowNames(top), QStringList({"sub", "a.txt"}));
    ASSERT_EQ(RowNames(inner), QStringList{"x.txt"});
    ASSERT_EQ(top.ArchiveMode, ArchiveModeZip);
    // The time at which the archive was listed; CheckArchiveChange compares the archive file's
    // current modification time against it.
    const qint64 listedTime = top.ArchiveTime;
    const unsigned aTexture = top.Rows[1].IconTexture;

    // Both sides watch the folder that holds the archive.
    DirWatch watch;
    ASSERT_TRUE(watch.Open(root));

    // Another file beside the archive: the folder watch fires, the archive check says no.
    ASSERT_TRUE(Write("notes.txt"));
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
    // Only notes.txt changed, so the watch reports no change to a.zip and the archive is not
    // listed again.
    EXPECT_FALSE(watch.ChangedEntry("a.zip"));
    EXPECT_FALSE(CheckArchiveChange(top).Changed);
    EXPECT_EQ(CheckArchiveChange(top).ArchiveFile, zipPath);

    // Another program adds members.
    ASSERT_TRUE(AddToZip(zipPath, {{"b.txt", "3"}, {"sub/y.txt", "4"}}));
    // If the rewrite left the same modification time, it is moved to the next whole second with
    // the access time left alone (UTIME_OMIT), so the change can be seen.
    if (ModifiedNs(zipPath) == listedTime) { // a file system with coarse times
        const timespec times[2] = {{0, UTIME_OMIT}, {listedTime / 1000000000 + 1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(zipPath).constData(), times, 0), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
    EXPECT_TRUE(watch.ChangedEntry("a.zip"));
    const ArchiveChange change = CheckArchiveChange(top);
    ASSERT_TRUE(change.Changed);
    EXPECT_EQ(change.ModifiedNs, ModifiedNs(zipPath));

    ASSERT_TRUE(Refresh(top).Applied);
    EXPECT_EQ(RowNames(top), QStringList({"sub", "a.txt", "b.txt"}));
    // a.txt is kept across the relisting, so it keeps its texture; b.txt at index 2 is new and not
    // yet drawn.
    EXPECT_EQ(top.Rows[1].IconTexture, aTexture);
    EXPECT_EQ(top.Rows[2].Placed, 0);
    EXPECT_EQ(top.Rows[0].TypeName, "Folder");
    // Applying the refresh records the archive's new time, so the next check reports no change
    // until the file changes again.
    EXPECT_EQ(top.ArchiveTime, change.ModifiedNs);
    EXPECT_FALSE(CheckArchiveChange(top).Changed);
    ASSERT_TRUE(top.Archive);
    EXPECT_EQ(top.Archive->Listing.size(), 5); // the archive itself and four members

    // The inner side was listed at the old time and was not refreshed, so it still sees the
    // change.
    ASSERT_TRUE(CheckArchiveChange(inner).Changed);
    ASSERT_TRUE(Refresh(inner).Applied);
    EXPECT_EQ(RowNames(inner), QStringList({"x.txt", "y.txt"}));

    // The archive removed: nothing to list, the side keeps what it shows.
    ASSERT_TRUE(QFile::remove(zipPath));
    // A missing archive file is not reported as a change; the enumeration reports it as unreadable
    // and the side keeps its rows.
    EXPECT_FALSE(CheckArchiveChange(top).Changed);
    RefreshContent gone = EnumerateForRefresh(MakeRefreshRequest(top));
    EXPECT_EQ(gone.Status, RefreshStatus::Unreadable);
    EXPECT_FALSE(ApplyRefresh(top, std::move(gone), 10, 2, false, nullptr, nullptr).Applied);
    EXPECT_EQ(RowNames(top), QStringList({"sub", "a.txt", "b.txt"}));
}

// Which archive file and which folder inside it a refresh lists.
TEST(RefreshRequestTest, ArchiveFileAndInnerFolderComeFromTheListingAndThePath) {
    struct Case {
        const char* label;
        QString path;
        QString listedFile;  // entry 0 of the side's listing
        QString virtualPath; // what the temporary-copy table says of listedFile ("" none)
        QString archiveFile; // expected
        QString inner;       // expected
    };
    const QList<Case> cases = {
        {"archive root", "/d/a.zip/", "/d/a.zip", "", "/d/a.zip", ""},
        {"folder two levels down", "/d/a.zip/sub/deep/", "/d/a.zip", "", "/d/a.zip", "sub/deep"},
        {"a name that repeats the archive's", "/d/a.zip/a.zip/", "/d/a.zip", "", "/d/a.zip", "a.zip"},
        {"inner archive through its temporary copy", "/d/a.zip/in/b.zip/c/", "/tmp/ZEV/temp/1b.zip",
         "/d/a.zip/in/b.zip", "/tmp/ZEV/temp/1b.zip", "c"},
        {"a path that is not under the archive", "/other/place/", "/d/a.zip", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FilePanel side;
        side.Path = c.path;
        side.ArchiveMode = ArchiveModeZip;
        auto entry = std::make_shared<ArchiveListingCache::Entry>();
        entry->Listing.append(Arhi_info{c.listedFile, 0, 0});
        side.Archive = entry;
        // Only the listed file has a virtual path, and only in the temporary-copy case; every
        // other lookup returns an empty string.
        const VirtualPathLookup lookup = [&c](const QString& file) {
            return file == c.listedFile ? c.virtualPath : QString();
        };
        // With the virtual path the request takes the temporary copy as the archive file and the
        // rest of the side's path as Inner; a path outside the archive gives an empty file and
        // Inner.
        const RefreshRequest request = MakeRefreshRequest(side, QString(), lookup);
        EXPECT_EQ(request.ArchiveMode, ArchiveModeZip);
        EXPECT_EQ(request.ArchiveFile, c.archiveFile);
        EXPECT_EQ(request.Inner, c.inner);
    }
}

} // namespace
} // namespace zev
