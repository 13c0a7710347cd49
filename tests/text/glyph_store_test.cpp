/*
 * Checks the glyph store against FreeType and against its own rules: line metrics, advances and
 * bitmaps after loading from a file or from memory, errors that leave the store released and
 * reloadable, bounded memory on hostile fonts, clamped sizes, shared missing-glyph bitmaps, label
 * composition, and scripts with and without a fallback lookup. Measure gives an independent
 * FreeType reference for the metric checks. CoverageOf finds where a composed label has ink, and
 * WidthOf sums advances. Both turn store output into numbers the tests can compare.
 */
#include "text/glyph_store.h"

#include "text/code_points.h"
#include "text/scene_font.h"
#include "text_test_support.h"

#include "platform/font_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace zev {
namespace {

// Every failed face load in these tests must raise exactly this message, whatever the cause: a
// missing file, garbage, an empty file, a directory or an empty buffer.
const char* const kBadFontText = "FT_New_Face failed (there is probably a problem with your font file)";

// Line metrics and layout widths measured straight from FreeType (FT_Load_Char with rendering),
// as an independent check of the store's tables.
struct ReferenceMetrics {
    int ascent = 0;
    int descent = 0;
    std::map<char32_t, int> advance;
};

// Opens its own FreeType library and face, so the reference shares no state with the store. For
// each code point below 256 that loads, it raises ascent to bitmap_top + 1 and lowers descent to
// bitmap_top - rows. A glyph with top 10 and 13 rows gives an ascent of at least 11 and a descent
// of at most -3. Code points that fail to load are skipped, so advance.at() throws for them.
ReferenceMetrics Measure(const QString& path, float size) {
    ReferenceMetrics out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("no FreeType");
    if (FT_New_Face(library, QFile::encodeName(path).constData(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        throw std::runtime_error("no face");
    }
    // FT_Load_Char maps through the selected charmap, so this makes the loop's values Unicode code
    // points.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // Char sizes are 26.6 fixed point: 8 pt becomes 512, and at 96 dpi that is 8 * 96 / 72 ≈ 10.67
    // pixels per em.
    const auto charSize = static_cast<FT_F26Dot6>(size * 64);
    FT_Set_Char_Size(face, charSize, charSize, 96, 96);
    for (char32_t c = 0; c < 256; ++c) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const int top = slot->bitmap_top;
        const int rows = static_cast<int>(slot->bitmap.rows);
        out.ascent = std::max(out.ascent, top + 1);
        out.descent = std::min(out.descent, top - rows);
        // advance.x is also 26.6, so the shift floors it to whole pixels before the left bearing
        // is added.
        out.advance[c] = static_cast<int>((slot->advance.x >> 6) + slot->bitmap_left);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

// Coverage extent of a composed label, optionally restricted to a band of rows.
struct Extent {
    // The minimums start high and the maximums at -1, so empty() stays true until one covered
    // pixel is seen.
    int minRow = INT32_MAX, maxRow = -1, minCol = INT32_MAX, maxCol = -1;
    bool empty() const { return maxRow < 0; }
};

// Pixels are two bytes each, row-major, width pixels per row, and only the second (alpha) byte
// counts as ink. The row count comes from the buffer size: 8192 bytes at width 128 is 32 rows. The
// band is [firstRow, endRow), clipped to the rows present, and the default endRow means the rest
// of the buffer.
Extent CoverageOf(const std::vector<std::uint8_t>& pixels, int width, int firstRow = 0,
                  int endRow = INT32_MAX) {
    Extent e;
    const int rows = static_cast<int>(pixels.size() / (static_cast<std::size_t>(width) * 2));
    for (int r = firstRow; r < std::min(rows, endRow); ++r)
        for (int c = 0; c < width; ++c)
            if (pixels[(static_cast<std::size_t>(r) * width + c) * 2 + 1] != 0) {
                e.minRow = std::min(e.minRow, r);
                e.maxRow = std::max(e.maxRow, r);
                e.minCol = std::min(e.minCol, c);
                e.maxCol = std::max(e.maxCol, c);
            }
    return e;
}

// Sums the store's advances over the code points ForEachCodePoint yields. This is the widest a
// line of this text can reach.
int WidthOf(GlyphStore& store, const QString& text) {
    int width = 0;
    ForEachCodePoint(text, [&](char32_t c) { width += store.Advance(c); });
    return width;
}

TEST(GlyphStoreMetrics, MatchFreeTypeAtTwoSizes) {
    for (const float size : {8.0f, 14.0f}) {
        SCOPED_TRACE(size);
        GlyphStore store;
        store.LoadFromFile(test::LiberationFile(), size);
        const ReferenceMetrics ref = Measure(test::LiberationFile(), size);
        EXPECT_EQ(store.Ascent(), ref.ascent);
        EXPECT_EQ(store.Descent(), ref.descent);
        EXPECT_EQ(store.LineHeight(), ref.ascent - ref.descent);
        // The texture holds two lines, so its height is twice the next power of two of the line
        // height.
        EXPECT_EQ(store.TextureHeight(), 2 * NextPowerOfTwo(ref.ascent - ref.descent));
        // U+00E9 is below 256, so Measure has a reference advance for it.
        for (const char32_t c : {U'A', U'W', U'g', U'i', U'.', U' ', U'\u00e9'})
            EXPECT_EQ(store.Advance(c), ref.advance.at(c)) << static_cast<unsigned>(c);
    }
    // Liberation Sans is metric-compatible with Arial: 8 pt at 96 dpi is a 10.67-pixel em.
    GlyphStore store;
    store.LoadFromFile(test::LiberationFile(), 8);
    EXPECT_GE(store.Ascent(), 10);
    EXPECT_LE(store.Ascent(), 13);
    EXPECT_LE(store.Descent(), -2);
    // By the formula checked above, 32 means the next power of two of the line height at 8 pt is
    // 16.
    EXPECT_EQ(store.TextureHeight(), 32);
    EXPECT_GT(store.Advance(U'W'), store.Advance(U'i'));
}

// Reads the same font bytes that the file load uses, so the two stores must agree exactly.
TEST(GlyphStoreMetrics, MemoryLoadEqualsFileLoad) {
    QFile file(test::LiberationFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray data = file.readAll();
    GlyphStore fromFile, fromMemory;
    fromFile.LoadFromFile(test::LiberationFile(), 8);
    fromMemory.LoadFromMemory(data.constData(), static_cast<std::size_t>(data.size()), 8);
    // The store must keep its own copy: glyphs beyond 255 are made after the caller's buffer is gone.
    data.fill('\0');
    data.clear();
    EXPECT_EQ(fromMemory.Ascent(), fromFile.Ascent());
    EXPECT_EQ(fromMemory.Descent(), fromFile.Descent());
    // Ж is above 255, so its glyph is built on demand after the buffer was overwritten and freed.
    EXPECT_EQ(fromMemory.GlyphOf(U'Ж').bitmap, fromFile.GlyphOf(U'Ж').bitmap);
    EXPECT_EQ(fromMemory.Advance(U'Ж'), fromFile.Advance(U'Ж'));
}

// Bad font files are written into a temporary directory that is removed with the fixture.
class GlyphStoreErrors : public testing::Test {
protected:
    // An open failure is recorded as a test failure but the path is still returned. The QFile
    // closes and flushes when it goes out of scope, before the caller uses the path.
    QString WriteFile(const char* name, const QByteArray& bytes) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A released store reports itself unloaded, with zero ascent and descent.
    static void ExpectReleased(const GlyphStore& store) {
        EXPECT_FALSE(store.IsLoaded());
        EXPECT_EQ(store.Ascent(), 0);
        EXPECT_EQ(store.Descent(), 0);
    }
    QTemporaryDir dir_;
};

TEST_F(GlyphStoreErrors, BadFontFilesRaiseAndLeaveTheStoreReleasedAndReloadable) {
    // Sixty-two bytes of plain text, with the length given explicitly.
    const QByteArray garbage("this is not a TrueType font, just some text that fills a file", 62);
    QFile real(test::LiberationFile());
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray header = real.read(12); // a TrueType signature with nothing behind it

    struct Case {
        const char* what;
        QString path;
    };
    const Case cases[] = {
        {"missing file", dir_.filePath(QStringLiteral("no-such-font.ttf"))},
        {"garbage file", WriteFile("garbage.ttf", garbage)},
        {"empty file", WriteFile("empty.ttf", {})},
        {"truncated header", WriteFile("header.ttf", header)},
        {"a directory", dir_.path()},
    };
    GlyphStore store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.LoadFromFile(test::LiberationFile(), 8); // a loaded store first: a failure must not keep it
        try {
            store.LoadFromFile(c.path, 8);
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            // The message must be the same for every case, so callers cannot tell the kinds of bad
            // file apart from it.
            EXPECT_STREQ(e.what(), kBadFontText);
        }
        ExpectReleased(store);
        // An empty store still lays out and composes (nothing), without touching FreeType.
        EXPECT_EQ(store.Advance(U'Ж'), 0);
        // A 128-pixel-wide composition of "abc" on the released store must have no covered pixel.
        EXPECT_TRUE(CoverageOf(store.ComposeLabel("abc", "", 128, 0, 0), 128).empty());
    }
    // After every failure the store must load again and match the FreeType reference.
    store.LoadFromFile(test::LiberationFile(), 8);
    const ReferenceMetrics ref = Measure(test::LiberationFile(), 8);
    EXPECT_EQ(store.Ascent(), ref.ascent);
    EXPECT_EQ(store.Descent(), ref.descent);
    EXPECT_EQ(store.Advance(U'W'), ref.advance.at(U'W'));
}

TEST_F(GlyphStoreErrors, BadFontDataInMemoryRaises) {
    // Two buffers must be refused: 4096 bytes of one repeated value, and an empty array with a
    // null-sized buffer.
    const QByteArray garbage(4096, '\x5a');
    GlyphStore store;
    for (const QByteArray& data : {garbage, QByteArray()}) {
        try {
            store.LoadFromMemory(data.constData(), static_cast<std::size_t>(data.size()), 8);
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), kBadFontText);
        }
        ExpectReleased(store);
    }
    store.Release(); // twice is harmless
    store.LoadFromFile(test::LiberationFile(), 8);
    EXPECT_TRUE(store.IsLoaded());
}

// ru_maxrss is the peak resident set size, in kilobytes on Linux. It never falls, so the
// difference of two readings is how far the peak grew in between.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(GlyphStoreErrors, FontsWithAHugeMissingGlyphBoxAreRefusedInBoundedMemory) {
    // 843 bytes whose missing-glyph box is 12,479 x 21,931 pixels at 11 pt: rendered whole it
    // takes 273 MB, once per code point it stands for. In the first file "a" and "b" have
    // broken outlines; in its sibling every code point is the box, so all glyphs load.
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"huge-notdef.ttf", "FT_Load_Glyph failed"},
        {"huge-notdef-every-code.ttf", kBadFontText},
    };
    // Reads the peak before any hostile load. Rendering a single 273 MB box would push it past the
    // limit below.
    const long before = PeakRssKb();
    GlyphStore store;
    for (const Case& c : cases) {
        const QString path = QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/hostile/") + c.file;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Each size is tried once from the file and once from memory, and both paths must raise
        // the case's message and leave the store released.
        for (const float size : {11.0f, 8.0f, 48.0f, 3000.0f}) {
            SCOPED_TRACE(testing::Message() << c.file << " at " << size);
            try {
                store.LoadFromFile(path, size);
                ADD_FAILURE() << "no error raised";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            ExpectReleased(store);
            try {
                store.LoadFromMemory(bytes.constData(), std::size_t(bytes.size()), size);
                ADD_FAILURE() << "no error raised";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            ExpectReleased(store);
        }
    }
    // 64 * 1024 KB is 64 MB, well under one whole render of the box.
    EXPECT_LT(PeakRssKb() - before, 64 * 1024) << "peak memory grew by more than 64 MB";
}

// Any requested size ends up within [kMinLabelFontSize, kMaxLabelFontSize]. Negative values, zero
// and NaN become the minimum. Values above the range, including infinity, become the maximum.
TEST(GlyphStoreBounds, SizesOutsideTheRangeAreClamped) {
    struct Case {
        float asked;
        float used;
    };
    const Case cases[] = {
        {8, 8},
        {kMinLabelFontSize, kMinLabelFontSize},
        {kMaxLabelFontSize, kMaxLabelFontSize},
        {3000, kMaxLabelFontSize},
        {2147483647.0f, kMaxLabelFontSize},
        {-8, kMinLabelFontSize},
        {0, kMinLabelFontSize},
        {std::numeric_limits<float>::quiet_NaN(), kMinLabelFontSize},
        {std::numeric_limits<float>::infinity(), kMaxLabelFontSize},
    };
    GlyphStore store;
    store.LoadFromFile(test::LiberationFile(), kMaxLabelFontSize);
    // The line height at the maximum size is the upper bound for every case.
    const int largest = store.LineHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        store.LoadFromFile(test::LiberationFile(), c.asked);
        EXPECT_EQ(store.Size(), c.used);
        EXPECT_LE(store.LineHeight(), largest);
        EXPECT_GT(store.LineHeight(), 0);
    }
}

TEST(GlyphStoreBounds, GlyphsAreRenderedOncePerGlyphNotPerCodePoint) {
    GlyphStore store;
    store.LoadFromFile(test::LiberationFile(), 8);
    // Private-use code points the face lacks all stand for its one missing-glyph box.
    const GlyphStore::Glyph& box = store.GlyphOf(U'\uE000');
    ASSERT_FALSE(box.bitmap.empty());
    for (char32_t c = 0xE001; c < 0xE100; ++c)
        EXPECT_EQ(&store.GlyphOf(c), &box);
    // Asking again returns the same object, so a glyph is built once and then found.
    EXPECT_EQ(&store.GlyphOf(U'\uE000'), &box);
    EXPECT_NE(&store.GlyphOf(U'A'), &box);
    // Glyphs never exceed what a label texture shows.
    for (char32_t c = 0; c < 0x500; ++c) {
        const GlyphStore::Glyph& g = store.GlyphOf(c);
        EXPECT_LE(g.width, kLabelTextureWidth);
        EXPECT_LE(g.rows, 3 * store.LineHeight());
        EXPECT_EQ(g.bitmap.size(), std::size_t(g.width) * g.rows);
    }
}

// Every composition test uses Liberation Sans at 8 pt, and L() is its line height.
class ComposeLabelTest : public testing::Test {
protected:
    void SetUp() override { store_.LoadFromFile(test::LiberationFile(), 8); }
    int L() const { return store_.LineHeight(); }
    GlyphStore store_;
};

TEST_F(ComposeLabelTest, OneLineLiesInTheFirstBandFromTopX) {
    const QString text = QStringLiteral("Hello.txt");
    const auto pixels = store_.ComposeLabel(text, {}, kLabelTextureWidth, 0, 20);
    // The texture holds two bands of L rows, rounded up to a power of two, at two bytes per pixel.
    const int height = NextPowerOfTwo(2 * L());
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kLabelTextureWidth) * height * 2);
    const Extent all = CoverageOf(pixels, kLabelTextureWidth);
    ASSERT_FALSE(all.empty());
    EXPECT_GE(all.minRow, 0);
    EXPECT_LT(all.maxRow, L());
    // Capitals reach up to about the ascent (accented capitals set it): the text is not pushed
    // down into the second band.
    EXPECT_LT(all.minRow, L() / 2);
    // Ink starts at topX (20) or up to two columns past it, allowing for the first glyph's left
    // bearing.
    EXPECT_GE(all.minCol, 20);
    EXPECT_LE(all.minCol, 22);
    EXPECT_LE(all.maxCol, 20 + WidthOf(store_, text));
    // Luminance and alpha are written as the same value for every pixel.
    for (std::size_t i = 0; i < pixels.size(); i += 2)
        ASSERT_EQ(pixels[i], pixels[i + 1]) << "luminance and alpha differ at pixel " << i / 2;
}

// With a first line given, that line goes in rows [0, L) starting at the fifth argument. The text
// goes in rows [L, 2L) starting at the fourth argument.
TEST_F(ComposeLabelTest, TwoLinesPutTheTextUnderTheFirstLine) {
    const auto pixels =
        store_.ComposeLabel(QStringLiteral("World"), QStringLiteral("Hello"), kLabelTextureWidth, 10, 40);
    const Extent top = CoverageOf(pixels, kLabelTextureWidth, 0, L());
    const Extent bottom = CoverageOf(pixels, kLabelTextureWidth, L(), 2 * L());
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    EXPECT_GE(top.minCol, 40);
    EXPECT_GE(bottom.minCol, 10);
    EXPECT_LT(bottom.minCol, 13);
    // Nothing is drawn below the two bands.
    EXPECT_TRUE(CoverageOf(pixels, kLabelTextureWidth, 2 * L()).empty());
    // The second line's glyphs sit one line lower than the same glyphs would on the first line.
    const Extent alone = CoverageOf(
        store_.ComposeLabel(QStringLiteral("World"), {}, kLabelTextureWidth, 0, 10), kLabelTextureWidth);
    // Composed alone, "World" lies in the first band, so the lower copy must be exactly L rows
    // further down.
    EXPECT_EQ(bottom.minRow, alone.minRow + L());
    EXPECT_EQ(bottom.maxRow, alone.maxRow + L());
}

TEST_F(ComposeLabelTest, TextPastTheEdgesIsClipped) {
    const QString wide = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
    // Past the right edge nothing may wrap round into the next row's left part.
    const auto right = store_.ComposeLabel(wide, wide, kLabelTextureWidth, 110, 120);
    const Extent e = CoverageOf(right, kLabelTextureWidth);
    ASSERT_FALSE(e.empty());
    // Both lines start at or after column 110, so no ink shows up at the left of any row.
    EXPECT_GE(e.minCol, 110);
    EXPECT_LT(e.maxRow, 2 * L());
    // A negative start is raised to the left edge.
    const Extent left =
        CoverageOf(store_.ComposeLabel(wide, {}, kLabelTextureWidth, 0, -60), kLabelTextureWidth);
    EXPECT_LE(left.minCol, 1);
    // A narrow texture gets only what fits.
    const auto narrow = store_.ComposeLabel(wide, wide, 7, 0, 0);
    // A narrow texture keeps the full two-band height and only loses columns.
    EXPECT_EQ(narrow.size(), static_cast<std::size_t>(7) * NextPowerOfTwo(2 * L()) * 2);
    // A zero width gives an empty buffer rather than a zero-column image.
    EXPECT_TRUE(store_.ComposeLabel(wide, {}, 0, 0, 0).empty());
}

// Loads a Cyrillic face directly from the bundled font folder, with no fallback lookup set.
TEST(GlyphStoreScripts, CyrillicComesFromTheFontsUnicodeMap) {
    GlyphStore store;
    store.LoadFromFile(test::FontDir() + QStringLiteral("Arial_rus.ttf"), 8);
    const GlyphStore::Glyph& notdef = store.GlyphOf(U'\uE000'); // private use: not in the font
    for (const char32_t c : QStringLiteral("Привет").toStdU32String()) {
        const GlyphStore::Glyph& g = store.GlyphOf(c);
        EXPECT_GT(store.Advance(c), 0);
        EXPECT_FALSE(g.bitmap.empty());
        // Each letter must be a real glyph of the face, not its missing-glyph box.
        EXPECT_NE(g.bitmap, notdef.bitmap) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    const Extent e = CoverageOf(
        store.ComposeLabel(QStringLiteral("Привет.txt"), {}, kLabelTextureWidth, 0, 5), kLabelTextureWidth);
    EXPECT_FALSE(e.empty());
}

TEST(GlyphStoreScripts, JapaneseWithoutAndWithAFallbackFont) {
    const QString name = QStringLiteral("日本語のファイル名😀.txt");
    GlyphStore store;
    store.LoadFromFile(test::LiberationFile(), 8);
    // Liberation Sans has no CJK: the lookup gives the face's .notdef glyph, nothing worse.
    const GlyphStore::Glyph notdef = store.GlyphOf(U'\uE000');
    EXPECT_EQ(store.GlyphOf(U'日').bitmap, notdef.bitmap);
    EXPECT_FALSE(
        CoverageOf(store.ComposeLabel(name, {}, kLabelTextureWidth, 0, 0), kLabelTextureWidth).empty());

    // The fallback part needs an installed font covering U+65E5, so it is skipped where none
    // exists.
    if (!FindFontFileWithCodePoint(U'日'))
        GTEST_SKIP() << "no installed font has CJK glyphs (fonts-noto-cjk or fonts-droid-fallback would)";
    GlyphStore withFallback;
    // The fallback lookup is set before loading, so code points the face lacks are looked up in
    // installed fonts.
    withFallback.SetFallbackLookup(InstalledFontFallback());
    withFallback.LoadFromFile(test::LiberationFile(), 8);
    for (const char32_t c : QStringLiteral("日本語のファイル").toStdU32String()) {
        const GlyphStore::Glyph& g = withFallback.GlyphOf(c);
        EXPECT_FALSE(g.bitmap.empty());
        EXPECT_NE(g.bitmap, notdef.bitmap) << "U+" << std::hex << static_cast<unsigned>(c);
        // CJK glyphs from the fallback font are wider than 5 pixels at this size.
        EXPECT_GT(withFallback.Advance(c), 5);
    }
    // Latin glyphs still come from the loaded face.
    EXPECT_EQ(withFallback.GlyphOf(U'A').bitmap, store.GlyphOf(U'A').bitmap);
    EXPECT_FALSE(CoverageOf(withFallback.ComposeLabel(name, {}, kLabelTextureWidth, 0, 0), kLabelTextureWidth)
                     .empty());
}

} // namespace
} // namespace zev
