// The window as a user meets it when things go wrong around it: folders named with bytes that
// are not UTF-8, folders deleted under a side, a busy disk, held keys, stale messages.
#include "app/window/input_controller.h"
#include "app/window/panel_controller.h"
#include "panels/navigation.h"
#include "platform/native_path.h"
#include "scene_fixture.h"

#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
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
    EXPECT_TRUE(QString::fromUtf8(saved.readAll())
                    .contains(QStringLiteral("One=") + Root() + QStringLiteral("kept/")));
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
    // Nothing polls the volume at rest: the figure is read again when the pointer comes back to
    // the scene (or the window is activated, or a shown folder changes).
    const QPointF at(200, 300);
    QEnterEvent enter(at, at, view()->mapToGlobal(at));
    QCoreApplication::sendEvent(view(), &enter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return side(1).FreeText != before; }, 5000)) << before.toStdString();
    EXPECT_EQ(Status(0), QStringLiteral("a.txt"));
}

// A volume mounted or unmounted (the mount table's watch fires): a side showing the drive list
// lists the drives again; a side showing a folder stays where it is.
TEST_F(CorrectionsTest, MountChangeListsTheDrivesAgain) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt")});
    Start(Root() + QStringLiteral("A/"), kDrivePath);
    ASSERT_EQ(side(2).Path, kDrivePath);
    const Finfo* shown = side(2).Rows.data();
    window_->panelController()->MountsChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return side(2).Rows.data() != shown; }, 10000)) << "the list was not made again";
    WaitIdle();
    EXPECT_EQ(side(2).Path, kDrivePath);
    EXPECT_FALSE(side(2).Rows.empty());
    EXPECT_EQ(side(1).Path, Root() + QStringLiteral("A/"));
    ASSERT_EQ(side(1).Rows.size(), 1u);
}

TEST_F(CorrectionsTest, SideKeepsWobblingWhileItsLoadRuns) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt")});
    MakeFolder(QStringLiteral("B"), {QStringLiteral("b.txt")});
    Start(Root() + QStringLiteral("A/"));
    PanelController* loads = window_->panelController();
    // The result of a load reaches the GUI thread through its event loop: until then the
    // load is running, and the old content, turned back to rest, is nudged again.
    loads->LoadPanel(Root() + QStringLiteral("B/*.*"), 1, QString());
    side(1).TurnAngle = 0;
    loads->LoadWobble();
    EXPECT_EQ(side(1).TurnAngle, 6);
    WaitIdle();
    ASSERT_EQ(side(1).Rows.size(), 1u);
    EXPECT_EQ(side(1).Rows[0].Name, QStringLiteral("b.txt"));
    loads->LoadWobble();
    EXPECT_EQ(side(1).TurnAngle, 0);
}

TEST_F(CorrectionsTest, DriveCardAnswersTheRightButtonToo) {
    MakeFolder(QStringLiteral("A/B"), {QStringLiteral("b1.txt")});
    MakeFolder(QStringLiteral("other"), {QStringLiteral("o1.txt"), QStringLiteral("o2.txt")});
    const QString mine = Root() + QStringLiteral("A/B/");
    Start(mine, Root() + QStringLiteral("other/"));
    // Side 1 goes to the drive list; its "/" card leads back to where it was.
    window_->panelController()->LoadDrives(1, true);
    WaitIdle();
    ASSERT_EQ(side(1).Path, kDrivePath);
    const int card = panels().Drives.IndexOf(QStringLiteral("/")) + 1;
    ASSERT_GT(card, 0);
    // Card i stands 12 units after the one before it, 3 units in front of the panel.
    const QPoint at = ScenePixel(-155 + 5 + 12 * (card - 1) - 1.5, -13 - 3 + 1.75, 3.1);
    QTest::mouseClick(view(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(side(1).Path, mine);
    WaitIdle();
    EXPECT_EQ(side(1).Rows.size(), 1u);
}

// An error in the third status panel says what went wrong last; once a command has gone
// through it is out of date.
TEST_F(CorrectionsTest, ErrorInTheThirdPanelGoesWithTheNextSuccessfulCommand) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt")});
    Start(Root() + QStringLiteral("A/"));
    QList<QByteArray> opened;
    window_->input()->openFile = [&](const QByteArray& path) { opened << path; };
    window_->ShowError(QStringLiteral("The last command failed"));
    ASSERT_EQ(Status(2), QStringLiteral("The last command failed"));
    side(1).Cursor = 1;
    Key(Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(Status(2), QString());
}

// What the input rules leave in the window: a left press names the row and empties the size
// panel; the wheel drops a pending hint.
TEST_F(CorrectionsTest, PressAndWheelFollowTheInputRules) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt")});
    QFile f(Root() + QStringLiteral("A/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
    f.close();
    Start(Root() + QStringLiteral("A/"));
    WaitRowPlaced(1);
    Hover(RowPixel(1, 1));
    ASSERT_EQ(panels().HoverRow, 1);
    EXPECT_FALSE(Status(2).isEmpty()); // hovering shows the size
    Click(RowPixel(1, 1));
    EXPECT_EQ(Status(0), QStringLiteral("a.txt"));
    EXPECT_EQ(Status(2), QString());

    // A hint on its way is dropped by the wheel: none comes up afterwards.
    window_->settings().hints = true;
    window_->timer5().setInterval(50);
    window_->HintMouseMove(7);
    QWheelEvent wheel(QPointF(500, 400), view()->mapToGlobal(QPointF(500, 400)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view(), &wheel);
    QTest::qWait(300);
    EXPECT_FALSE(window_->hintVisible());
}

// The veil lies over the side that does not take the keys, wherever the pointer brought the
// front: a yellowish tint (less blue) over that half.
TEST_F(CorrectionsTest, VeilLiesOverTheSideThatDoesNotTakeTheKeys) {
    MakeFolder(QStringLiteral("A"));
    MakeFolder(QStringLiteral("B"));
    Start(Root() + QStringLiteral("A/"), Root() + QStringLiteral("B/"));
    SceneState& s = scene();
    const QPoint left = ScenePixel(-155 + s.Width * 0.075, -13 - 40);
    const QPoint right = ScenePixel(-155 + s.Width * 0.225, -13 - 40);
    for (const int active : {1, 2}) {
        SCOPED_TRACE(active);
        s.ActiveSide = active;
        s.FrontSide = 3 - active; // the pointer rests over the other side
        const QImage frame = view()->grabFramebuffer();
        const int blueLeft = qBlue(frame.pixel(left));
        const int blueRight = qBlue(frame.pixel(right));
        if (active == 1)
            EXPECT_LT(blueRight, blueLeft);
        else
            EXPECT_LT(blueLeft, blueRight);
    }
}

// A hint is a narrow box: its text wraps at 100 pixels.
TEST_F(CorrectionsTest, HintWrapsAtAHundredPixels) {
    MakeFolder(QStringLiteral("A"));
    Start(Root() + QStringLiteral("A/"));
    window_->settings().hints = true;
    window_->activateWindow();
    if (!QTest::qWaitFor([&] { return window_->isActiveWindow(); }, 3000))
        GTEST_SKIP() << "another program holds the activation";
    window_->timer5().setInterval(10);
    window_->HintMouseMove(4); // the delete button's hint, far wider than 100 pixels on one line
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->hintWindow() != nullptr; }, 3000));
    const QWidget* hint = window_->hintWindow();
    EXPECT_LE(hint->width(), 100 + 20);
    EXPECT_GT(hint->height(), 2 * hint->fontMetrics().height());
}

} // namespace
} // namespace zev::test
