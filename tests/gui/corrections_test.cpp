// The window as a user meets it when things go wrong around it: folders named with bytes that
// are not UTF-8, folders deleted under a side, a busy disk, held keys, stale messages.
#include "app/window/input_controller.h"
#include "panels/navigation.h"
#include "platform/native_path.h"
#include "scene_fixture.h"

#include <QKeyEvent>
#include <QLabel>

#include <fcntl.h>
#include <unistd.h>

namespace zev::test {
namespace {

class CorrectionsTest : public SceneWindowTest {
protected:
    QString CursorName(int s) {
        const FilePanel& p = side(s);
        return p.Cursor >= 1 && p.Cursor <= int(p.Rows.size()) ? p.Rows[size_t(p.Cursor - 1)].Name
                                                               : QString();
    }
    QString Status(int i) { return window_->statusPanel(i)->text(); }
};

TEST_F(CorrectionsTest, FolderNamedWithByteFFIsEnteredLeftAndItsFileOpenedByItsBytes) {
    const QByteArray folder = QFile::encodeName(Root()) + "x\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const int fd = ::open((folder + "/in\xff.txt").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    Start(Root());
    std::vector<QByteArray> opened;
    window_->input()->openFile = [&](const QByteArray& path) { opened.push_back(path); };

    ASSERT_EQ(side(1).Rows.size(), 1u);
    Key(Qt::Key_Return);
    WaitIdle();
    EXPECT_EQ(NativePath(side(1).Path), folder + "/");
    ASSERT_EQ(side(1).Rows.size(), 1u);
    EXPECT_TRUE(Status(2).isEmpty()) << Status(2).toStdString();

    Key(Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], folder + "/in\xff.txt");

    Key(Qt::Key_Backspace);
    WaitIdle();
    EXPECT_EQ(side(1).Path, Root());
    EXPECT_EQ(CursorName(1), QString("x") + QChar(QChar::ReplacementCharacter));
}

TEST_F(CorrectionsTest, DeletedFolderAndParentAreLeftForTheNearestExistingOne) {
    MakeFolder(QStringLiteral("A/B/C"), {QStringLiteral("c.txt")});
    MakeFolder(QStringLiteral("Z"));
    Start(Root() + QStringLiteral("A/B/C/"));
    ASSERT_EQ(side(1).Rows.size(), 1u);
    ASSERT_TRUE(QDir(Root() + QStringLiteral("A")).removeRecursively());

    Key(Qt::Key_Backspace);
    WaitIdle();
    EXPECT_EQ(side(1).Path, Root());
    EXPECT_EQ(CursorName(1), QStringLiteral("Z")); // where A would be
    EXPECT_TRUE(Status(2).contains(QStringLiteral("A/B/"))) << Status(2).toStdString();

    // A later navigation that works takes the word away.
    Key(Qt::Key_Return);
    WaitIdle();
    EXPECT_EQ(side(1).Path, Root() + QStringLiteral("Z/"));
    EXPECT_TRUE(Status(2).isEmpty()) << Status(2).toStdString();
}

TEST_F(CorrectionsTest, SavedFolderThatIsGoneStartsAtWhatIsLeftOfIt) {
    MakeFolder(QStringLiteral("kept"), {QStringLiteral("k.txt")});
    Start(Root() + QStringLiteral("kept/gone/deeper/"));
    EXPECT_EQ(side(1).Path, Root() + QStringLiteral("kept/"));
    EXPECT_EQ(side(1).Rows.size(), 1u);
    EXPECT_TRUE(Status(2).contains(QStringLiteral("gone"))) << Status(2).toStdString();
    window_->close();
    // The side is saved where it is, not as the empty side the gone folder used to leave.
    QFile saved(SettingsStore::DefaultPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("One=") + Root() + QStringLiteral("kept/")));
}

TEST_F(CorrectionsTest, HeldTabSwitchesOnce) {
    MakeFolder(QStringLiteral("A"));
    Start(Root() + QStringLiteral("A/"));
    ASSERT_EQ(scene().ActiveSide, 1);
    // What the X server sends while Tab is held: repeated presses and releases, then the
    // real release.
    for (int i = 0; i < 5; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString(), i > 0);
        QCoreApplication::sendEvent(view(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QString(), i < 4);
        QCoreApplication::sendEvent(view(), &release);
        EXPECT_EQ(scene().ActiveSide, i < 4 ? 1 : 2) << i;
    }
}

TEST_F(CorrectionsTest, LeavingTheWindowClearsEveryHoverItem) {
    MakeFolder(QStringLiteral("A"));
    Start(Root() + QStringLiteral("A/"));
    PanelsState& p = panels();
    p.HoverRow = 3;
    p.HoverDrive = {1, 2};
    p.HoverPathPos = {4, 5};
    p.StripHover = 2;
    scene().HoveredButton = kHoverUp;
    window_->FormDeactivate();
    EXPECT_EQ(p.HoverRow, 0);
    EXPECT_EQ(p.HoverDrive, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(p.HoverPathPos, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(p.StripHover, 0);
    EXPECT_EQ(scene().HoveredButton, kHoverNone);
}

TEST_F(CorrectionsTest, HoveredNameStaysWhileTheDiskFillsUp) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt")});
    Start(Root() + QStringLiteral("A/"));
    const QString before = side(1).FreeText;
    window_->statusPanel(0)->setText(QStringLiteral("a.txt"));
    // Another program writes to the disk: the free space changes.
    QFile big(Root() + QStringLiteral("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(16 << 20, 'x'));
    big.flush();
    ::fsync(big.handle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return side(1).FreeText != before; }, 5000)) << before.toStdString();
    EXPECT_EQ(Status(0), QStringLiteral("a.txt"));
}

} // namespace
} // namespace zev::test
