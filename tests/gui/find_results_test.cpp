// A side of search results as the user meets it: the members of archives among the results are
// viewed, copied and deleted through their archives, and the cursor stays with its file when
// rows drop off after a file operation.

#include "app/window/fileop_controller.h"
#include "app/window/find_controller.h"
#include "app/window/viewing_controller.h"
#include "scene_fixture.h"
#include "viewing/lister_window.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace zev::test {
namespace {

class FindResultsTest : public SceneWindowTest {
protected:
    void WriteFile(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Row (1-based) of side s whose full path is path; 0 when none.
    int RowOfPath(int s, const QString& path) {
        for (int row = 1; row <= int(side(s).Rows.size()); ++row)
            if (RowPath(side(s), row) == path)
                return row;
        return 0;
    }
    QString CursorPath(int s) { return RowPath(side(s), side(s).Cursor); }
    void Search(int s, const QString& folder, const QStringList& masks, bool intoArchives = false) {
        auto* find = window_->findChild<FindController*>();
        ASSERT_NE(find, nullptr);
        SearchRequest request;
        request.StartFolder = folder;
        request.Masks = masks;
        request.IntoArchives = intoArchives;
        find->Start(s, request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return side(s).SearchResults && !find->Running(); }, 20000));
        WaitIdle();
    }
    // Deletes files for good through the worker, its question answered "Yes".
    void DeleteForGood(const std::function<void()>& command) {
        QTimer yes;
        QObject::connect(&yes, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                box && box->isVisible())
                box->done(1);
        });
        yes.start(20);
        command();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->fileOps()->Busy(); }, 20000));
        yes.stop();
    }
    static QByteArray Run(const QString& program, const QStringList& args, const QString& folder = {}) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(program, args);
        p.waitForFinished(10000);
        return p.readAllStandardOutput();
    }
};

TEST_F(FindResultsTest, MembersOfArchivesViewedCopiedAndDeleted) {
    if (QStandardPaths::findExecutable("zip").isEmpty())
        GTEST_SKIP() << "no zip tool";
    MakeFolder("l/sub");
    MakeFolder("l/in/d");
    MakeFolder("r");
    WriteFile(Root() + "l/sub/plain.txt", "disk\n");
    WriteFile(Root() + "l/in/note.txt", "inside\n");
    WriteFile(Root() + "l/in/d/deep.txt", "deep\n");
    Run("zip", {"-qr", Root() + "l/pack.zip", "note.txt", "d"}, Root() + "l/in");
    QDir(Root() + "l/in").removeRecursively();
    Start(Root() + "l/", Root() + "r/");
    Search(1, Root() + "l/", {"*.txt"}, true);
    ASSERT_EQ(side(1).Rows.size(), 3u);

    // F3 on a member: unpacked through the archive, its text in the Lister.
    scene().ActiveSide = 1;
    side(1).Cursor = RowOfPath(1, Root() + "l/pack.zip/note.txt");
    ASSERT_GT(side(1).Cursor, 0);
    EXPECT_EQ(window_->viewing()->ViewCommand(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->viewing()->lastLister() != nullptr; }, 10000));
    QPointer<ListerWindow> lister = window_->viewing()->lastLister();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lister->TextLoading(); }, 10000));
    EXPECT_TRUE(lister->file().InArchive);
    EXPECT_EQ(lister->memo()->toPlainText(), "inside\n");
    lister->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lister.isNull(); }, 5000));

    // F5 on a member: copied out under its own name.
    window_->fileOps()->CopyCommand();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->fileOps()->Busy(); }, 20000));
    QFile copy(Root() + "r/note.txt");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "inside\n");

    // F8 on a member in a folder of the archive: it leaves the archive, the rest stays.
    side(1).Cursor = RowOfPath(1, Root() + "l/pack.zip/d/deep.txt");
    ASSERT_GT(side(1).Cursor, 0);
    DeleteForGood([&] { window_->fileOps()->DeleteCommand(true); });
    const QByteArray members = Run("unzip", {"-Z1", Root() + "l/pack.zip"});
    EXPECT_FALSE(members.contains("d/deep.txt")) << members.constData();
    EXPECT_TRUE(members.contains("note.txt")) << members.constData();
    // Its row leaves the results, though nothing on disk by its path was there to vanish.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return side(1).Rows.size() == 2u && !window_->panelController()->Loading(); }, 20000));
    EXPECT_EQ(RowOfPath(1, Root() + "l/pack.zip/d/deep.txt"), 0);
}

// Rows that a file operation removed leave the side; the cursor stays on its file, or on the
// nearest one left, instead of jumping to the first row.
TEST_F(FindResultsTest, CursorKeepsItsFileWhenRowsDropOff) {
    MakeFolder("l", {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    MakeFolder("r");
    Start(Root() + "r/", Root() + "r/");
    Search(1, Root() + "l/", {"*.txt"});
    ASSERT_EQ(side(1).Rows.size(), 5u);
    scene().ActiveSide = 1;
    const struct {
        const char* cursor;
        const char* deleted;
        const char* after;
    } cases[] = {
        {"d.txt", "a.txt", "d.txt"}, // a row above went: the cursor stays on its file
        {"d.txt", "d.txt", "e.txt"}, // its own row went: the next one
        {"e.txt", "e.txt", "c.txt"}, // the last row went: the one before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        side(1).Cursor = RowOfPath(1, Root() + "l/" + c.cursor);
        ASSERT_GT(side(1).Cursor, 0);
        const size_t rows = side(1).Rows.size();
        DeleteForGood(
            [&] { window_->fileOps()->StartDelete({QFile::encodeName(Root() + "l/" + c.deleted)}, true); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return side(1).Rows.size() == rows - 1 && !window_->panelController()->Loading(); },
            20000));
        WaitIdle();
        EXPECT_EQ(CursorPath(1), Root() + "l/" + c.after);
    }
}

} // namespace
} // namespace zev::test
