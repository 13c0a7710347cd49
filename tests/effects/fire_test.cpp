#include "scene/fire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zev {
namespace {

struct Rgba {
    int r, g, b, a;
};

Rgba Unpack(std::uint32_t c) {
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24)};
}

// Entries worked out by hand from the gradient rules: white -> (255, 50, 0) over 255 steps lands
// 5 steps per entry from 100 on (entry 100 holds step 4: 255 - 4 * 205/255 = 251.8); orange-red
// -> yellow over 205 steps from 126; yellow -> pale yellow over 155 steps from 152.
TEST(FirePalette, MatchesTheGradients) {
    MyFireRoutine fire(1);
    fire.ResetFire(8);
    struct Case {
        int index;
        Rgba expected;
    };
    const Case cases[] = {
        {0, {252, 255, 255, 127}},   {99, {252, 255, 255, 127}},  {100, {255, 251, 251, 255}},
        {110, {255, 211, 201, 255}}, {120, {255, 171, 151, 255}}, {125, {255, 151, 126, 255}},
        {126, {255, 54, 0, 255}},    {140, {255, 110, 0, 255}},   {151, {255, 154, 0, 255}},
        {152, {255, 255, 3, 255}},   {176, {255, 255, 75, 255}},  {202, {255, 255, 154, 255}},
        {203, {0, 0, 0, 0}},         {255, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgba got = Unpack(fire.Palette()[std::size_t(c.index)]);
        EXPECT_EQ(got.r, c.expected.r) << "entry " << c.index;
        EXPECT_EQ(got.g, c.expected.g) << "entry " << c.index;
        EXPECT_EQ(got.b, c.expected.b) << "entry " << c.index;
        EXPECT_EQ(got.a, c.expected.a) << "entry " << c.index;
    }
}

// The rise as the rules state it: one in-place pass over the cells in increasing order.
void ReferenceRise(std::vector<std::uint8_t>& d, int w, int h) {
    for (int t = 3 * w + 1; t <= 3 * w + w * (h - 4); ++t)
        d[std::size_t(t)] =
            std::uint8_t((d[std::size_t(t - w - 1)] + 2 * d[std::size_t(t - w)] + d[std::size_t(t - w + 1)] +
                          2 * d[std::size_t(t - 2 * w)] + 2 * d[std::size_t(t)]) /
                         8);
}

TEST(FireStep, SparksRiseAndPixelsFollowTheRules) {
    // An odd width, so the rows do not line up with any stretch the step might process at once.
    constexpr int w = 37;
    MyFireRoutine fire(20240607);
    fire.ResetFire(w);
    ASSERT_EQ(fire.HeatHeight(), 204);
    ASSERT_EQ(fire.Heat().size(), std::size_t(w) * 204);
    std::vector<std::uint8_t> image(MyFireRoutine::ImageBytes(w), 0xAB);

    for (int step = 0; step < 6; ++step) {
        std::vector<std::uint8_t> before(fire.Heat().begin(), fire.Heat().end());
        fire.StepFire(image);
        const auto heat = fire.Heat();

        // Sparks only touch the three bottom rows, with heat 20 ... 243; a cell keeps its old
        // heat or gets a new spark.
        int sparks = 0;
        for (int i = 0; i < 3 * w; ++i) {
            if (heat[std::size_t(i)] != before[std::size_t(i)]) {
                ++sparks;
                EXPECT_GE(heat[std::size_t(i)], 20);
                EXPECT_LE(heat[std::size_t(i)], 243);
            }
        }
        EXPECT_GT(sparks, 0) << "step " << step;

        // Everything above the spark rows follows the in-place rise from the new spark rows.
        std::vector<std::uint8_t> expected = before;
        std::copy(heat.begin(), heat.begin() + 3 * w, expected.begin());
        ReferenceRise(expected, w, 204);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), heat.begin())) << "step " << step;

        // Pixel k shows cell 3w + 1 + k in palette colours, bytes R, G, B, A.
        for (int k = 0; k < w * 200; ++k) {
            const std::uint32_t c = fire.Palette()[heat[std::size_t(3 * w + 1 + k)]];
            const std::uint8_t* p = &image[std::size_t(4 * k)];
            ASSERT_TRUE(p[0] == (c & 0xFF) && p[1] == ((c >> 8) & 0xFF) && p[2] == ((c >> 16) & 0xFF) &&
                        p[3] == (c >> 24))
                << "pixel " << k << " step " << step;
        }
    }
    // Heat reached the visible rows and climbed more than one row per step.
    EXPECT_GT(fire.Heat()[std::size_t(3 * w + w / 2)], 0);
    EXPECT_GT(fire.Heat()[std::size_t(12 * w + w / 2)], 0);
    // The spare bytes after the pixels are never written.
    EXPECT_TRUE(std::all_of(image.end() - 8, image.end(), [](std::uint8_t b) { return b == 0xAB; }));

    // A resize starts cold; a buffer too small for the width is not written at all.
    fire.ResetFire(50);
    EXPECT_EQ(fire.Heat().size(), std::size_t(50) * 204);
    EXPECT_TRUE(std::all_of(fire.Heat().begin(), fire.Heat().end(), [](std::uint8_t b) { return b == 0; }));
    std::fill(image.begin(), image.end(), 0xAB);
    fire.StepFire(image);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

} // namespace
} // namespace zev
