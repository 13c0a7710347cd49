/*
 * Checks the pure rules behind the panel scene: how WaveNet changes the heights of a 4x4 card net
 * row by row, which label colour a file name gets, how a path splits into header pieces with end
 * offsets, and which glow RowGlow gives a row for the cursor, a selection and hovered buttons.
 * Each test walks a table of cases and tags failures with the case, so a new rule is added as one
 * more table row.
 */
#include "scene/nurbs_card.h"
#include "scene/panel_drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace zev {
namespace {

TEST(WaveNet, EachRowMovesTowardsTheOneAboveAndTheTopRowTakesTheEdge) {
    struct Case {
        // Index j is the row; every column i starts from the same height profile, so all four
        // columns must come out alike.
        std::array<float, 4> column; // z of rows 0..3
        double angle, amplitude;
        std::array<float, 4> expected;
    };
    // Worked case two: amplitude 2 weights a row twice against the row above, so row 2 becomes
    // (2·0 + 6)/3 = 2, and the top row takes 2·sin(0 deg) + 3.31 = 3.31. The last case gives
    // 2·sin(45 deg) + 3.31 ≈ 4.7242, and row 0 is (2·6 + 3)/3 = 5 from row 1's old value 3.
    const Case cases[] = {
        {{0, 0, 0, 0}, 180, 2, {0, 0, 0, 5.31f}},  // edge = 2 sin(90 deg) + 3.31
        {{0, 0, 0, 6}, 0, 2, {0, 0, 2, 3.31f}},    // (2 z + above) / 3 with amplitude 2
        {{0, 0, 3, 6}, 360, 3, {0, 2, 5, 3.31f}},  // (z + 2 above) / 3 with amplitude 3
        {{6, 3, 0, 0}, 90, 2, {5, 2, 0, 4.7242f}}, // rows use the old value of the row above
    };
    for (const Case& c : cases) {
        CardNet net;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // x and y hold the column and row index so the checks below can prove WaveNet
                // moves only z.
                net[i][j][0] = float(i);
                net[i][j][1] = float(j);
                net[i][j][2] = c.column[j];
            }
        WaveNet(net, c.angle, c.amplitude);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                EXPECT_NEAR(net[i][j][2], c.expected[j], 1e-3) << "column " << i << " row " << j;
                EXPECT_EQ(net[i][j][0], float(i));
                EXPECT_EQ(net[i][j][1], float(j));
            }
    }
}

TEST(WaveNet, AButtonCardLosesItsCurvatureAcrossColumnsOnceItHasWaved) {
    CardNet net;
    // The spot checks pin the starting shape before any wave, so a later failure points at WaveNet
    // rather than at InitButtonCard.
    InitButtonCard(net);
    EXPECT_NEAR(net[0][0][0], -8.8, 1e-5);
    EXPECT_NEAR(net[3][3][1], 5.6, 1e-5);
    EXPECT_NEAR(net[1][2][2], 5.908, 1e-3);
    EXPECT_NEAR(net[3][2][2], 3.31, 1e-3);
    // 45 calls with angles 900, 880, …, 20 at amplitude 3; afterwards every column must equal
    // column 0 in each row within 1e-3.
    for (int angle = 900; angle > 0; angle -= 20)
        WaveNet(net, angle, 3);
    for (int j = 0; j < 4; ++j)
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR(net[i][j][2], net[0][j][2], 1e-3) << i << "," << j;
}

TEST(LabelColour, ByExtensionWithoutCase) {
    const Rgb nearBlack{0, 0.05f, 0.05f}, green{0, 0.65f, 0.15f}, purple{0.5f, 0.05f, 0.55f}, blue{0, 0, 1};
    struct Case {
        const char* name;
        bool directory;
        Rgb expected;
    };
    // "file." has an empty extension and gets near-black like a folder, "exe" has no dot so the
    // whole name is matched, ".zip" is still an archive, and in "zip.txt" only the part after the
    // last dot counts.
    const Case cases[] = {
        {"archive.zip", true, nearBlack}, // directories are near-black whatever their name
        {"file.", false, nearBlack},      // empty extension
        {"setup.EXE", false, green},      {"exe", false, green}, // no dot: the whole name
        {"a.tar.RAR", false, purple},     {"x.cab", false, purple}, {"y.Arj", false, purple},
        {".zip", false, purple},          {"README", false, blue},  {"photo.jpg", false, blue},
        {"zip.txt", false, blue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelColour(QString::fromUtf8(c.name), c.directory), c.expected) << c.name;
}

TEST(PathPieces, RootPieceThenFolders) {
    struct Case {
        const char* path;
        std::vector<PathPiece> pieces;
    };
    // The number in each piece counts path characters up to and including the slash that closes
    // that folder: "/home/" is 6 and "/home/ann/" is 10. A trailing name without a closing slash
    // adds no piece, and a path not starting with a slash, such as "Drive", gives none.
    const Case cases[] = {
        {"/home/ann/", {{"/", 1}, {"home", 6}, {"/ann", 10}}},
        {"/", {{"/", 1}}},
        {"Drive", {}},
        {"/a.zip/sub dir/", {{"/", 1}, {"a.zip", 7}, {"/sub dir", 15}}},
        {"/home/ann/no-trailing", {{"/", 1}, {"home", 6}, {"/ann", 10}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathPieces(QString::fromUtf8(c.path)), c.pieces) << c.path;
}

TEST(RowGlow, CursorSelectionAndHoveredButtons) {
    using Glow = std::optional<std::array<float, 4>>;
    // Pulse factors in the form the expected glows use: the angle 60 enters as sin(60·3.14/360),
    // and p180 is the same for three times that angle.
    const double p60 = std::sin(60 * 3.14 / 360);
    const double p180 = std::sin(180 * 3.14 / 360);
    struct Case {
        const char* what;
        int side, activeSide;
        bool cursor, selected, selection;
        int hovered;
        int angleIndex;
        float angle;
        Glow expected;
    };
    // A cursor row glows (0.5, 0.5, 1). A hovered button pulses the cursor row's green and blue as
    // 0.3·p + 0.7 only on the side the case names: left buttons on side 2, right ones on side 1,
    // delete on the active side. Move or copy over selected rows uses 0.6·p + 0.4 and 0.3·p + 0.6,
    // and the "faster, red" cases expect red 1 and p180 although the stored angle is still 60.
    const Case cases[] = {
        {"plain row", 1, 1, false, false, false, kHoverNone, 0, 0, std::nullopt},
        {"cursor", 1, 1, true, false, false, kHoverNone, 0, 0, Glow{{0.5f, 0.5f, 1, 1}}},
        {"left copy hovered: cursor of side 2 pulses", 2, 1, true, false, false, kHoverLeftCopy,
         kAngleLeftCopy, 60, Glow{{1, float(0.3 * p60 + 0.7), float(0.3 * p60 + 0.7), 1}}},
        {"left copy hovered: side 1 stays", 1, 1, true, false, false, kHoverLeftCopy, kAngleLeftCopy, 60,
         Glow{{0.5f, 0.5f, 1, 1}}},
        {"right move hovered: cursor of side 1 pulses", 1, 2, true, false, false, kHoverRightMove,
         kAngleRightMove, 60, Glow{{1, float(0.3 * p60 + 0.7), float(0.3 * p60 + 0.7), 1}}},
        {"delete on the active side", 2, 2, true, false, false, kHoverDelete, kAngleDelete, 60,
         Glow{{1, float(0.3 * p60 + 0.7), float(0.3 * p60 + 0.7), 1}}},
        {"delete on the other side", 1, 2, true, false, false, kHoverDelete, kAngleDelete, 60,
         Glow{{0.5f, 0.5f, 1, 1}}},
        {"selected row", 1, 1, false, true, true, kHoverNone, 0, 0, Glow{{1, 0.25f, 0.25f, 1}}},
        {"selected cursor row", 1, 1, true, true, true, kHoverNone, 0, 0, Glow{{0.7f, 0.25f, 0.5f, 1}}},
        {"unselected cursor row with a selection", 1, 1, true, false, true, kHoverNone, 0, 0,
         Glow{{0.5f, 0.5f, 1, 1}}},
        {"left move over selected rows of side 2", 2, 1, false, true, true, kHoverLeftMove, kAngleLeftMove,
         60, Glow{{0.8f, float(0.6 * p60 + 0.4), float(0.3 * p60 + 0.6), 1}}},
        {"left move over selected rows of side 1: faster, red", 1, 1, false, true, true, kHoverLeftMove,
         kAngleLeftMove, 60, Glow{{1, float(0.6 * p180 + 0.4), float(0.3 * p180 + 0.6), 1}}},
        {"right copy over selected rows of side 2: faster, red", 2, 1, false, true, true, kHoverRightCopy,
         kAngleRightCopy, 60, Glow{{1, float(0.6 * p180 + 0.4), float(0.3 * p180 + 0.6), 1}}},
    };
    for (const Case& c : cases) {
        RowGlowInput in;
        in.Side = c.side;
        in.ActiveSide = c.activeSide;
        in.IsCursor = c.cursor;
        in.Selected = c.selected;
        in.SelectionNotEmpty = c.selection;
        in.HoveredButton = c.hovered;
        // Only the hovered button's slot in ButtonAngles is set; cases without a button write 0
        // into slot 0.
        in.ButtonAngles[static_cast<std::size_t>(c.angleIndex)] = c.angle;
        const Glow glow = RowGlow(in);
        // ASSERT rather than EXPECT, so a missing glow ends the case before it is dereferenced.
        ASSERT_EQ(glow.has_value(), c.expected.has_value()) << c.what;
        if (glow) {
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR((*glow)[i], (*c.expected)[i], 1e-4) << c.what << " component " << i;
        }
    }
}

} // namespace
} // namespace zev
