// The commands beyond the classic set, driven through the window: sort orders from the menu
// and kept in the settings, the counts in the status bar, type-ahead, the path edit, files
// through the clipboard both ways, the cursor on a new folder, the keys window and the search
// results as a side.

#include "app/window/clipboard_controller.h"
#include "app/window/fileop_controller.h"
#include "app/window/find_controller.h"
#include "app/window/go_to_path.h"
#include "app/window/keys_window.h"
#include "archives/archive_listing.h"
#include "platform/file_lists.h"
#include "scene_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStyleHints>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace zev::test {
namespace {

class FeaturesTest : public SceneWindowTest {
protected:
    QStringList RowNames(int s) {
        QStringList out;
        for (const Finfo& r : side(s).Rows)
            out << r.Name;
        return out;
    }
    void Trigger(const char* action) {
        QAction* a = window_->menuItem(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    void WriteFile(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    bool WaitFor(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }
    void WaitDone() {
        EXPECT_TRUE(WaitFor([&] { return !window_->fileOps()->Busy(); }));
    }
};

TEST_F(FeaturesTest, SortMenuOrdersTheActiveSideAndTheOrderIsKept) {
    MakeFolder("l", {"file10.txt", "file2.txt", "File1.txt", "b.doc"});
    MakeFolder("l/dir10");
    MakeFolder("l/Dir9");
    WriteFile(Root() + "l/b.doc", QByteArray(5000, 'x'));
    Start(Root() + "l/");
    scene().ActiveSide = 1;
    side(1).Cursor = 1 + int(RowNames(1).indexOf("file2.txt"));

    Trigger("SortByName");
    EXPECT_EQ(RowNames(1).join(' ').toStdString(), "Dir9 dir10 b.doc File1.txt file2.txt file10.txt");
    EXPECT_EQ(side(1).Rows[size_t(side(1).Cursor - 1)].Name, "file2.txt"); // the cursor kept its item
    Trigger("SortBySize");                                                 // largest last; folders first
    EXPECT_EQ(RowNames(1).takeLast(), "b.doc");
    Trigger("SortBySize"); // the same field again turns the direction round
    EXPECT_EQ(RowNames(1).join(' ').toStdString(), "dir10 Dir9 b.doc file10.txt file2.txt File1.txt");
    EXPECT_TRUE(window_->menuItem("SortDescending")->isChecked());
    EXPECT_EQ(side(2).Order, SortOrder{}); // the other side keeps its own

    // Saved at close, and a new window shows the side in that order from the start.
    window_->close();
    QFile ini(SettingsStore::DefaultPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("One=-size"));
}

TEST_F(FeaturesTest, CountsOfTheFrontSideAndOfTheSelection) {
    MakeFolder("l", {"a.txt", "b.txt"});
    MakeFolder("l/d");
    WriteFile(Root() + "l/a.txt", QByteArray(2048, 'a'));
    Start(Root() + "l/");
    scene().FrontSide = 1;
    QLabel* middle = window_->statusPanel(1);
    EXPECT_TRUE(WaitFor([&] { return middle->text() == "Folders: 1   Files: 2   2.0 KiB"; }, 5000))
        << middle->text().toStdString();
    scene().ActiveSide = 1;
    side(1).Cursor = 2; // a.txt (folder first)
    Key(Qt::Key_Insert);
    EXPECT_TRUE(WaitFor([&] { return middle->text() == "Selected: 1 of 3   2.0 KiB"; }, 5000))
        << middle->text().toStdString();
}

TEST_F(FeaturesTest, TypeAheadJumpsAndBackspaceErasesInsteadOfGoingUp) {
    MakeFolder("l", {"alpha.txt", "beta.txt", "bravo.txt", "Фото.jpg"});
    Start(Root() + "l/");
    scene().ActiveSide = 1;
    QTest::keyClicks(view(), "br");
    EXPECT_EQ(side(1).Rows[size_t(side(1).Cursor - 1)].Name, "bravo.txt");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(side(1).Rows[size_t(side(1).Cursor - 1)].Name, "beta.txt");
    EXPECT_EQ(side(1).Path, Root() + "l/"); // not up
    Key(Qt::Key_Escape);
    // A letter of another script (QTest knows only Latin keys): the event as a keyboard sends it.
    QKeyEvent letter(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("ф"));
    QCoreApplication::sendEvent(view(), &letter);
    EXPECT_EQ(side(1).Rows[size_t(side(1).Cursor - 1)].Name, QString::fromUtf8("Фото.jpg"));
    auto* typeAhead = window_->findChild<QLabel*>("TypeAheadLabel");
    ASSERT_NE(typeAhead, nullptr);
    EXPECT_TRUE(typeAhead->isVisible());
    // A pause starts over: the label goes, and Backspace is Backspace again.
    EXPECT_TRUE(WaitFor([&] { return !typeAhead->isVisible(); }, 3000));
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(WaitFor([&] { return side(1).Path == Root(); }));
}

TEST_F(FeaturesTest, PathEditGoesToFoldersFilesAndArchives) {
    MakeFolder("l/deep/er", {"target.txt"});
    MakeFolder("r");
    ASSERT_TRUE(QFile::copy(ZEV_SOURCE_DIR "/tests/fixtures/zip/folders.zip", Root() + "r/pack.zip"));
    Start(Root() + "l/", Root() + "r/");
    auto* goTo = window_->findChild<GoToPathController*>();
    ASSERT_NE(goTo, nullptr);
    qputenv("ZEV_TEST_ROOT", Root().toUtf8());
    EXPECT_TRUE(goTo->GoTo(1, "$ZEV_TEST_ROOT/l/deep/er/target.txt"));
    WaitIdle();
    EXPECT_EQ(side(1).Path, Root() + "l/deep/er/");
    EXPECT_EQ(side(1).Rows[size_t(side(1).Cursor - 1)].Name, "target.txt");
    EXPECT_TRUE(goTo->GoTo(2, "pack.zip/docs"));
    WaitIdle();
    EXPECT_EQ(side(2).Path, Root() + "r/pack.zip/docs/");
    EXPECT_FALSE(goTo->GoTo(1, "no/such/place"));
    EXPECT_TRUE(window_->statusPanel(2)->text().startsWith("Not found:"));
    EXPECT_EQ(side(1).Path, Root() + "l/deep/er/");
}

TEST_F(FeaturesTest, ClipboardCopyCutAndPasteBothWays) {
    MakeFolder("l", {"one.txt", "two.txt"});
    MakeFolder("r");
    WriteFile(Root() + "l/one.txt", "first");
    Start(Root() + "l/", Root() + "r/");
    auto* clipboard = window_->findChild<ClipboardController*>();
    ASSERT_NE(clipboard, nullptr);
    scene().ActiveSide = 1;
    side(1).Cursor = 1;

    // Copy: what other file managers read.
    Trigger("CopyFilesToClipboard");
    bool cut = true;
    EXPECT_EQ(LocalFilesOf(*QApplication::clipboard()->mimeData(), &cut),
              QList<QByteArray>{QFile::encodeName(Root() + "l/one.txt")});
    EXPECT_FALSE(cut);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files"),
              "copy\n" + FileUrlOf(QFile::encodeName(Root() + "l/one.txt")));
    // Paste on the other side copies.
    scene().ActiveSide = 2;
    Trigger("PasteFiles");
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(Root() + "r/one.txt") && !window_->fileOps()->Busy(); }));
    EXPECT_TRUE(QFile::exists(Root() + "l/one.txt"));

    // Cut, then paste: the file moves, and the spent offer leaves the clipboard.
    scene().ActiveSide = 1;
    side(1).Cursor = 2; // two.txt
    Trigger("CutFilesToClipboard");
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files").left(4), "cut\n");
    scene().ActiveSide = 2;
    Trigger("PasteFiles");
    EXPECT_TRUE(
        WaitFor([&] { return QFile::exists(Root() + "r/two.txt") && !QFile::exists(Root() + "l/two.txt"); }));
    EXPECT_TRUE(LocalFilesOf(*QApplication::clipboard()->mimeData()).isEmpty());

    // Files offered by another program (a uri-list alone, as browsers and editors give them).
    MakeFolder("elsewhere", {"from outside.txt"});
    auto* foreign = new QMimeData;
    foreign->setData("text/uri-list",
                     FileUrlOf(QFile::encodeName(Root() + "elsewhere/from outside.txt")) + "\r\n");
    QApplication::clipboard()->setMimeData(foreign);
    EXPECT_TRUE(WaitFor([&] { return !window_->fileOps()->Busy(); }));
    EXPECT_TRUE(clipboard->PasteInto(*QApplication::clipboard()->mimeData(), Root() + "l/"));
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(Root() + "l/from outside.txt"); }));

    // Into an archive: the file is added to it.
    EXPECT_TRUE(WaitFor([&] { return !window_->fileOps()->Busy(); }));
    ASSERT_TRUE(QFile::copy(ZEV_SOURCE_DIR "/tests/fixtures/zip/folders.zip", Root() + "r/pack.zip"));
    EXPECT_TRUE(clipboard->PasteInto(*QApplication::clipboard()->mimeData(), Root() + "r/pack.zip/docs/"));
    EXPECT_TRUE(WaitFor([&] {
        ArchiveListing listing;
        if (window_->fileOps()->Busy() || !ListZipArchive(Root() + "r/pack.zip", listing).Usable())
            return false;
        for (const Arhi_info& member : listing)
            if (member.Name == "docs/from outside.txt")
                return true;
        return false;
    }));
}

TEST_F(FeaturesTest, CursorRestsOnANewFolder) {
    MakeFolder("l", {"a.txt", "z.txt"});
    Start(Root() + "l/");
    scene().ActiveSide = 1;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        if (auto* edit = box->findChild<QLineEdit*>())
            edit->setText("made");
        box->done(1);
    });
    answer.start(20);
    window_->fileOps()->MakeDirCommand();
    answer.stop();
    EXPECT_TRUE(QFileInfo(Root() + "l/made").isDir());
    EXPECT_TRUE(WaitFor([&] {
        return side(1).Cursor >= 1 && size_t(side(1).Cursor) <= side(1).Rows.size() &&
               side(1).Rows[size_t(side(1).Cursor - 1)].Name == "made";
    }));
}

TEST_F(FeaturesTest, OneWheelNotchScrollsTheDesktopsLines) {
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names << QString("f%1.txt").arg(i, 3, 10, QChar('0'));
    MakeFolder("l", names);
    Start(Root() + "l/");
    scene().FrontSide = 1;
    const int perLine = std::max(1, scene().LineWidth - 1);
    const int lines = QGuiApplication::styleHints()->wheelScrollLines();
    ASSERT_EQ(side(1).First, 0);
    QWheelEvent notch(QPointF(300, 400), view()->mapToGlobal(QPointF(300, 400)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view(), &notch);
    EXPECT_EQ(side(1).First, lines * perLine);
    // Half notches (a fine wheel) add up: two of them are one notch.
    QWheelEvent half(QPointF(300, 400), view()->mapToGlobal(QPointF(300, 400)), QPoint(), QPoint(0, 60),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view(), &half);
    QCoreApplication::sendEvent(view(), &half);
    EXPECT_EQ(side(1).First, 0);
}

TEST_F(FeaturesTest, KeysWindowListsEveryLine) {
    MakeFolder("l");
    Start(Root() + "l/");
    KeysWindow keys(*window_);
    EXPECT_EQ(keys.table()->rowCount(), KeysWindow::kLastLine - KeysWindow::kFirstLine + 1);
    EXPECT_EQ(keys.table()->item(0, 0)->text(), "Arrows, Home, End, PageUp, PageDown");
    EXPECT_FALSE(keys.table()->item(0, 1)->text().isEmpty());
}

TEST_F(FeaturesTest, SearchResultsAreASideAndEnterGoesToTheFile) {
    MakeFolder("l/a", {"report.txt", "other.doc"});
    MakeFolder("l/b/c", {"report2.txt"});
    MakeFolder("l/zev_stray_folder", {"zev_must_not_reach_root.txt"});
    MakeFolder("r");
    Start(Root() + "l/", Root() + "r/");
    auto* find = window_->findChild<FindController*>();
    ASSERT_NE(find, nullptr);
    SearchRequest request;
    request.StartFolder = Root() + "l/";
    request.Masks = {"report*"};
    find->Start(2, request);
    EXPECT_TRUE(WaitFor([&] { return side(2).SearchResults && !find->Running(); }));
    WaitIdle();
    ASSERT_EQ(side(2).Rows.size(), 2u);
    // The header names the search, not the "/" the rows hang below; it has no piece to press.
    EXPECT_TRUE(HeaderIsCaption(side(2)));
    EXPECT_EQ(HeaderText(side(2)), "Search results in " + Root() + "l/");
    EXPECT_EQ(RowPath(side(2), 1), Root() + "l/a/report.txt");
    EXPECT_EQ(RowPath(side(2), 2), Root() + "l/b/c/report2.txt");

    // The results are no folder: nothing is copied, pasted or made there (the rows' "/" would
    // otherwise take it).
    const QString stray = "/zev_must_not_reach_root.txt";
    ASSERT_FALSE(QFile::exists(stray));
    ASSERT_FALSE(QFile::exists("/zev_stray_folder"));
    QMimeData offer;
    offer.setUrls({QUrl::fromLocalFile(Root() + "l/zev_stray_folder/zev_must_not_reach_root.txt")});
    EXPECT_FALSE(window_->findChild<ClipboardController*>()->PasteInto(offer, side(2).Path));
    scene().ActiveSide = 2;
    window_->fileOps()->MakeDirCommand(); // returns at once: no box comes up
    scene().ActiveSide = 1;
    side(1).Cursor = 1 + int(RowNames(1).indexOf("zev_stray_folder"));
    ASSERT_GT(side(1).Cursor, 0);
    window_->fileOps()->CopyCommand(); // F5 towards the results
    WaitDone();
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_FALSE(QFile::exists("/zev_stray_folder"));

    // F5 from the results copies the file under its own name into the other side's folder.
    scene().ActiveSide = 2;
    side(2).Cursor = 2;
    window_->fileOps()->CopyCommand();
    EXPECT_TRUE(
        WaitFor([&] { return QFile::exists(Root() + "l/report2.txt") && !window_->fileOps()->Busy(); }));

    // A result deleted (here through the worker, with its question answered) leaves the side.
    QTimer yes;
    QObject::connect(&yes, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()); box && box->isVisible())
            box->done(1);
    });
    yes.start(20);
    window_->fileOps()->StartDelete({QFile::encodeName(Root() + "l/a/report.txt")}, true);
    EXPECT_TRUE(WaitFor([&] {
        return side(2).SearchResults && side(2).Rows.size() == 1 && !window_->panelController()->Loading();
    }));
    yes.stop();
    ASSERT_EQ(side(2).Rows.size(), 1u);
    EXPECT_EQ(RowPath(side(2), 1), Root() + "l/b/c/report2.txt");
    side(2).Cursor = 1;
    scene().ActiveSide = 2;

    // Enter: the file's folder, the cursor on it; the side is a folder again.
    Key(Qt::Key_Return);
    WaitIdle();
    EXPECT_TRUE(WaitFor([&] { return side(2).Path == Root() + "l/b/c/"; }));
    EXPECT_FALSE(side(2).SearchResults);
    EXPECT_EQ(HeaderText(side(2)), side(2).Path);
    EXPECT_EQ(side(2).Rows[size_t(side(2).Cursor - 1)].Name, "report2.txt");
}

} // namespace
} // namespace zev::test
