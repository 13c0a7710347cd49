// Labels in every script: display order of right-to-left names, joined Arabic letters, marks
// kept with their letters, colour emoji, visible control characters, and the label rules on
// shaped text.
#include "text/label_shaping.h"

#include "platform/font_files.h"
#include "text/glyph_store.h"
#include "text/scene_font.h"
#include "text/visible_text.h"
#include "text_test_support.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <vector>

namespace zev {
namespace {

class LabelShapingTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_.SetFallbackLookup(InstalledFontFallback());
        store_.LoadFromFile(test::LiberationFile(), 8);
        ASSERT_TRUE(store_.IsLoaded());
    }
    // Skips when no installed font covers the script (the packages list installs them).
    static bool Covered(char32_t c) { return FindFontFileWithCodePoint(c).has_value(); }

    // The clusters of a line from left to right, one entry per cluster.
    std::vector<int> VisualClusters(const QString& text) {
        std::vector<int> out;
        for (const LabelShaper::Placed& p : shaper_.ShapeLine(text).glyphs)
            if (out.empty() || out.back() != p.cluster)
                out.push_back(p.cluster);
        return out;
    }
    unsigned GlyphAt(const QString& text, int cluster) {
        for (const LabelShaper::Placed& p : shaper_.ShapeLine(text).glyphs)
            if (p.cluster == cluster)
                return p.glyph;
        return 0;
    }

    GlyphStore store_;
    LabelShaper shaper_{store_};
};

TEST_F(LabelShapingTest, NamesAreShownInDisplayOrder) {
    if (!Covered(U'ש') || !Covered(U'م'))
        GTEST_SKIP() << "no font with Hebrew and Arabic letters";
    struct Case {
        const char* what;
        QString text;
        std::vector<int> clusters; // logical positions, left to right on screen
        bool rightToLeft;
    };
    const Case cases[] = {
        {"Latin", QStringLiteral("ab.c"), {0, 1, 2, 3}, false},
        // The name starts with a Hebrew letter: the line runs right to left, "txt" stays readable.
        {"Hebrew", QStringLiteral("שלום.txt"), {5, 6, 7, 4, 3, 2, 1, 0}, true},
        {"Arabic", QStringLiteral("مرحبا.txt"), {6, 7, 8, 5, 4, 3, 2, 1, 0}, true},
        // A Latin start keeps the line left to right; the Hebrew word inside is reversed.
        {"Hebrew inside Latin", QStringLiteral("ab שלום.c"), {0, 1, 2, 6, 5, 4, 3, 7, 8}, false},
        {"numbers in Hebrew", QStringLiteral("אב 12"), {3, 4, 2, 1, 0}, true},
        // An override inside a name is not obeyed: ".exe" must not pass for ".jpg".
        {"override", QStringLiteral("x\u202Egpj.exe"), {0, 1, 2, 3, 4, 5, 6, 7, 8}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisualClusters(c.text), c.clusters) << c.what;
        EXPECT_EQ(shaper_.ShapeLine(c.text).rightToLeft, c.rightToLeft) << c.what;
    }
}

TEST_F(LabelShapingTest, ArabicLettersTakeTheirJoiningForms) {
    if (!Covered(U'م'))
        GTEST_SKIP() << "no font with Arabic letters";
    const QString word = QStringLiteral("مرحبا");
    // Meem starts the word (initial form), hah sits inside it (medial form): neither may be the
    // letter's isolated glyph.
    EXPECT_NE(GlyphAt(word, 0), GlyphAt(QStringLiteral("م"), 0));
    EXPECT_NE(GlyphAt(word, 2), GlyphAt(QStringLiteral("ح"), 0));
    EXPECT_NE(GlyphAt(word, 0), 0u);
}

TEST_F(LabelShapingTest, CombiningMarksStayWithTheirLetter) {
    // e + combining acute is one cluster as wide as "é".
    const LabelShaper::Line decomposed = shaper_.ShapeLine(QStringLiteral("e\u0301"));
    for (const LabelShaper::Placed& p : decomposed.glyphs)
        EXPECT_EQ(p.cluster, 0);
    EXPECT_NEAR(decomposed.width, shaper_.ShapeLine(QStringLiteral("é")).width, 1.0f);

    // A long name of such clusters breaks between clusters only: no line starts with the mark.
    QString name;
    for (int i = 0; i < 40; ++i)
        name += QStringLiteral("e\u0301");
    const LabelImage label = shaper_.Compose(name, {0, 0, 255});
    ASSERT_EQ(label.lines, 2);
    EXPECT_NE(label.secondLine.front(), QChar(0x0301));
    EXPECT_NE(label.firstLine.back(), QChar(u'e'));
}

TEST_F(LabelShapingTest, EmojiComeInColour) {
    if (!FindColourFontFileWithCodePoint(0x1F600))
        GTEST_SKIP() << "no colour emoji font";
    const LabelShaper::Line line = shaper_.ShapeLine(QStringLiteral("😀"));
    ASSERT_EQ(line.glyphs.size(), 1u);
    EXPECT_TRUE(FT_HAS_COLOR(line.glyphs[0].face));
    EXPECT_GT(line.width, 4);

    // Drawn in a blue label, the face still shows its yellow.
    const LabelImage label = shaper_.Compose(QStringLiteral("😀.png"), {0, 0, 255});
    int yellow = 0;
    for (std::size_t i = 0; i + 3 < label.rgba.size(); i += 4)
        if (label.rgba[i + 3] > 128 && label.rgba[i] > 150 && label.rgba[i + 1] > 120 &&
            label.rgba[i + 2] < 120)
            ++yellow;
    EXPECT_GT(yellow, 5);
}

TEST(VisibleControls, ControlCharactersBecomePictures) {
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("plain name.txt"), QStringLiteral("plain name.txt")},
        {QStringLiteral("a\nb"), QStringLiteral("a\u240Ab")},
        {QStringLiteral("\tx\r"), QStringLiteral("\u2409x\u240D")},
        {QString(QChar(u'\0')) + QStringLiteral("z"), QStringLiteral("\u2400z")},
        {QStringLiteral("del\x7F"), QStringLiteral("del\u2421")},
        {QStringLiteral("c1\u0085"), QStringLiteral("c1\uFFFD")},
        {QStringLiteral("ü ש 😀"), QStringLiteral("ü ש 😀")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleControls(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(HasControls(c.in), c.in != c.out) << c.in.toStdString();
    }
}

TEST_F(LabelShapingTest, ControlCharactersAreDrawn) {
    if (!Covered(0x240A))
        GTEST_SKIP() << "no font with control pictures";
    // The newline takes room of its own instead of vanishing.
    EXPECT_GT(shaper_.ShapeLine(QStringLiteral("a\nb")).width,
              shaper_.ShapeLine(QStringLiteral("ab")).width + 3);
    const LabelImage label = shaper_.Compose(QStringLiteral("a\nb"), {0, 0, 255});
    EXPECT_EQ(label.firstLine, QStringLiteral("a\u240Ab"));
}

// Every label keeps its ink inside the quad it is drawn with, and the lines follow the rules.
TEST_F(LabelShapingTest, LabelLinesFollowTheRulesAndStayInTheirQuad) {
    struct Case {
        const char* what;
        QString name;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {"short", QStringLiteral("a.txt"), 1, false},
        // No delimiter: the top line keeps its overflowing letter and reaches past 100 pixels.
        {"wide top line", QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), 2, true},
        {"two lines", QStringLiteral("Quarterly report for the board.docx"), 2, false},
        {"three lines' worth",
         QStringLiteral("Quarterly report for the board, draft 7 (final) - reviewed.docx"), 2, true},
        {"Hebrew, two lines", QStringLiteral("דוח_רבעוני_לדירקטוריון_טיוטה.txt"), 2, false},
        {"Arabic, cut", QStringLiteral("تقرير_ربع_سنوي_لمجلس_الإدارة_مسودة_نهائية_مراجعة_أخيرة.txt"), 2,
         true},
    };
    for (const Case& c : cases) {
        const LabelImage label = shaper_.Compose(c.name, {0, 0, 255});
        EXPECT_EQ(label.lines, c.lines) << c.what;
        EXPECT_EQ(label.secondLine.endsWith(QStringLiteral("...")), c.cut) << c.what;
        if (!c.cut) {
            EXPECT_EQ(label.firstLine + label.secondLine, c.name) << c.what;
        }
        const int width = kLabelTextureWidth;
        int ink = 0;
        for (int y = 0; y < label.height; ++y)
            for (int x = 0; x < width; ++x) {
                if (label.rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] == 0)
                    continue;
                ++ink;
                EXPECT_TRUE(x >= label.left && x < label.right) << c.what << " ink at column " << x;
            }
        EXPECT_GT(ink, 20) << c.what;
    }
}

} // namespace
} // namespace zev
