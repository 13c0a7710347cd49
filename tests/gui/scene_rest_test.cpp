// A settled scene draws nothing; a change draws again; rows that scroll far away let go of their
// labels and get them back, looking the same, when they return.
#include "scene/panel_drawing.h"
#include "scene_fixture.h"

#include <QImage>

namespace zev::test {
namespace {

class SceneRestTest : public SceneWindowTest {
protected:
    // Waits until no frame has been drawn for a while (the last animation has come to rest).
    bool WaitUntilResting(int quietMs = 300, int timeoutMs = 10000) {
        qint64 lastCount = -1;
        QElapsedTimer quiet;
        return QTest::qWaitFor(
            [&] {
                const qint64 count = view()->FramesDrawn();
                if (count != lastCount) {
                    lastCount = count;
                    quiet.start();
                }
                return quiet.elapsed() >= quietMs;
            },
            timeoutMs);
    }
    // True when a frame is drawn within ms.
    bool DrawsWithin(int ms) {
        const qint64 before = view()->FramesDrawn();
        return QTest::qWaitFor([&] { return view()->FramesDrawn() != before; }, ms);
    }
    QImage Frame() { return view()->grabFramebuffer(); }
};

TEST_F(SceneRestTest, SettledSceneDrawsNothingUntilSomethingChanges) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    Start(Root() + QStringLiteral("A/"));
    ASSERT_TRUE(WaitUntilResting()) << "the scene keeps drawing after start-up";
    EXPECT_FALSE(DrawsWithin(600)) << "frames drawn while nothing moved";

    // Each kind of change draws, and the scene rests again after it.
    Key(Qt::Key_Right); // the cursor moves
    EXPECT_TRUE(DrawsWithin(2000));
    EXPECT_EQ(side(1).Cursor, 2);
    ASSERT_TRUE(WaitUntilResting());

    panels().HoverRow = 3; // hover written by code the scene does not know
    EXPECT_TRUE(DrawsWithin(2000));
    ASSERT_TRUE(WaitUntilResting());

    scene().RequestFrame(); // a change only its author knows of
    EXPECT_TRUE(DrawsWithin(2000));
    ASSERT_TRUE(WaitUntilResting());
    EXPECT_FALSE(DrawsWithin(300));
}

// A hovered button spins for as long as it is hovered (and the cursor row pulses with it); when
// the window gives up the hover, the spin finishes and the frames stop.
TEST_F(SceneRestTest, PulseRunsWhileHoveredAndRestsWhenTheWindowLetsGo) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt")});
    Start(Root() + QStringLiteral("A/"));
    ASSERT_TRUE(WaitUntilResting());
    SceneState& s = scene();
    const SceneWidget::ToolbarButton* del = nullptr;
    for (const SceneWidget::ToolbarButton& b : SceneWidget::ToolbarButtons())
        if (b.hoverId == kHoverDelete)
            del = &b;
    ASSERT_NE(del, nullptr);
    const QPoint at = ScenePixel(s.ToolbarX - 155 + del->offset + (del->boxLeft + del->boxRight) / 2, 1.5);
    QCursor::setPos(view()->mapToGlobal(at));
    Hover(at);
    ASSERT_EQ(s.HoveredButton, kHoverDelete);

    // Far longer than one spin (720 degrees at 36 a frame): it goes on. The hover is kept as the
    // hit test would keep it: on a shared display another window may take the activation.
    const qint64 before = view()->FramesDrawn();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            s.HoveredButton = kHoverDelete;
            return view()->FramesDrawn() - before >= 60;
        },
        20000));
    EXPECT_GT(s.ButtonAngles[kAngleDelete], 0);

    window_->FormDeactivate();
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    ASSERT_TRUE(WaitUntilResting(300, 20000));
    EXPECT_EQ(s.ButtonAngles[kAngleDelete], 0);
    EXPECT_FALSE(DrawsWithin(400));
}

// Paging to the end of a long folder and back: the rows met on the way gave their labels up,
// the first rows come back pixel for pixel as they were, and no GL call failed on a released name.
TEST_F(SceneRestTest, LabelsReleasedFarAwayComeBackTheSame) {
    QStringList names;
    for (int i = 0; i < 1500; ++i)
        names << QStringLiteral("label_%1_of_a_long_name.txt").arg(i, 4, 10, QLatin1Char('0'));
    MakeFolder(QStringLiteral("many"), names);
    Start(Root() + QStringLiteral("many/"));
    FilePanel& p = side(1);
    ASSERT_EQ(p.Rows.size(), 1500u);
    ASSERT_TRUE(WaitUntilResting());
    ASSERT_NE(p.Rows[0].NameTexture, 0u);
    const QImage before = Frame();

    const PanelPainter& painter = view()->renderer().painter();
    int most = 0;
    while (p.End != 0) {
        Key(Qt::Key_PageDown);
        WaitFrames(2);
        most = std::max(most, painter.RowsHoldingNames(1));
    }
    ASSERT_TRUE(WaitUntilResting());
    // Bounded by the rows drawn and the margins beside them, not by the rows passed.
    const int drawn = painter.RowsDrawn(1);
    EXPECT_LE(most, drawn + 2 * PanelPainter::RowCacheMargin(drawn) + 2 * drawn) << "rows drawn " << drawn;
    EXPECT_EQ(p.Rows[0].NameTexture, 0u);
    EXPECT_EQ(p.Rows[0].LabelList, 0u);
    EXPECT_EQ(p.Rows[0].IconList, 0u);

    Key(Qt::Key_Home);
    WaitRowPlaced(1);
    ASSERT_TRUE(WaitUntilResting());
    EXPECT_NE(p.Rows[0].NameTexture, 0u);
    const QImage after = Frame();
    ASSERT_EQ(before.size(), after.size());
    int differing = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
    if (differing != 0) {
        before.save(QStringLiteral("labels_before.png"));
        after.save(QStringLiteral("labels_after.png"));
    }
    EXPECT_EQ(view()->Timer7Timer(), QString());
}

} // namespace
} // namespace zev::test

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
