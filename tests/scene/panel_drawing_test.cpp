#include "offscreen_scene.h"
#include "scene/icon_textures.h"
#include "scene/nurbs_card.h"

#include <gtest/gtest.h>

namespace zev {
namespace {

using test::WorldToPixel;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

Finfo Row(const QString& name, bool directory, const QString& icon) {
    Finfo row;
    row.Name = name;
    row.IsDirectory = directory ? 1 : 0;
    row.IconName = icon;
    row.TypeName = directory ? QStringLiteral("folder") : QStringLiteral("document");
    return row;
}

// Pixels of the rectangle (image coordinates) for which the predicate holds.
template <typename Pred> int Count(const QImage& image, QRect r, Pred pred) {
    int n = 0;
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(image.pixel(x, y)))
                ++n;
    return n;
}

bool Dark(QRgb c) {
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool Blue(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 120 && qGreen(c) < 120;
}
bool Red(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

class PanelDrawingTest : public testing::Test {
protected:
    void SetUp() override {
        if (!scene_.Create(kWidth, kHeight))
            GTEST_SKIP() << "no OpenGL context";
        ASSERT_EQ(scene_.state.LineWidth, 4); // three tiles a line
    }

    // World point of a place inside the cell of row k of the left panel (cell coordinates:
    // origin at the cell's lower left, the tile from (4.2, 3.2) to (13.8, 12.8)).
    QPoint CellPixel(int k, double x, double y) const {
        const int d = scene_.state.LineWidth - 1;
        return WorldToPixel(-155 + 6 + (k % d) * 37 + x, -13 - 18 - (k / d) * 24 + y);
    }

    void Fill(int side, std::vector<Finfo> rows, int cursor) {
        FilePanel& panel = scene_.panels.Side(side);
        panel.Rows = std::move(rows);
        panel.Cursor = cursor;
        panel.First = panel.End = 0;
        FitWindow(int(panel.Rows.size()), scene_.state.Lines, panel.End, panel.First, cursor,
                  scene_.state.LineWidth, false);
        scene_.MakeCurrent();
        MakeRowTextures(panel.Rows, panel.TypeTextures);
    }

    test::OffscreenScene scene_;
};

TEST_F(PanelDrawingTest, TilesGlowLabelsAndTheFrontFrame) {
    // Icons the theme does not have: the built-in sheet and folder pictures.
    Fill(1,
         {Row(QStringLiteral("alpha.txt"), false, QStringLiteral("zev-test-sheet")),
          Row(QStringLiteral("Docs"), true, QStringLiteral("zev-test-folder")),
          Row(QStringLiteral("c.zip"), false, QStringLiteral("zev-test-sheet"))},
         2);
    scene_.panels.Side(1).Path = QStringLiteral("/tmp/");
    const QImage frame = scene_.Frame(true);

    // The folder tile sits in the second cell, the sheet in the first.
    const QRgb folder = frame.pixel(CellPixel(1, 9.0, 6.8));
    EXPECT_GT(qRed(folder), 200);
    EXPECT_LT(qBlue(folder), 160);
    const QRgb sheet = frame.pixel(CellPixel(0, 9.0, 6.8));
    EXPECT_GT(qBlue(sheet), 200);

    // The cursor row (the second) glows blue around its tile; the first does not.
    const QRgb glow = frame.pixel(CellPixel(1, 2, 8));
    EXPECT_GT(qBlue(glow) - qRed(glow), 25);
    const QRgb plain = frame.pixel(CellPixel(0, 2, 8));
    EXPECT_GT(qRed(plain), 240);
    EXPECT_GT(qBlue(plain), 240);

    // Labels hang below the tiles: the file's in blue, the directory's near-black.
    const auto labelBox = [&](int k) {
        const QPoint origin = CellPixel(k, 0, 0);
        return QRect(origin.x() - 20, origin.y() - 7, 100, 30);
    };
    EXPECT_GT(Count(frame, labelBox(0), Blue), 10);
    EXPECT_EQ(Count(frame, labelBox(0), Dark), 0);
    EXPECT_GT(Count(frame, labelBox(1), Dark), 10);

    // The frame of the front side: its divider stands 4 units right of the middle; with the
    // right side in front, 5 units left of it.
    const auto dividerAt = [&](const QImage& image, double x) {
        const QPoint p = WorldToPixel(-155 + x, -13 + 1);
        return Count(image, QRect(p.x() - 1, p.y() - 2, 3, 5), Dark) > 0;
    };
    EXPECT_TRUE(dividerAt(frame, kWidth * 0.15 + 4));
    EXPECT_FALSE(dividerAt(frame, kWidth * 0.15 - 5));
    scene_.state.FrontSide = 2;
    const QImage back = scene_.Frame();
    EXPECT_TRUE(dividerAt(back, kWidth * 0.15 - 5));
    EXPECT_FALSE(dividerAt(back, kWidth * 0.15 + 4));

    // The half that is not active is veiled (faintly: the band's self-lit emission is still on).
    const QPoint veiled = WorldToPixel(-155 + kWidth * 0.3 - 20, -13 - 70);
    const QPoint open = WorldToPixel(-155 + 100, -13 - 70);
    EXPECT_LT(qGray(frame.pixel(veiled)), qGray(frame.pixel(open)) - 2);
    scene_.state.ActiveSide = 2;
    const QImage other = scene_.Frame();
    EXPECT_LT(qGray(other.pixel(open)), qGray(other.pixel(veiled)) - 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelDrawingTest, PathHeaderIsRedUpToTheHoveredPieceAndBlueAfterIt) {
    scene_.panels.Side(1).Path = QStringLiteral("/home/ann/");
    const QPoint from = WorldToPixel(-155 - 4, -13 + 2);
    const QRect header(from.x(), from.y() - 14, 200, 16);
    const auto lastRed = [&](const QImage& image) {
        int last = -1;
        for (int x = header.left(); x <= header.right(); ++x)
            if (Count(image, QRect(x, header.top(), 1, header.height()), Red) > 0)
                last = x;
        return last;
    };
    const auto firstBlue = [&](const QImage& image) {
        for (int x = header.left(); x <= header.right(); ++x)
            if (Count(image, QRect(x, header.top(), 1, header.height()), Blue) > 0)
                return x;
        return -1;
    };

    const QImage plain = scene_.Frame();
    EXPECT_EQ(lastRed(plain), -1);
    EXPECT_NE(firstBlue(plain), -1);

    scene_.panels.HoverPathPos[0] = 7; // the piece "home", ended by the "/" at position 6
    const QImage hovered = scene_.Frame();
    ASSERT_NE(lastRed(hovered), -1);
    ASSERT_NE(firstBlue(hovered), -1);
    EXPECT_LT(lastRed(hovered), firstBlue(hovered));
    EXPECT_LT(firstBlue(hovered), firstBlue(plain) + 80) << "blue starts at \"/ann\"";
}

TEST_F(PanelDrawingTest, DriveCardsAreNurbsPatchesWithTheirLabels) {
    const QPoint a = WorldToPixel(-155 + 5 - 6, -13 - 3 + 0.5);
    const QPoint b = WorldToPixel(-155 + 5 + 3, -13 - 3 + 3.5);
    const QRect card(QPoint(a.x(), b.y()), QPoint(b.x(), a.y()));
    const auto notWhite = [](QRgb c) { return qGray(c) < 200; };
    EXPECT_EQ(Count(scene_.Frame(), card, notWhite), 0);

    scene_.panels.Drives.Reset({QStringLiteral("/")});
    scene_.MakeCurrent();
    MakeDriveTextures(scene_.panels.Drives);
    EXPECT_GT(Count(scene_.Frame(true), card, notWhite), 15);
    ASSERT_NE(scene_.renderer->nurbs(), nullptr);
    EXPECT_FALSE(scene_.renderer->nurbs()->Failed());

    // The cards of the other side, drawn after the blue label of a file on this side, keep
    // their own colours.
    Fill(1, {Row(QStringLiteral("a.txt"), false, QStringLiteral("text-plain"))}, 1);
    const QRect otherCard = card.translated(int((kWidth * 0.15 + 9) / (0.3 * 250 / 240)), 0);
    const QImage frame = scene_.Frame(true);
    EXPECT_GT(Count(frame, otherCard, notWhite), 15);
    EXPECT_EQ(Count(frame, otherCard, Blue), 0);
}

TEST_F(PanelDrawingTest, AFrameLooksOnlyAtTheRowsNearTheWindow) {
    std::vector<Finfo> rows(100000, Row(QStringLiteral("file.txt"), false, QStringLiteral("text-plain")));
    Fill(1, std::move(rows), 50000);
    FilePanel& panel = scene_.panels.Side(1);
    const PanelPainter& painter = scene_.renderer->painter();
    ASSERT_GT(panel.First, 40000);

    scene_.Frame(true);
    EXPECT_GT(painter.RowsDrawn(1), 10);
    EXPECT_LT(painter.RowsVisited(1), 100);
    EXPECT_EQ(panel.Rows.front().Placed, 0);
    EXPECT_EQ(panel.Rows.back().Placed, 0);

    // Jump to the last row: the old window's rows fly up and vanish, the rest stays untouched.
    const int oldRow = panel.First + 1;
    const float oldY = panel.Rows[size_t(oldRow)].Position[1];
    panel.Cursor = 100000;
    FitWindow(100000, scene_.state.Lines, panel.End, panel.First, panel.Cursor, scene_.state.LineWidth,
              false);
    scene_.Frame(true);
    EXPECT_GT(panel.Rows[size_t(oldRow)].Position[1], oldY);
    EXPECT_LT(painter.RowsVisited(1), 150);
    for (int i = 0; i < 30; ++i)
        scene_.Frame(true);
    EXPECT_LT(painter.RowsVisited(1), 100);
    EXPECT_GT(painter.RowsDrawn(1), 0);
    EXPECT_EQ(panel.Rows[75000].Placed, 0);
}

} // namespace
} // namespace zev
