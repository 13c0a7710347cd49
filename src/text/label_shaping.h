#pragma once

#include "text/glyph_store.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;
struct hb_buffer_t;

namespace zev {

// A label composed for its texture: textureWidth × height pixels of 8-bit RGBA (not
// premultiplied), row 0 at the top. Text pixels carry the label colour, colour glyphs (emoji)
// their own colours, so the label is drawn with a white vertex colour.
struct LabelImage {
    std::vector<std::uint8_t> rgba;
    int height = 0;     // rows of the buffer: the next power of two ≥ 2 × line height
    int lines = 0;      // 0 for an empty name, else 1 or 2
    int left = 0;       // first column the label covers
    int right = 0;      // one past the last
    QString firstLine;  // the lines in logical order, controls already made visible;
    QString secondLine; // the second ends in "..." when the name was cut
};

// Labels in every script over the glyph store's faces. A name is made visible (control
// pictures), its directions resolved with the Unicode bidirectional algorithm (FriBidi), split
// into runs of one direction and one face (the store's face, or a fallback that has the
// characters), and each run shaped with HarfBuzz, so that right-to-left names read in display
// order, Arabic letters join, combining marks sit on their letters and emoji come from a colour
// font. The label rules stay as for plain text: widths of whole clusters decide where the line
// breaks (after a delimiter of "\.: _-()" when one lies past the first fifth), two lines at
// most, and a name that needs a third ends its second line in "...".
//
// The shaper keeps HarfBuzz fonts and rasterised glyphs per face; they are dropped when the
// store releases its faces (a font change), so one shaper serves the store for its whole life.
class LabelShaper {
public:
    explicit LabelShaper(GlyphStore& store);
    ~LabelShaper();
    LabelShaper(const LabelShaper&) = delete;
    LabelShaper& operator=(const LabelShaper&) = delete;

    using Colour = std::array<std::uint8_t, 3>;

    LabelImage Compose(const QString& name, Colour colour, int textureWidth = kLabelTextureWidth);
    // Composes the label and uploads it at (0, 0) of the texture, which is bound and stays bound.
    // Needs a current GL context.
    LabelImage Render(const QString& name, Colour colour, unsigned texture,
                      int textureWidth = kLabelTextureWidth);

    // One shaped glyph of a line, in display order from left to right: the face and glyph
    // index, the code point (of the visible text) its cluster starts at, and its pen position
    // and advance in pixels.
    struct Placed {
        FT_FaceRec_* face = nullptr;
        unsigned glyph = 0;
        int cluster = 0;
        float x = 0;
        float y = 0;
        float advance = 0;
    };
    struct Line {
        std::vector<Placed> glyphs;
        float width = 0;
        bool rightToLeft = false; // the paragraph direction the line was laid out in
    };
    // Shapes one line of text (made visible first) in the direction its first strong character
    // gives (left to right when it has none).
    Line ShapeLine(const QString& text);

private:
    struct Bitmap {
        int width = 0;
        int rows = 0;
        int left = 0;
        int top = 0;
        bool colour = false;
        std::vector<std::uint8_t> pixels; // coverage bytes, or RGBA when colour
    };
    struct FaceState {
        hb_font_t* font = nullptr;
        unsigned id = 0;
        float scale = 1; // rasterised pixels → label pixels (fixed-size colour strikes)
    };

    void Sync();
    void Clear();
    FaceState& StateOf(FT_FaceRec_* face);
    FT_FaceRec_* FaceOf(char32_t c, char32_t next, FT_FaceRec_* previous);
    FT_FaceRec_* ColourFaceFor(char32_t c);
    const Bitmap& BitmapOf(FT_FaceRec_* face, unsigned glyph);
    // Shapes codes as one paragraph; rtl is in/out: -1 = take the first strong character's
    // direction, else 0 / 1 forced. clusterWidths, when given, gets the advance of every cluster
    // at the code point it starts with (0 elsewhere).
    Line Shape(const std::u32string& codes, int& rtl, std::vector<float>* clusterWidths);
    void DrawLine(LabelImage& image, int textureWidth, int clipRows, const Line& line, int penX, int baseline,
                  Colour colour, int& inkLeft, int& inkRight);

    GlyphStore& store_;
    // Emoji come from a colour font even when a monochrome fallback has them too; the shaper
    // opens that font itself, once.
    std::unique_ptr<FT_LibraryRec_, FreeTypeLibraryDeleter> colourLibrary_;
    std::unique_ptr<FT_FaceRec_, FreeTypeFaceDeleter> colourFace_;
    bool colourLooked_ = false;
    unsigned generation_ = ~0u;
    float pixelSize_ = 0;
    hb_buffer_t* buffer_ = nullptr;
    std::unordered_map<FT_FaceRec_*, FaceState> faces_;
    std::unordered_map<char32_t, FT_FaceRec_*> faceOfCode_;
    std::unordered_map<std::uint64_t, Bitmap> bitmaps_;
};

} // namespace zev
