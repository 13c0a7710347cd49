// The glyph store on arbitrary font bytes: loading either succeeds or raises one of its error
// texts, and a loaded store lays out and composes labels within the label texture, in bounded
// memory and time. The first byte chooses the point size (also outside the accepted range);
// the rest is the font. Composing is the part of RenderLabel that needs no GL context.

#include "fuzz_support.h"

#include "text/glyph_store.h"
#include "text/label_layout.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zev;
    if (size < 1)
        return 0;
    // -8 … 247 points: the store must clamp what lies outside its range.
    const float pointSize = static_cast<float>(data[0]) - 8.0f;
    static GlyphStore store; // one store for the run, as in the program: reloads must not leak
    try {
        store.LoadFromMemory(data + 1, size - 1, pointSize);
    } catch (const std::runtime_error&) {
        if (store.IsLoaded())
            std::abort(); // a failed load leaves the store empty
        return 0;
    }
    if (store.LineHeight() > kMaxLabelLineHeight || store.TextureHeight() > 2 * NextPowerOfTwo(kMaxLabelLineHeight))
        std::abort();
    static const QString names[] = {
        QStringLiteral("readme.txt"),
        QStringLiteral("A_rather_long_file_name_with_several_words_that_wraps_twice.tar.gz"),
        QStringLiteral("日本語のファイル名\U0001F600\uFFFD\u0301\u200F.txt"),
        QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
    };
    for (const QString& n : names) {
        QString name = n;
        QString firstLine;
        int topX = 0, bottomX = 0, left = 0, right = 0;
        LayoutLabel(store, name, firstLine, topX, bottomX, left, right);
        const std::vector<std::uint8_t> pixels =
            store.ComposeLabel(name, firstLine, kLabelTextureWidth, bottomX, topX);
        if (pixels.size() != std::size_t(kLabelTextureWidth) * NextPowerOfTwo(2 * store.LineHeight()) * 2)
            std::abort();
    }
    return 0;
}
