// Finding files: masks, text inside files, members of archives, cancelling, and the results
// as a side whose rows name the files found.

#include "panels/file_search.h"

#include "archives/archive_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace zev {
namespace {

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path() + "/";
        Write("a.txt", "alpha beta");
        Write("B.TXT", "nothing here");
        Write("sub/c.txt", QByteArray(300 * 1024, 'x') + "needle at the end of a long file");
        Write("sub/d.doc", "needle");
        Write("sub/deeper/e.txt", "");
        Write("sub/deeper/notes.md", "needle");
        ASSERT_TRUE(QFile::copy(ZEV_SOURCE_DIR "/tests/fixtures/zip/folders.zip", root_ + "sub/pack.zip"));
        // A link to a folder above must not send the search round in circles.
        ASSERT_EQ(::symlink(QFile::encodeName(root_).constData(),
                            QFile::encodeName(root_ + "sub/loop").constData()),
                  0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(root_ + "sub/pipe.txt").constData(), 0644), 0);
    }

    void Write(const QString& relative, const QByteArray& bytes) {
        const QString path = root_ + relative;
        QDir().mkpath(path.left(path.lastIndexOf('/')));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The hits as paths below the root, sorted.
    QStringList Found(const SearchResult& r) const {
        QStringList out;
        for (const SearchHit& h : r.Hits)
            out << h.Path.mid(root_.size());
        out.sort();
        return out;
    }

    SearchResult Find(const QString& masks, const QString& text = {}, bool archives = false) const {
        SearchRequest request;
        request.StartFolder = root_;
        request.Masks = SplitSearchMasks(masks);
        request.Text = text;
        request.IntoArchives = archives;
        return FindFiles(request);
    }

    QTemporaryDir tmp_;
    QString root_;
};

TEST_F(FileSearchTest, MasksTextAndArchives) {
    struct Case {
        const char* masks;
        const char* text;
        bool archives;
        QStringList want;
    } cases[] = {
        // ASCII letters match without regard to case; several masks with ";".
        {"*.txt", "", false, {"B.TXT", "a.txt", "sub/c.txt", "sub/deeper/e.txt", "sub/pipe.txt"}},
        {"*.doc; *.md", "", false, {"sub/d.doc", "sub/deeper/notes.md"}},
        {"deep*", "", false, {"sub/deeper"}},
        // Text: only regular files holding it, also past the first read of a large file; the
        // FIFO is never opened.
        {"*", "needle", false, {"sub/c.txt", "sub/d.doc", "sub/deeper/notes.md"}},
        {"*.txt", "needle", false, {"sub/c.txt"}},
        {"*", "no such text", false, {}},
        // Inside archives, by member name.
        {"*.txt",
         "",
         true,
         {"B.TXT", "a.txt", "sub/c.txt", "sub/deeper/e.txt", "sub/pack.zip/docs/readme.txt",
          "sub/pack.zip/Привет мир.txt", "sub/pipe.txt"}},
        {"note*", "", true, {"sub/deeper/notes.md", "sub/pack.zip/docs/deep/inner/note.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.masks) + " / " + c.text);
        const SearchResult r = Find(QString::fromUtf8(c.masks), QString::fromUtf8(c.text), c.archives);
        EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_FALSE(r.Cancelled);
        EXPECT_EQ(Found(r).join('|').toStdString(), c.want.join('|').toStdString());
    }
    // The link was seen but not entered: the folders read are the real ones.
    EXPECT_EQ(Find("*").Folders, 3);
}

// A text inside archives: members are read through the archive service, a text that straddles
// two blocks of the reader is found, members past the size limit are passed over without an
// error, and without the service only names are searched.
TEST_F(FileSearchTest, TextInsideArchiveMembers) {
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(stage.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put("small.txt", "a needle");
    put("big.txt", QByteArray(2000, 'y') + "needle");
    // The ZIP reader hands over 64 KB at a time: the text spans the first two blocks.
    put("straddle.txt", QByteArray(65536 - 3, 'x') + "needle");
    put("none.txt", QByteArray(70000, 'n'));
    put("needle.md", "the name matches no mask");
    for (const char* archive : {"sub/t.zip", "sub/deeper/t.tar.gz"}) {
        QProcess bsdtar;
        bsdtar.setWorkingDirectory(stage.path());
        bsdtar.start("bsdtar", {"-a", "-cf", root_ + archive, "small.txt", "big.txt", "straddle.txt",
                                "none.txt", "needle.md"});
        ASSERT_TRUE(bsdtar.waitForFinished(10000));
        ASSERT_EQ(bsdtar.exitCode(), 0) << bsdtar.readAllStandardError().toStdString();
    }
    ArchiveServiceSettings settings;
    settings.TempFolder = stage.path() + "/temp/";
    ArchiveService service(settings);
    const struct {
        qint64 limit;
        bool service;
        QStringList want;
    } cases[] = {
        {kSearchMemberLimit,
         true,
         {"sub/deeper/t.tar.gz/big.txt", "sub/deeper/t.tar.gz/small.txt", "sub/deeper/t.tar.gz/straddle.txt",
          "sub/t.zip/big.txt", "sub/t.zip/small.txt", "sub/t.zip/straddle.txt"}},
        {1000, true, {"sub/deeper/t.tar.gz/small.txt", "sub/t.zip/small.txt"}},
        {kSearchMemberLimit, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        SearchRequest request;
        request.StartFolder = root_;
        request.Masks = {"*.txt"};
        request.Text = "needle";
        request.IntoArchives = true;
        request.Archives = c.service ? &service : nullptr;
        request.MemberLimit = c.limit;
        const SearchResult r = FindFiles(request);
        EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        QStringList members;
        for (const QString& path : Found(r))
            if (path.contains(".zip/") || path.contains(".tar.gz/"))
                members << path;
        EXPECT_EQ(members.join('|').toStdString(), c.want.join('|').toStdString());
        // The files on disk are searched as before.
        EXPECT_TRUE(Found(r).contains("sub/c.txt"));
    }
}

TEST_F(FileSearchTest, HitsCarryWhatTheRowsNeed) {
    const SearchResult r = Find("c.txt");
    ASSERT_EQ(r.Hits.size(), 1u);
    EXPECT_EQ(r.Hits[0].Item.Name, "c.txt");
    EXPECT_EQ(r.Hits[0].Item.Size, 300 * 1024 + 32);
    EXPECT_NE(r.Hits[0].Item.ModifiedNs, 0);
    EXPECT_EQ(r.Hits[0].Native, QFile::encodeName(root_ + "sub/c.txt"));

    // As a side: Path "/" and names below it, so that the row's path is the file's.
    const LoadedPanel side =
        MakeResultsContent(Find("*.txt; *.doc"), SortOrder{SortField::Name, false}, "folder");
    EXPECT_TRUE(side.SearchResults);
    EXPECT_EQ(side.Path, "/");
    ASSERT_EQ(side.Content.Rows.size(), 6u);
    FilePanel panel;
    panel.Path = side.Path;
    for (int i = 0; i < side.Content.Names.size(); ++i)
        panel.Names.AppendUnsorted(side.Content.Names.SortKey(i), side.Content.Names.Item(i));
    for (int row = 1; row <= 6; ++row)
        EXPECT_TRUE(QFileInfo::exists(RowPath(panel, row))) << RowPath(panel, row).toStdString();
}

TEST(CursorAfterDrop, StaysWithItsRowOrTakesTheNearestLeft) {
    const auto rows = [](const QString& names) {
        std::vector<Finfo> out;
        for (const QString& n : names.split(' ', Qt::SkipEmptyParts)) {
            Finfo f;
            f.Name = "home/" + n;
            out.push_back(f);
        }
        return out;
    };
    const struct {
        const char* after;
        int cursor; // on "a b c d e"
        int want;
    } cases[] = {
        {"a b d e", 2, 2},                      // a row after the cursor went: it stays on b
        {"b c d e", 4, 3},                      // a row before it went: still on d, one row up
        {"a b d e", 3, 3},                      // its own row went: the next one, d
        {"a e", 2, 2},                          // b, c, d went: the next survivor, e
        {"a b c", 5, 3},                        // the last rows went: the nearest before, c
        {"", 3, 1},        {"a b c d e", 9, 1}, // a cursor out of range starts at the top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.after) + " / " + std::to_string(c.cursor));
        EXPECT_EQ(CursorAfterDrop(rows("a b c d e"), c.cursor, rows(c.after)), c.want);
    }
}

TEST_F(FileSearchTest, BadMaskAndMissingFolderSayWhy) {
    EXPECT_FALSE(Find("[z-a").Error.isEmpty());
    SearchRequest request;
    request.StartFolder = root_ + "missing/";
    EXPECT_FALSE(FindFiles(request).Error.isEmpty());
}

TEST_F(FileSearchTest, CancelStopsEarlyAndKeepsWhatWasFound) {
    for (int i = 0; i < 50; ++i)
        Write(QString("many/f%1/x.txt").arg(i), "");
    std::atomic<int> asked{0};
    SearchRequest request;
    request.StartFolder = root_;
    request.Masks = {"*.txt"};
    // Cancelled after a few questions: the search must stop long before reading 50 folders.
    request.Cancelled = [&] { return ++asked > 5; };
    const SearchResult r = FindFiles(request);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_LT(r.Folders, 10);
    EXPECT_LT(asked.load(), 20);
}

} // namespace
} // namespace zev
