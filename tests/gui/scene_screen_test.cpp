// Frames drawn in part are checked against the screen itself, so this runs alone: another
// test's window on the same display would cover the pixels compared.
#include "panels/navigation.h"
#include "scene_rest_fixture.h"

#include <QScreen>

namespace zev::test {
namespace {

// While a move card spins and the cursor row of the other side pulses, frames are drawn only
// around them; what the window shows elsewhere is still exactly a whole frame.
TEST_F(SceneRestTest, FramesDrawnInPartShowTheSameAsWholeFrames) {
    QStringList names;
    for (int i = 0; i < 80; ++i)
        names << QStringLiteral("n%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    MakeFolder(QStringLiteral("A"), names);
    Start(Root() + QStringLiteral("A/"), Root() + QStringLiteral("A/"));
    if (!view()->PresentsInPart())
        GTEST_SKIP() << "frames are presented whole with this GL";
    ASSERT_TRUE(WaitUntilResting());
    SceneState& s = scene();
    const QPoint card = ScenePixel(-155 + s.Width * 0.15 - 30 + 2, -13 + 1);
    QCursor::setPos(view()->mapToGlobal(card));
    Hover(card);
    ASSERT_EQ(s.HoveredButton, kHoverLeftMove);
    const qint64 before = view()->PartialFramesDrawn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            s.HoveredButton = kHoverLeftMove;
            return view()->PartialFramesDrawn() - before >= 10;
        },
        20000));

    const QPoint origin = view()->mapToGlobal(QPoint(0, 0));
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), view()->width(), view()->height())
            .toImage();
    const QImage whole = Frame();
    ASSERT_EQ(shown.size(), whole.size());
    // Below the top band (whose cards re-tessellate on the frame drawn for the grab).
    int differing = 0;
    for (int y = 130; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (whole.pixel(x, y) & 0xFFFFFF))
                ++differing;
    EXPECT_EQ(differing, 0);
    if (differing != 0) {
        for (auto [image, name] : {std::pair{shown, "part_shown.png"}, std::pair{whole, "part_whole.png"}}) {
            image.reinterpretAsFormat(QImage::Format_RGB32); // the pixels as shown, alpha aside
            image.save(QString::fromLatin1(name));
        }
    }
    window_->FormDeactivate();
}

// Page Down held faster than the frames come: every key moves the cursor as the rules say (none
// is lost to the frames folded together), the rows fly to their places and the scene rests,
// its clock stopped. The frames of the paging are drawn over the paged side alone; the window
// then shows exactly what a whole frame does.
TEST_F(SceneRestTest, PagingFasterThanTheFramesLandsRightAndShowsAWholeFrame) {
    QStringList names;
    for (int i = 0; i < 1500; ++i)
        names << QStringLiteral("paging_%1_with_a_rather_long_name.txt").arg(i, 4, 10, QLatin1Char('0'));
    MakeFolder(QStringLiteral("A"), names);
    Start(Root() + QStringLiteral("A/"), Root() + QStringLiteral("A/"));
    ASSERT_TRUE(WaitUntilResting());
    SceneState& s = scene();
    s.ActiveSide = 1;
    s.FrontSide = 1;
    WaitFrames(1);
    ASSERT_TRUE(WaitUntilResting());
    FilePanel model = side(1);
    const qint64 partBefore = view()->PartialFramesDrawn();
    for (int k = 0; k < 12; ++k) {
        Key(Qt::Key_PageDown);
        ApplyCursorKey(model, Qt::Key_PageDown, false, s.Lines, s.LineWidth, false);
        if (k % 3 == 2)
            QCoreApplication::processEvents(); // a frame now and then, as a held key sees them
    }
    EXPECT_EQ(side(1).Cursor, model.Cursor);
    EXPECT_EQ(side(1).First, model.First);
    EXPECT_EQ(side(1).End, model.End);
    WaitRowPlaced(side(1).Cursor);
    ASSERT_TRUE(WaitUntilResting());
    EXPECT_FALSE(view()->FrameClockRunning()) << "the frame clock ticks at rest";
    if (!view()->PresentsInPart())
        return;
    EXPECT_GT(view()->PartialFramesDrawn(), partBefore) << "paging drew whole frames only";

    const QPoint origin = view()->mapToGlobal(QPoint(0, 0));
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), view()->width(), view()->height())
            .toImage();
    const QImage whole = Frame();
    ASSERT_EQ(shown.size(), whole.size());
    int differing = 0;
    for (int y = 130; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (whole.pixel(x, y) & 0xFFFFFF))
                ++differing;
    EXPECT_EQ(differing, 0);
    if (differing != 0) {
        for (auto [image, name] : {std::pair{shown, "side_shown.png"}, std::pair{whole, "side_whole.png"}}) {
            image.reinterpretAsFormat(QImage::Format_RGB32);
            image.save(QString::fromLatin1(name));
        }
    }
}

} // namespace
} // namespace zev::test
