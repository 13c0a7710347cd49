// A settled scene draws nothing; a change draws again; rows that scroll far away let go of their
// labels and get them back, looking the same, when they return.
#include "scene/panel_drawing.h"
#include "scene/camera.h"
#include "scene/scene_renderer.h"
#include "scene_rest_fixture.h"

#include <QImage>

#include <functional>

namespace zev::test {
namespace {

TEST_F(SceneRestTest, SettledSceneDrawsNothingUntilSomethingChanges) {
    MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    Start(Root() + QStringLiteral("A/"));
    ASSERT_TRUE(WaitUntilResting()) << "the scene keeps drawing after start-up";
    EXPECT_TRUE(RestsFor(600)) << "frames drawn while nothing moved";
    EXPECT_FALSE(view()->FrameClockRunning()) << "the frame clock ticks at rest";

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
    EXPECT_TRUE(RestsFor(300));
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
    EXPECT_TRUE(RestsFor(400));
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

// Each animation, once started, runs to its end on the frame clock alone: the pointer rests off
// the window, no key is pressed, nothing else changes. An animation that stopped asking for
// frames part-way would leave the scene resting in the middle of it.
TEST_F(SceneRestTest, EveryAnimationRunsToItsEndWithThePointerStill) {
    QStringList names;
    for (int i = 0; i < 60; ++i)
        names << QStringLiteral("selected_file_%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    MakeFolder(QStringLiteral("A"), names);
    Start(Root() + QStringLiteral("A/"));
    ASSERT_TRUE(WaitUntilResting());
    SceneState& s = scene();
    PanelsState& p = panels();
    const SelectionStripState& strip = view()->renderer().strip();
    const QString dir = Root() + QStringLiteral("A/");
    for (const QString& name : names)
        p.Selection.push_back(Sinfo{0, QStringLiteral("text"), name, dir, false});
    WaitFrames(2);
    ASSERT_TRUE(WaitUntilResting());
    ASSERT_NE(p.StripEnd, 0) << "the strip must be longer than the window";
    ASSERT_GT(p.Drives.size(), 0);

    const auto stripSettled = [&] {
        return strip.StripSlide == 0 && strip.StripFirst == p.StripTarget && strip.StripShown == p.StripTarget;
    };
    struct Case {
        const char* what;
        std::function<void()> start;
        std::function<bool()> atEnd;
    };
    const Case cases[] = {
        // As a click on the strip's right edge moves it: the strip slides left and settles.
        {"strip slides forward", [&] { p.StripTarget = 9; }, [&] { return stripSettled() && p.StripTarget == 9; }},
        // Too far: the strip slides and scrolls back into the free room, step by step.
        {"strip scrolls back into free room", [&] { p.StripTarget = 57; },
         [&] { return stripSettled() && p.StripTarget < 57; }},
        {"strip slides back to the start", [&] { p.StripTarget = 0; }, [&] { return stripSettled() && p.StripTarget == 0; }},
        {"side turns", [&] { side(1).TurnAngle = -90; }, [&] { return side(1).TurnAngle == 0; }},
        {"toolbar slides to the active side", [&] { s.ActiveSide = 2; },
         [&] { return s.ToolbarX == ToolbarTarget(2, s.Width); }},
        {"toolbar slides back", [&] { s.ActiveSide = 1; }, [&] { return s.ToolbarX == ToolbarTarget(1, s.Width); }},
        // A spin starts with a hover, which draws a frame; here the frame is asked for.
        {"toolbar button spins", [&] { s.ButtonAngles[kAngleUp] = 720; }, [&] { return s.ButtonAngles[kAngleUp] == 0; }},
        {"move card spins", [&] { s.ButtonAngles[kAngleRightCopy] = 720; },
         [&] { return s.ButtonAngles[kAngleRightCopy] == 0; }},
        {"drive card spins", [&] { p.Drives.Info(0).Spin[1] = 720; }, [&] { return p.Drives.Info(0).Spin[1] <= 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.start();
        s.RequestFrame(); // once: what follows must come from the animation itself
        ASSERT_TRUE(WaitUntilResting(300, 30000));
        EXPECT_TRUE(c.atEnd());
        EXPECT_TRUE(RestsFor(300));
    }
    EXPECT_EQ(strip.StripOffset, 0);

    // The fire burns for as long as the window is active, and rests once it is put out.
    s.Fire = true;
    s.RequestFrame();
    window_->activateWindow();
    if (QTest::qWaitFor([&] { return window_->isActiveWindow(); }, 2000)) {
        // Frames keep coming without a request; how fast depends on the machine (a sanitizer
        // build on software GL draws about ten a second), so the count is waited for.
        const qint64 before = view()->FramesDrawn();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view()->FramesDrawn() - before > 10; }, 10000))
            << "the fire stopped burning";
    }
    s.Fire = false;
    ASSERT_TRUE(WaitUntilResting(300, 10000));
    EXPECT_TRUE(RestsFor(300));
}

} // namespace
} // namespace zev::test
