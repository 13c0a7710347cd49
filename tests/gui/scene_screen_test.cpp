// Frames drawn in part are checked against the screen itself, so this runs alone: another
// test's window on the same display would cover the pixels compared.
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

} // namespace
} // namespace zev::test
