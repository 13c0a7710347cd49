/*
 * Loads the glyph store that item labels draw from, choosing among an internal font file, the
 * file-name font and a bundled last-resort font, and reports failures as text instead of raising.
 * Each store entry point first installs the installed-font fallback lookup, then tries its sources
 * in order. It checks store.IsLoaded() after each try, because a failed load may raise or may just
 * leave the store empty. The two change functions release the store before reloading and call the
 * caller's reset callback afterwards, whether or not loading worked. The path font is handled
 * apart: its bitmap font is deleted, rebuilt and the text textures redrawn.
 */
#include "text/scene_font.h"

#include "platform/font_files.h"
#include "text/bitmap_font.h"

#include <exception>

namespace zev {
namespace {

// The internal font every build ships (Liberation Sans under the name the settings default to).
const QString kBundledFontName = QStringLiteral("Arial");

// Runs one load of the store and turns a raised failure into its text.
template <class Load> QString TryLoad(Load&& load) {
    // An empty result only means nothing derived from std::exception was raised; it says nothing
    // about whether the store ended up loaded, so callers still check IsLoaded().
    try {
        load();
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

QString LoadInternalFile(GlyphStore& store, const QString& name, int codePage, float size,
                         const QString& fontDir) {
    // The file name is built from the font name, code page and folder; a raised load error comes
    // back as its text.
    return TryLoad([&] { store.LoadFromFile(InternalFontFileName(name, codePage, fontDir), size); });
}

// Last resort, so that labels stay readable: the bundled file, else whatever fontconfig offers
// for Liberation Sans.
void LoadBundledFont(GlyphStore& store, float size, const QString& fontDir) {
    // The error text is dropped here; only whether the store ended up loaded decides whether the
    // fontconfig route is tried.
    LoadInternalFile(store, kBundledFontName, kDefaultCodePage, size, fontDir);
    if (store.IsLoaded())
        return;
    // The point size is set on the QFont so that GlyphStorePointSize hands the same size to the
    // store as the bundled file would get.
    QFont liberation(QStringLiteral("Liberation Sans"));
    liberation.setPointSizeF(size);
    TryLoad([&] { LoadGlyphStoreFromFont(store, liberation); });
}

} // namespace

// Example: a font of 12 pixels gives 12 × 72 / 96 = 9 points, and a font with neither size set
// gets 8.
float GlyphStorePointSize(const QFont& font) {
    if (font.pointSizeF() > 0)
        return static_cast<float>(font.pointSizeF());
    if (font.pixelSize() > 0)
        return static_cast<float>(font.pixelSize()) * 72.0f / 96.0f;
    return 8.0f;
}

GlyphStore::FallbackLookup InstalledFontFallback() {
    return [](char32_t c) -> std::optional<GlyphStore::FallbackFile> {
        const std::optional<FontFile> file = FindFontFileWithCodePoint(c);
        // No installed font has the code point, so the lookup yields nothing for that character.
        if (!file)
            return std::nullopt;
        return GlyphStore::FallbackFile{file->path, file->faceIndex};
    };
}

QString LoadGlyphStoreFromFont(GlyphStore& store, const QFont& font) {
    const FontData data = ReadFontData(font);
    if (!data.ok()) {
        // Releasing here means a font with no usable data leaves the store empty instead of
        // holding the previous font.
        store.Release();
        return data.error;
    }
    // The store copies the data; the buffer goes when this returns.
    store.LoadFromMemory(data.bytes.constData(), static_cast<std::size_t>(data.bytes.size()),
                         GlyphStorePointSize(font), data.faceIndex);
    return {};
}

QString LoadSceneFont(GlyphStore& store, const SceneFontChoice& choice) {
    store.SetFallbackLookup(InstalledFontFallback());
    QString error;
    float size = choice.internalSize;
    if (choice.fontInternal) {
        // In this branch the error kept is the internal file's; the file-name font that follows is
        // tried with its own error dropped.
        error = LoadInternalFile(store, choice.internalFontName, choice.codePage, choice.internalSize,
                                 choice.fontDir);
        if (store.IsLoaded())
            return {};
        TryLoad([&] { LoadGlyphStoreFromFont(store, choice.fileNameFont); });
    } else {
        // The size follows the file-name font so that the bundled fallback matches it; for the
        // internal choice it stays internalSize.
        size = GlyphStorePointSize(choice.fileNameFont);
        QString noData;
        error = TryLoad([&] { noData = LoadGlyphStoreFromFont(store, choice.fileNameFont); });
        if (store.IsLoaded())
            return {};
        // Only a raised failure goes on to the internal file; a font that just has no data returns
        // its message and skips the bundled font too.
        if (!noData.isEmpty())
            return noData; // not a TrueType font: the labels stay empty until another font is chosen
        LoadInternalFile(store, choice.internalFontName, choice.codePage, choice.internalSize,
                         choice.fontDir);
    }
    // Bundled font as last resort; error still holds the first source's failure text.
    if (!store.IsLoaded())
        LoadBundledFont(store, size, choice.fontDir);
    return error;
}

QString ApplyInternalFontChange(GlyphStore& store, const QString& name, int codePage, float size,
                                const std::function<void()>& resetItemLabels, const QString& fontDir) {
    store.SetFallbackLookup(InstalledFontFallback());
    // Released before loading, so a failed load leaves no old font behind.
    store.Release();
    const QString error = LoadInternalFile(store, name, codePage, size, fontDir);
    if (!store.IsLoaded())
        LoadBundledFont(store, size, fontDir);
    // The reset runs even when every load failed, so labels are rebuilt from whatever the store
    // now holds.
    if (resetItemLabels)
        resetItemLabels();
    return error;
}

QString ApplyFileNameFontChange(GlyphStore& store, const QFont& fileNameFont,
                                const std::function<void()>& resetItemLabels, const QString& fontDir) {
    store.SetFallbackLookup(InstalledFontFallback());
    store.Release();
    QString noData;
    const QString error = TryLoad([&] { noData = LoadGlyphStoreFromFont(store, fileNameFont); });
    // Only a raised failure falls back to the bundled font; a font without data leaves the store
    // empty.
    if (!error.isEmpty())
        LoadBundledFont(store, GlyphStorePointSize(fileNameFont), fontDir);
    if (resetItemLabels)
        resetItemLabels();
    // A raised error takes precedence over the no-data message; both empty means success.
    return error.isEmpty() ? noData : error;
}

void ApplyPathFontChange(BitmapFont& bitmapFont, const QFont& pathFont,
                         const std::function<void()>& redrawTextTextures) {
    // The old lists are deleted before the new ones are built, and the redraw comes after the
    // assignment so textures use the new font.
    DeleteBitmapFont(bitmapFont);
    bitmapFont = BuildBitmapFont(pathFont);
    if (redrawTextTextures)
        redrawTextTextures();
}

} // namespace zev
