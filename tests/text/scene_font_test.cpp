/*
 * Tests how a GlyphStore gets its scene font. LoadSceneFont takes a SceneFontChoice and loads
 * either an internal font from the bundled font directory or the file-name QFont. When the
 * internal font fails, it falls back to the file-name font. ApplyInternalFontChange and
 * ApplyFileNameFontChange reload the same store and call a reset callback once per change, even
 * when the chosen font fails. Which font file got loaded is judged by comparing ascents with a
 * store loaded straight from that file at the same size.
 */
#include "text/scene_font.h"

#include "text_test_support.h"

#include <QFont>

#include <gtest/gtest.h>

namespace zev {
namespace {

// The exact error text LoadSceneFont and ApplyInternalFontChange return when an internal font name
// cannot be loaded; success returns an empty QString.
const QString kBadFontText =
    QStringLiteral("FT_New_Face failed (there is probably a problem with your font file)");

// Loads one font file into a fresh store, giving the reference ascent that shows which file a
// scene font came from.
int AscentOfFile(const QString& path, float size) {
    GlyphStore store;
    store.LoadFromFile(path, size);
    return store.Ascent();
}

// Builds a choice with code page 1251 and the bundled font directory; size is used only when the
// internal font is chosen.
SceneFontChoice Choice(bool internal, const QString& name, float size, const QFont& fileNameFont) {
    SceneFontChoice c;
    c.fontInternal = internal;
    c.internalFontName = name;
    c.codePage = 1251;
    c.internalSize = size;
    c.fileNameFont = fileNameFont;
    c.fontDir = test::FontDir();
    return c;
}

TEST(LoadSceneFont, LoadsTheChosenSource) {
    GlyphStore store;
    EXPECT_EQ(LoadSceneFont(store, Choice(true, QStringLiteral("Arial"), 9, QFont())), QString());
    EXPECT_TRUE(store.IsLoaded());
    EXPECT_EQ(store.Size(), 9);
    // Internal "Arial" with code page 1251 must resolve to Arial_rus.ttf in the font directory, so
    // the ascents match at size 9.
    EXPECT_EQ(store.Ascent(), AscentOfFile(test::FontDir() + QStringLiteral("Arial_rus.ttf"), 9));

    // With the internal flag off, internalSize 9 is ignored and the size comes from the QFont's
    // point size, 13.
    EXPECT_EQ(LoadSceneFont(
                  store, Choice(false, QStringLiteral("Arial"), 9, QFont(QStringLiteral("DejaVu Sans"), 13))),
              QString());
    EXPECT_TRUE(store.IsLoaded());
    EXPECT_EQ(store.Size(), 13);
}

TEST(LoadSceneFont, AFailingInternalFontIsReportedAndReplaced) {
    GlyphStore store;
    // Falls back to the file-name font, at that font's size.
    EXPECT_EQ(LoadSceneFont(store, Choice(true, QStringLiteral("NoSuchFont"), 9,
                                          QFont(QStringLiteral("DejaVu Sans"), 13))),
              kBadFontText);
    EXPECT_TRUE(store.IsLoaded());
    // The fallback keeps the file-name font's size 13, not the failed internal size 9; a non-zero
    // advance for 'W' shows real glyphs were loaded.
    EXPECT_EQ(store.Size(), 13);
    EXPECT_GT(store.Advance(U'W'), 0);
}

TEST(FontChange, InternalAndFileNameFontsReloadAndResetLabels) {
    GlyphStore store;
    LoadSceneFont(store, Choice(true, QStringLiteral("Arial"), 8, QFont()));
    int resets = 0;
    const auto reset = [&] { ++resets; };

    // Code page 1250 selects the bundled Arial_WE.ttf, so the ascent matches that file at the new
    // size 12; the callback runs once.
    EXPECT_EQ(ApplyInternalFontChange(store, QStringLiteral("Arial"), 1250, 12, reset, test::FontDir()),
              QString());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(store.Size(), 12);
    EXPECT_EQ(store.Ascent(), AscentOfFile(test::LiberationFile(), 12));

    // A broken choice is reported; labels still get re-rendered, from the bundled font.
    EXPECT_EQ(ApplyInternalFontChange(store, QStringLiteral("NoSuchFont"), 1250, 10, reset, test::FontDir()),
              kBadFontText);
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(store.IsLoaded());
    // After the failed name the store holds the bundled file at the requested size 10, and the
    // callback still ran, bringing the count to 2.
    EXPECT_EQ(store.Ascent(), AscentOfFile(test::LiberationFile(), 10));

    // A file-name font change needs no font directory; its size 14 comes from the QFont and the
    // callback runs a third time.
    EXPECT_EQ(ApplyFileNameFontChange(store, QFont(QStringLiteral("Liberation Sans"), 14), reset), QString());
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(store.Size(), 14);
    EXPECT_EQ(store.Ascent(), AscentOfFile(test::LiberationFile(), 14));
}

} // namespace
} // namespace zev
