#pragma once

#include "text/glyph_store.h"
#include "text/internal_font.h"

#include <QFont>
#include <QString>

#include <functional>

namespace zev {

class BitmapFont;

// Where the item labels take their glyphs from (settings font_internal, internal_font, codepage,
// Size_internal_font and the file-name font).
struct SceneFontChoice {
    bool fontInternal = true;
    QString internalFontName = QStringLiteral("Arial");
    int codePage = kDefaultCodePage;
    float internalSize = 8;
    QFont fileNameFont;
    QString fontDir; // folder of the internal font files, ending in "/"; empty: the program's "Font" folder
};

// The point size the glyph store uses for a font; a font sized in pixels is taken at 96 dpi.
float GlyphStorePointSize(const QFont& font);

// Missing glyphs (CJK in a Latin font, …) come from an installed font that has them.
GlyphStore::FallbackLookup InstalledFontFallback();

// Loads the store from the TrueType/OpenType data of an installed font at the font's point size.
// A font with no such data leaves the store empty and returns an error text; FreeType failures
// raise as from LoadFromMemory.
QString LoadGlyphStoreFromFont(GlyphStore& store, const QFont& font);

// Start-up: loads the store from the internal font file or the file-name font. Never raises: when
// that fails it falls back to the other source, then to the bundled Liberation Sans, and returns
// the first error text so the caller can show it (empty on success). A file-name font with no
// TrueType data leaves the store empty, as the font change does.
QString LoadSceneFont(GlyphStore& store, const SceneFontChoice& choice);

// The font changes of the configuration dialog. The caller stops rendering around them (and holds
// the scene lock for the label reset); the GL context must be current. They return an error text
// instead of raising; a failed internal font falls back to the bundled one so labels stay readable.
QString ApplyInternalFontChange(GlyphStore& store, const QString& name, int codePage, float size,
                                const std::function<void()>& resetItemLabels, const QString& fontDir = {});
QString ApplyFileNameFontChange(GlyphStore& store, const QFont& fileNameFont,
                                const std::function<void()>& resetItemLabels, const QString& fontDir = {});
// Rebuilds the bitmap-glyph lists from the new path font, then lets the caller redraw the textures
// that carry text in that font (move/copy buttons and the like). Item labels are not touched.
void ApplyPathFontChange(BitmapFont& bitmapFont, const QFont& pathFont,
                         const std::function<void()>& redrawTextTextures);

} // namespace zev
