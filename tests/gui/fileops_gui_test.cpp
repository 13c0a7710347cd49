// Marking rows and running file operations through the window: the worker's questions come up
// as boxes on the GUI thread and their answers decide what reaches the disk.

#include "app/window/fileop_controller.h"
#include "scene_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace zev::test {
namespace {

class FileOpsWindowTest : public SceneWindowTest {
protected:
    // Answers every box that comes up with answer(box); records the boxes' names and texts.
    void AnswerBoxes(std::function<int(QDialog*)> answer) {
        answerer_.setInterval(20);
        QObject::disconnect(&answerer_, nullptr, nullptr, nullptr);
        QObject::connect(&answerer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            const QLabel* label = box->findChild<QLabel*>(QStringLiteral("sLabel1"));
            boxes_ << box->objectName() + u':' + (label ? label->text() : QString());
            box->done(answer(box));
        });
        answerer_.start();
    }
    void WaitDone() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->fileOps()->Busy(); }, 20000));
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void WriteFile(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QTimer answerer_;
    QStringList boxes_;
};

TEST_F(FileOpsWindowTest, InsertAndCtrlClickMarkRowsAndTheStripIsDrawn) {
    MakeFolder(QStringLiteral("l"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    Start(Root() + QStringLiteral("l/"));
    scene().ActiveSide = 1;
    Key(Qt::Key_Insert);
    EXPECT_EQ(side(1).Cursor, 2);
    WaitRowPlaced(3);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::ControlModifier, RowPixel(1, 3));
    ASSERT_EQ(panels().Selection.size(), 2u);
    EXPECT_EQ(panels().Selection[0].Name, QStringLiteral("a.txt"));
    EXPECT_EQ(panels().Selection[1].Name, QStringLiteral("c.txt"));
    EXPECT_EQ(side(1).Rows[1].Selected, 0);
    // The strip draws the entries: their icon textures get made.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panels().Selection[1].Texture != 0; }, 5000));
    // Ctrl+click again unmarks; the texture goes back to be deleted by the frame.
    QTest::mouseClick(view(), Qt::LeftButton, Qt::ControlModifier, RowPixel(1, 3));
    EXPECT_EQ(panels().Selection.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panels().ReleasedTextures.empty(); }, 5000));
}

TEST_F(FileOpsWindowTest, CopyAsksOnTheGuiThreadAndRefusesASecondCommand) {
    MakeFolder(QStringLiteral("l"));
    MakeFolder(QStringLiteral("r"));
    WriteFile(Root() + QStringLiteral("l/a.txt"), "new");
    WriteFile(Root() + QStringLiteral("l/b.txt"), "b");
    WriteFile(Root() + QStringLiteral("r/a.txt"), "old");
    Start(Root() + QStringLiteral("l/"), Root() + QStringLiteral("r/"));
    scene().ActiveSide = 1;
    window_->fileOps()->SelectAllCommand();
    ASSERT_EQ(panels().Selection.size(), 2u);
    QString status;
    AnswerBoxes([&](QDialog* box) {
        // While the worker waits for this answer, another command is turned away.
        window_->fileOps()->MoveCommand();
        status = window_->statusPanel(2)->text();
        return box->objectName() == u"OverwriteBox" ? 6 : 1;
    });
    window_->fileOps()->CopyCommand();
    WaitDone();
    // The question, then the size and time of the file there and of the one coming.
    ASSERT_EQ(boxes_.size(), 1);
    const QStringList lines = boxes_[0].split(u'\n');
    ASSERT_EQ(lines.size(), 4) << boxes_[0].toStdString();
    EXPECT_EQ(lines[0], "OverwriteBox:" + window_->LanguageText(72) + "    a.txt");
    EXPECT_TRUE(lines[2].startsWith(window_->LanguageText(267) + " 3 b, ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(window_->LanguageText(268) + " 3 b, ")) << lines[3].toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Busy")));
    EXPECT_EQ(Read(Root() + QStringLiteral("r/a.txt")), "new");
    EXPECT_EQ(Read(Root() + QStringLiteral("r/b.txt")), "b");
    EXPECT_EQ(Read(Root() + QStringLiteral("l/a.txt")), "new"); // a copy, not a move
    EXPECT_TRUE(panels().Selection.empty());
}

TEST_F(FileOpsWindowTest, DeleteToTheTrashAndMakeDirectory) {
    MakeFolder(QStringLiteral("l"), {QStringLiteral("gone.txt")});
    MakeFolder(QStringLiteral("share"));
    qputenv("XDG_DATA_HOME", (Root() + QStringLiteral("share")).toUtf8());
    Start(Root() + QStringLiteral("l/"));
    scene().ActiveSide = 1;
    AnswerBoxes([](QDialog* box) {
        if (auto* edit = box->findChild<QLineEdit*>(QStringLiteral("sEdit1")))
            edit->setText(QStringLiteral("made"));
        return 1;
    });
    // The menu's F8 and F7 (shortcuts need an active window, which Xvfb has no manager to give).
    window_->menuItem(QStringLiteral("Delete1"))->trigger();
    WaitDone();
    qunsetenv("XDG_DATA_HOME");
    // The question says the item goes to the trash.
    EXPECT_EQ(boxes_, QStringList{"YesNoBox:" + window_->LanguageText(75) + "  " + Root() + "l/gone.txt\n" +
                                  window_->LanguageText(164)});
    EXPECT_FALSE(QFile::exists(Root() + QStringLiteral("l/gone.txt")));
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("share/Trash/files/gone.txt")));
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("share/Trash/info/gone.txt.trashinfo")));
    window_->menuItem(QStringLiteral("Makedir1"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(Root() + QStringLiteral("l/made")).isDir(); }, 5000));
}

} // namespace
} // namespace zev::test
