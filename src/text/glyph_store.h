#pragma once

#include "settings/label_font_limits.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace zev {

// Width budget of one label line, in pixels; the label texture is a little wider so that a first
// line cut after its overflowing character still fits.
inline constexpr int kLabelWidth = 100;
inline constexpr int kLabelTextureWidth = 128;

// A face whose glyphs for code points 0–255 span more than this many ems from the highest top
// to the lowest bottom is refused: its labels would be textures of absurd height, and no text
// face needs it (a line of ordinary fonts is about 1.2 em).
inline constexpr int kMaxLineHeightEms = 4;
// The tallest line any accepted face gives, in pixels (4 em at the largest size, 96 dpi).
inline constexpr int kMaxLabelLineHeight = kMaxLineHeightEms * kMaxLabelFontSize * 96 / 72;

// The smallest of 1, 2, 4, … that is ≥ n.
int NextPowerOfTwo(int n);

struct FreeTypeLibraryDeleter {
    void operator()(FT_LibraryRec_* library) const;
};
struct FreeTypeFaceDeleter {
    void operator()(FT_FaceRec_* face) const;
};

// Anti-aliased glyphs of one TrueType/OpenType face at one size, used to render file-name labels
// into small luminance-alpha textures. Glyphs for code points 0–255 are made when the face is
// loaded and fix the line metrics; any other code point is made the first time it is asked for.
//
// Loading raises std::runtime_error with a fixed text on a FreeType failure, and with the text
// of a bad font file for a face that has no outlines or whose glyphs 0–255 are too tall for a
// label (kMaxLineHeightEms); the store is then empty (as after Release) and may be loaded again.
//
// Memory stays bounded whatever the face: a glyph is rasterised only as far as a label texture
// can show it (kLabelTextureWidth columns from its left edge, the rows that can fall inside the
// two label lines), and every glyph of a face is rendered once however many code points map to
// it, so the missing-glyph box is one shared bitmap.
class GlyphStore {
public:
    struct Glyph {
        int width = 0;
        int rows = 0;
        int widthPow2 = 1;
        int rowsPow2 = 1;
        float bottom = 0; // top − rows, relative to the baseline (up is positive)
        float left = 0;   // left bearing
        float advance = 0;
        int layoutAdvance = 0;            // truncated (advance + left): the width used for layout
        std::vector<std::uint8_t> bitmap; // width × rows coverage bytes, row 0 at the top
    };

    // Where to look for a glyph the loaded face lacks: a font file path and face index, or nullopt.
    struct FallbackFile {
        QString path;
        int faceIndex = 0;
    };
    using FallbackLookup = std::function<std::optional<FallbackFile>(char32_t)>;

    GlyphStore();
    ~GlyphStore();
    GlyphStore(const GlyphStore&) = delete;
    GlyphStore& operator=(const GlyphStore&) = delete;

    // The size is clamped to kMinLabelFontSize … kMaxLabelFontSize.
    void LoadFromFile(const QString& path, float size);
    // The data is copied: glyphs beyond 0–255 are made later from the same face.
    void LoadFromMemory(const void* data, std::size_t byteCount, float size, int faceIndex = 0);
    void Release();

    bool IsLoaded() const { return face_ != nullptr; }
    float Size() const { return size_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineHeight() const { return ascent_ - descent_; }
    int TextureHeight() const { return textureHeight_; }

    // Layout width of a code point; 0 for an empty store.
    int Advance(char32_t c) { return GlyphOf(c).layoutAdvance; }
    // The glyph of a code point, made on first use for code points above 255. A glyph the face
    // cannot produce after loading is empty rather than an error, so drawing never raises.
    const Glyph& GlyphOf(char32_t c);

    // For the shaping of labels, which places glyphs by index rather than by code point: the
    // loaded face, the face with a glyph for c (the loaded one, else a fallback face; the loaded
    // one when no face has it), and a count that goes up whenever the faces are released, after
    // which face pointers handed out before must not be used.
    FT_FaceRec_* Face() const { return face_.get(); }
    FT_FaceRec_* FaceFor(char32_t c);
    unsigned Generation() const { return generation_; }

    // Consulted once per code point the face has no glyph for; the store keeps the faces it opens
    // until Release. Empty (the default) means missing glyphs show the face's own .notdef glyph.
    void SetFallbackLookup(FallbackLookup lookup) { fallbackLookup_ = std::move(lookup); }

    // One or two lines of a label as textureWidth × h two-byte (luminance, alpha) pixels, h the
    // next power of two ≥ 2 × line height. With an empty firstLine, text is the only line, drawn
    // at topX; otherwise firstLine is drawn at topX and text below it at bottomX. Pixels outside
    // textureWidth × (2 × line height) are clipped.
    std::vector<std::uint8_t> ComposeLabel(const QString& text, const QString& firstLine, int textureWidth,
                                           int bottomX, int topX);
    // Composes the label and uploads it at (0, 0) of the texture, which is bound and stays bound.
    // Needs a current GL context.
    void RenderLabel(const QString& text, const QString& firstLine, unsigned texture, int textureWidth,
                     int bottomX, int topX);

private:
    using FacePtr = std::unique_ptr<FT_FaceRec_, FreeTypeFaceDeleter>;
    struct FallbackFace {
        QString path;
        int faceIndex = 0;
        FacePtr face;
    };

    void Prepare(float size);
    void FinishLoad();
    // The glyph of a face's glyph index, rendered on first use and kept until Release.
    const Glyph& GlyphAt(FT_FaceRec_* face, unsigned glyphIndex, bool raise);
    void MakeGlyph(FT_FaceRec_* face, unsigned glyphIndex, Glyph& out, bool raise);
    FT_FaceRec_* FallbackFaceFor(char32_t c, unsigned& glyphIndex);
    void ComposeLine(std::vector<std::uint8_t>& pixels, int textureWidth, int clipRows, const QString& line,
                     int penX, int yOffset);

    float size_ = 0;
    // Declaration order is destruction order in reverse: faces go before the data they read and
    // before the library that made them.
    std::unique_ptr<FT_LibraryRec_, FreeTypeLibraryDeleter> library_;
    std::vector<unsigned char> fontData_;
    FacePtr face_;
    std::vector<FallbackFace> fallbackFaces_;
    int ascent_ = 0;
    int textureHeight_ = 2;
    int descent_ = 0;
    std::array<const Glyph*, 256> glyphs_{};
    std::unordered_map<char32_t, const Glyph*> moreGlyphs_;
    struct GlyphKey {
        const FT_FaceRec_* face;
        unsigned index;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const {
            return std::hash<const void*>()(k.face) ^ (std::size_t(k.index) * 0x9E3779B97F4A7C15ull);
        }
    };
    // Node-based, so references to its glyphs stay valid while it grows.
    std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> rendered_;
    FallbackLookup fallbackLookup_;
    unsigned generation_ = 0;
};

// A label texture of the store's height: internal format GL_RGBA, nearest filtering, contents
// undefined until RenderLabel. Leaves the texture bound. Needs a current GL context.
unsigned CreateLabelTexture(int height, int width = kLabelTextureWidth);

} // namespace zev
