// What lies under the pointer, found on real drawn frames and driven as a user drives the
// window: rows, the gaps between them, path header pieces, drive cards, toolbar buttons, and
// the keys that walk the folders.
#include "app/window/input_controller.h"
#include "panels/navigation.h"
#include "scene/camera.h"
#include "scene/panel_drawing.h"
#include "scene/path_header.h"
#include "scene/picking.h"
#include "scene_fixture.h"

#include <QFontMetricsF>
#include <QLabel>

#include <optional>
#include <vector>

namespace zev::test {
namespace {

class PickingTest : public SceneWindowTest {
protected:
    Picker& picker() { return window_->input()->picker(); }

    // A pick needs the scene's GL context.
    template <typename F> auto Picked(F pick) {
        view()->makeCurrent();
        const auto result = pick(picker());
        view()->doneCurrent();
        return result;
    }

    QString CursorName(int s) {
        const FilePanel& p = side(s);
        return p.Cursor >= 1 && p.Cursor <= int(p.Rows.size()) ? p.Rows[size_t(p.Cursor - 1)].Name
                                                               : QString();
    }

    // A folder A holding the folders AAA, B and C (B with two files) and a file.
    void MakeTree() {
        MakeFolder(QStringLiteral("A/AAA"));
        MakeFolder(QStringLiteral("A/B"), {QStringLiteral("b1.txt"), QStringLiteral("b2.txt")});
        MakeFolder(QStringLiteral("A/C"));
        MakeFolder(QStringLiteral("A"), {QStringLiteral("a.txt")});
    }
};

// More than 256 rows: the colour numbers of rows far down the list use the second byte.
TEST_F(PickingTest, RowFarDownTheListIsHitAndTheGapBesideItIsNot) {
    MakeFolder(QStringLiteral("many"));
    for (int i = 0; i < 400; ++i) {
        QFile f(Root() + QStringLiteral("many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x", 1); // a size for the third status panel
    }
    Start(Root() + QStringLiteral("many/"));
    FilePanel& p = side(1);
    ASSERT_EQ(p.Rows.size(), 400u);

    // Scroll with the keys until row 300 is in the window.
    Key(Qt::Key_End);
    for (int i = 0; i < 40; ++i) {
        const RowRange shown = VisibleRows(400, p.First, p.End);
        if (shown.Begin <= 299 && 299 < shown.End)
            break;
        Key(Qt::Key_PageUp);
    }
    const RowRange shown = VisibleRows(400, p.First, p.End);
    ASSERT_TRUE(shown.Begin <= 299 && 299 < shown.End) << p.First << " " << p.End;

    // The gap to a neighbour on the same line: 25 to 29 units right of a tile's origin.
    const int d = std::max(1, scene().LineWidth - 1);
    const bool lastOfLine = (299 - p.First) % d == d - 1;
    const int neighbour = lastOfLine ? 299 : 301;
    WaitRowPlaced(300);
    WaitRowPlaced(neighbour);

    const QPoint onRow = RowPixel(1, 300);
    const Finfo& row = p.Rows[299];
    const double gapX = -155 + 6 + row.Position[0] + (lastOfLine ? -10 : 27);
    const QPoint inGap = ScenePixel(gapX, -13 - 18 + row.Position[1] + 4.5);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickRow(1, onRow.x(), onRow.y()); }), 300);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickRow(1, inGap.x(), inGap.y()); }), 0);

    // Hovering the row tells about it; hovering the gap forgets it again.
    Hover(onRow);
    EXPECT_EQ(panels().HoverRow, 300);
    EXPECT_EQ(window_->statusPanel(0)->text(), QStringLiteral("f299.txt"));
    EXPECT_FALSE(window_->statusPanel(1)->text().isEmpty());
    EXPECT_FALSE(window_->statusPanel(2)->text().isEmpty());
    Hover(inGap);
    EXPECT_EQ(panels().HoverRow, 0);
    EXPECT_EQ(window_->statusPanel(0)->text(), p.FreeText); // the free space fills the empty panel
    EXPECT_TRUE(window_->statusPanel(1)->text().isEmpty());
    EXPECT_TRUE(window_->statusPanel(2)->text().isEmpty());

    // A click puts the cursor there.
    Click(onRow);
    EXPECT_EQ(p.Cursor, 300);
}

// The gauge of the side in front stands between the two halves, for either side; a press low
// on it moves that side's window far down and leaves the cursor.
TEST_F(PickingTest, ScrollBarOfTheFrontSideAnswersWhereItIsDrawn) {
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names << QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    MakeFolder(QStringLiteral("many"), names);
    const QString many = Root() + QStringLiteral("many/");
    Start(many, many);
    SceneState& s = scene();
    for (int front : {1, 2}) {
        FilePanel& p = side(front);
        ASSERT_EQ(p.First, 0);
        ASSERT_NE(p.End, 0) << "the window must not show every row";
        // Into the rows of that half, and a frame for the gauge to follow.
        Hover(QPoint(front == 1 ? s.Width / 4 : s.Width * 3 / 4, s.Height / 2));
        ASSERT_EQ(s.FrontSide, front);
        WaitFrames(2);

        const double f = front == 1 ? 4 : -5;
        const double b = picker().ListBottom();
        const QPoint at = ScenePixel(s.Width * 0.15 - 156 - 0.5 * f, -33 - 0.9 * b);
        // The pale blue of the gauge, not the white around it.
        const QRgb drawn = view()->grabFramebuffer().pixel(at);
        EXPECT_GE(qBlue(drawn) - qRed(drawn), 10) << "no gauge drawn there, side " << front;
        EXPECT_TRUE(Picked([&](Picker& k) { return k.PickScrollBar(front, at.x(), at.y()); }))
            << "side " << front;
        Click(at);
        EXPECT_GT(p.First, 250) << "side " << front;
        EXPECT_EQ(p.Cursor, 1) << "side " << front;
        EXPECT_EQ(s.ActiveSide, front);
    }
}

// A deep path is shown by its end and stays clear of the move/copy cards; the ellipsis standing
// for its start opens the folder just above the first one shown.
TEST_F(PickingTest, LongPathStaysInItsHeaderAndItsEllipsisOpensTheHiddenParent) {
    const QString deep = QStringLiteral("a folder with a rather long name/another folder with a long name/"
                                        "a third level of folders/and the folder we are in");
    MakeFolder(deep, {QStringLiteral("x.txt")});
    Start(Root() + deep + QLatin1Char('/'));
    FilePanel& p = side(1);
    ASSERT_EQ(p.Path, Root() + deep + QLatin1Char('/'));

    const auto width = [&](const QString& text) { return HeaderWidthOf(window_->font(), text); };
    const std::vector<HeaderPiece> pieces = LayoutHeader(p.Path, HeaderRoom(1, scene().Width), width);
    ASSERT_GE(pieces.size(), 2u);
    ASSERT_EQ(pieces.front().Text, kHeaderEllipsis);
    EXPECT_EQ(pieces.back().Text, QStringLiteral("/and the folder we are in"));

    // No header ink (blue) between the left pair's move card and the right side's header.
    WaitFrames(2);
    const QImage frame = view()->grabFramebuffer();
    const double w = scene().Width;
    const QPoint from = ScenePixel(-155 + w * 0.15 - 38.8, -5);
    const QPoint to = ScenePixel(-155 + w * 0.15 + 9 - 5, -13);
    int blue = 0;
    for (int y = from.y(); y <= to.y(); ++y)
        for (int x = from.x(); x <= to.x(); ++x) {
            const QRgb c = frame.pixel(x, y);
            if (qBlue(c) > 150 && qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 60)
                ++blue;
        }
    EXPECT_EQ(blue, 0);

    // The ellipsis picks the last hidden piece; a press opens that folder.
    const HeaderPiece& dots = pieces.front();
    const QPoint at = ScenePixel(-155 - 4 + dots.X + dots.Width / 2, -13 + 2 + 1, -0.1);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickHeader(1, at.x(), at.y()); }), dots.End + 1);
    const QString before = p.Path;
    EXPECT_LT(dots.End, pieces[1].End);
    Hover(at);
    Click(at);
    EXPECT_EQ(p.Path, before.left(dots.End));
}

TEST_F(PickingTest, HeaderPieceOpensItsFolderWithTheCursorOnTheNextOne) {
    MakeTree();
    Start(Root() + QStringLiteral("A/B/"));
    FilePanel& p = side(1);
    const QString a = Root() + QStringLiteral("A/");
    ASSERT_EQ(p.Path, a + QStringLiteral("B/"));

    // The piece that ends at the "/" after A, laid out as the header draws it (a long temporary
    // path may be elided; the piece is then still shown or stands behind the ellipsis).
    const auto width = [&](const QString& text) { return HeaderWidthOf(window_->font(), text); };
    const std::vector<HeaderPiece> pieces = LayoutHeader(p.Path, HeaderRoom(1, scene().Width), width);
    double x = -155 - 4;
    std::optional<HeaderPiece> target;
    for (const HeaderPiece& piece : pieces) {
        if (piece.End == a.size()) {
            target = piece;
            x += piece.X + piece.Width / 2;
            break;
        }
    }
    ASSERT_TRUE(target.has_value());
    const QPoint at = ScenePixel(x, -13 + 2 + 1, -0.1);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickHeader(1, at.x(), at.y()); }), target->End + 1);

    Hover(at);
    EXPECT_EQ(panels().HoverPathPos[0], target->End + 1);
    Click(at);
    // The header names the new folder at once; the rows follow after the turn.
    EXPECT_EQ(p.Path, a);
    EXPECT_GT(p.TurnAngle, 0);
    WaitIdle();
    EXPECT_EQ(p.Path, a);
    EXPECT_EQ(CursorName(1), QStringLiteral("B"));
    EXPECT_EQ(p.History.last(), a + kAllFilesMask);
}

// The "/" card holds both sides' folders: each side's card leads back to where that side was.
TEST_F(PickingTest, DriveCardOpensTheLastFolderOfItsOwnSide) {
    MakeTree();
    MakeFolder(QStringLiteral("other"),
               {QStringLiteral("o1.txt"), QStringLiteral("o2.txt"), QStringLiteral("o3.txt")});
    const QString other = Root() + QStringLiteral("other/");
    const QString mine = Root() + QStringLiteral("A/B/");
    Start(mine, other);
    ASSERT_EQ(panels().Drives.DriveOf(other), QStringLiteral("/"));
    const int card = panels().Drives.IndexOf(QStringLiteral("/")) + 1;
    ASSERT_GT(card, 0);
    // Side 1's "/" card: its own folder, not the other side's (both lie on "/").
    // Card i stands 12 units after the one before it, 3 units in front of the panel.
    const QPoint at = ScenePixel(-155 + 5 + 12 * (card - 1) - 1.5, -13 - 3 + 1.75, 3.1);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickDrive(1, at.x(), at.y()); }), card);
    Click(at);
    EXPECT_EQ(side(1).Path, mine);
    WaitIdle();
    EXPECT_EQ(side(1).History.last(), mine + kAllFilesMask);
    EXPECT_EQ(side(2).Path, other);
}

// The rows of the new folder go in only once the old ones have turned away.
TEST_F(PickingTest, DoubleClickOnAFolderEntersItAfterTheTurn) {
    MakeTree();
    Start(Root() + QStringLiteral("A/"));
    FilePanel& p = side(1);
    ASSERT_EQ(p.Rows.size(), 4u);
    ASSERT_EQ(p.Rows[1].Name, QStringLiteral("B"));
    WaitRowPlaced(2);

    struct Shown {
        int turn;
        size_t rows;
    };
    std::vector<Shown> frames;
    view()->onFramePainted = [&] {
        gaps_.Painted();
        frames.push_back({p.TurnAngle, p.Rows.size()});
    };
    DoubleClick(RowPixel(1, 2));
    EXPECT_EQ(p.Path, Root() + QStringLiteral("A/B/"));
    EXPECT_GT(p.TurnAngle, 0);
    EXPECT_EQ(p.Rows.size(), 4u);
    WaitIdle();
    view()->onFramePainted = [this] { gaps_.Painted(); };

    ASSERT_EQ(p.Rows.size(), 2u);
    EXPECT_EQ(CursorName(1), QStringLiteral("b1.txt"));
    size_t exchanged = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].rows == 2) {
            exchanged = i;
            break;
        }
    ASSERT_LT(exchanged, frames.size());
    // Each entry holds the angle a frame left behind (the frame steps it by 6): the old rows
    // turned all the way, and the new ones came in turned and turning back.
    ASSERT_GE(exchanged, 2u) << "no frame of the turn was drawn";
    EXPECT_GT(frames[0].turn, 0);
    for (size_t i = 0; i < exchanged; ++i)
        EXPECT_GE(frames[i].turn, 0) << "frame " << i;
    EXPECT_EQ(frames[exchanged - 1].turn, 0) << "the old rows went before they had turned away";
    EXPECT_LT(frames[exchanged].turn, 0) << "the new rows must turn in";
    for (size_t i = exchanged; i < frames.size(); ++i)
        EXPECT_LE(frames[i].turn, 0) << "frame " << i;
}

// Up, back and forward: going back to a parent puts the cursor on the folder left; forward
// puts it on the folder the history goes on into.
TEST_F(PickingTest, KeysWalkUpBackAndForwardThroughTheHistory) {
    MakeTree();
    Start(Root() + QStringLiteral("A/"));
    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* path;   // relative to the temporary folder; "Drive" for the drive list
        const char* cursor; // name of the cursor row; null: not checked
        int historyPos;
    };
    const Step steps[] = {
        {"Right to B", Qt::Key_Right, Qt::NoModifier, "A/", "B", 2},
        {"Enter B", Qt::Key_Return, Qt::NoModifier, "A/B/", "b1.txt", 3},
        {"back to A", Qt::Key_Left, Qt::AltModifier, "A/", "B", 2},
        {"forward to B, no entry after it", Qt::Key_Right, Qt::AltModifier, "A/B/", "b1.txt", 3},
        {"back to A again", Qt::Key_Left, Qt::AltModifier, "A/", "B", 2},
        {"back to the drives", Qt::Key_Left, Qt::AltModifier, "Drive", nullptr, 1},
        {"forward to A, the next entry goes into B", Qt::Key_Right, Qt::AltModifier, "A/", "B", 2},
        {"Enter B again", Qt::Key_Return, Qt::NoModifier, "A/B/", "b1.txt", 3},
        {"Backspace up to A", Qt::Key_Backspace, Qt::NoModifier, "A/", "B", 4},
    };
    FilePanel& p = side(1);
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        WaitIdle();
        const QString path =
            QLatin1String(s.path) == QLatin1String("Drive") ? kDrivePath : Root() + QLatin1String(s.path);
        EXPECT_EQ(p.Path, path) << s.what;
        EXPECT_EQ(p.HistoryPos, s.historyPos) << s.what;
        if (s.cursor != nullptr) {
            EXPECT_EQ(CursorName(1), QString::fromLatin1(s.cursor)) << s.what;
        }
    }
    EXPECT_EQ(p.History.size(), 4);
}

TEST_F(PickingTest, TabSwitchesTheActiveSideAndTheToolbarSlidesOver) {
    MakeTree();
    Start(Root() + QStringLiteral("A/"));
    SceneState& s = scene();
    ASSERT_EQ(s.ActiveSide, 1);
    ASSERT_EQ(s.ToolbarX, ToolbarTarget(1, s.Width));
    for (int active : {2, 1}) {
        const float from = s.ToolbarX;
        const float target = ToolbarTarget(active, s.Width);
        std::vector<float> seen;
        view()->onFramePainted = [&] {
            gaps_.Painted();
            seen.push_back(s.ToolbarX);
        };
        Key(Qt::Key_Tab);
        EXPECT_EQ(s.ActiveSide, active);
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.ToolbarX == target; }, 10000)) << s.ToolbarX;
        view()->onFramePainted = [this] { gaps_.Painted(); };
        // It slides: some frames show it on the way, each one nearer the target.
        const auto between = std::count_if(seen.begin(), seen.end(), [&](float x) {
            return std::min(from, target) < x && x < std::max(from, target);
        });
        EXPECT_GE(between, 3) << "side " << active;
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(std::abs(seen[i] - target), std::abs(seen[i - 1] - target));
    }
}

TEST_F(PickingTest, HoveringAToolbarButtonMarksAndSpinsIt) {
    MakeTree();
    Start(Root() + QStringLiteral("A/"));
    SceneState& s = scene();
    for (const SceneWidget::ToolbarButton& b : SceneWidget::ToolbarButtons()) {
        const QPoint at = ScenePixel(s.ToolbarX - 155 + b.offset + (b.boxLeft + b.boxRight) / 2, 2.5 - 1);
        EXPECT_EQ(Picked([&](Picker& k) { return k.PickToolbar(at.x(), at.y()); }), b.hoverId) << b.label;
        // The pointer itself goes there too: the window drops the hover when the pointer is off it.
        QCursor::setPos(view()->mapToGlobal(at));
        Hover(at);
        EXPECT_EQ(s.HoveredButton, b.hoverId) << b.label;
        EXPECT_TRUE(QTest::qWaitFor(
                        [&] {
                            // Another test program on the same X server may take the pointer
                            // meanwhile, and the hover goes with it: put the pointer back.
                            if (s.HoveredButton != b.hoverId) {
                                QCursor::setPos(view()->mapToGlobal(at));
                                Hover(at);
                            }
                            return s.ButtonAngles[size_t(b.angleIndex)] > 0;
                        },
                        5000))
            << b.label;
    }
}

} // namespace
} // namespace zev::test

namespace zev::test {
namespace {

TEST_F(PickingTest, SelectionStripEntriesAreHitAndALeftClickRemovesOne) {
    MakeTree();
    MainWindow& window = Start(Root() + QStringLiteral("A/"));
    SceneState& s = window.scene();
    const QString dir = Root() + QStringLiteral("A/");
    panels().Selection = {Sinfo{0, QStringLiteral("text"), QStringLiteral("first.txt"), dir, false},
                          Sinfo{0, QStringLiteral("text"), QStringLiteral("second.txt"), dir, false}};
    WaitFrames(2);

    // Entries stand two to a column from (-155, 19 - 0.3 H): the second one 8 units lower.
    const QPoint first = ScenePixel(-155 + 2, 19 - 0.3 * s.Height, -0.1);
    const QPoint second = ScenePixel(-155 + 2, 19 - 0.3 * s.Height - 8, -0.1);
    const QPoint between = ScenePixel(-155 + 2, 19 - 0.3 * s.Height - 4, -0.1);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickSelectionStrip(first.x(), first.y()); }), 1);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickSelectionStrip(second.x(), second.y()); }), 2);
    EXPECT_EQ(Picked([&](Picker& k) { return k.PickSelectionStrip(between.x(), between.y()); }), 0);

    Hover(second);
    EXPECT_EQ(panels().StripHover, 2);
    EXPECT_EQ(window.statusPanel(0)->text(), QStringLiteral("second.txt"));
    Click(first);
    ASSERT_EQ(panels().Selection.size(), 1u);
    EXPECT_EQ(panels().Selection[0].Name, QStringLiteral("second.txt"));
}

} // namespace
} // namespace zev::test
