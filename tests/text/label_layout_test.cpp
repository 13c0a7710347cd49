#include "text/label_layout.h"

#include <gtest/gtest.h>

namespace zev {
namespace {

// Simple widths that keep the expected results easy to follow: '.' 4, 'i' 5, anything else 10
// (so "..." is 12 pixels and a line holds ten ordinary characters).
int TestAdvance(char32_t c) {
    switch (c) {
    case U'.':
        return 4;
    case U'i':
        return 5;
    default:
        return 10;
    }
}

struct LayoutCase {
    const char* what;
    QString name;
    QString firstLine;  // expected
    QString secondLine; // expected: name after the call
    int topX, bottomX, left, right;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.what;
}

class LayoutLabelTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutLabelTest, SplitsAndCentres) {
    const LayoutCase& c = GetParam();
    QString name = c.name;
    QString firstLine = QStringLiteral("stale");
    int topX = -99, bottomX = -99, left = -99, right = -99;
    LayoutLabel(TestAdvance, name, firstLine, topX, bottomX, left, right);
    EXPECT_EQ(firstLine, c.firstLine);
    EXPECT_EQ(name, c.secondLine);
    EXPECT_EQ(topX, c.topX);
    EXPECT_EQ(bottomX, c.bottomX);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
}

const QString kSmile = QStringLiteral("\U0001F600"); // one code point, two UTF-16 units

INSTANTIATE_TEST_SUITE_P(
    Names, LayoutLabelTest,
    testing::Values(
        // 30 + 4 + 30 = 64 pixels: one line, centred; bottomX stays 0.
        LayoutCase{"fits on one line", "abc.txt", "", "abc.txt", 18, 0, 18, 82},
        LayoutCase{"exactly the budget", "abcdefghjk", "", "abcdefghjk", 0, 0, 0, 100},
        LayoutCase{"empty name", "", "", "", 50, 0, 50, 50},
        // Overflow at 'k' (110); the last delimiter '_' is character 5 of 11, so the top line ends
        // there. The characters moved down ("efghjk") count in the second line: 90 pixels.
        LayoutCase{"break after the last delimiter", "abcd_efghjklmn", "abcd_", "efghjklmn", 25, 5, 5, 95},
        LayoutCase{"break after the last of several delimiters", "a.b-c(d)efghjkl", "a.b-c(d)", "efghjkl", 13,
                   15, 13, 87},
        // Delimiter at position 3 of 11: 11 < 15, still shortened.
        LayoutCase{"delimiter just past the first fifth", "ab_cdefghjk", "ab_", "cdefghjk", 35, 10, 10, 90},
        // Delimiter at position 2 of 11: 11 < 10 fails, so the line breaks after the overflowing
        // character as if there were no delimiter.
        LayoutCase{"delimiter too early", "a_bcdefghjklmn", "a_bcdefghjk", "lmn", -5, 35, -5, 105},
        LayoutCase{"no delimiter", "abcdefghjklmnop", "abcdefghjkl", "mnop", -5, 30, -5, 105},
        // Second line overflows at 'w' (110); dropping "w", "v", "u" brings it below 100 − 12.
        LayoutCase{"third line becomes ...", "abcdefghjklmnopqrstuvwxyzABCDEFGH", "abcdefghjkl",
                   "mnopqrst...", -5, 4, -5, 105},
        LayoutCase{"code points, not UTF-16 units, one line", kSmile.repeated(10), "", kSmile.repeated(10), 0,
                   0, 0, 100},
        LayoutCase{"code points, not UTF-16 units, two lines", kSmile.repeated(12), kSmile.repeated(11),
                   kSmile, -5, 45, -5, 105},
        LayoutCase{"Cyrillic", QStringLiteral("Отчёт_за_квартал.7z"), QStringLiteral("Отчёт_за_"),
                   QStringLiteral("квартал.7z"), 5, 3, 3, 97}));

} // namespace
} // namespace zev
