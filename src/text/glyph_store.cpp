#include "text/glyph_store.h"

#include "text/code_points.h"

#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zev {

void FreeTypeLibraryDeleter::operator()(FT_LibraryRec_* library) const {
    FT_Done_FreeType(library);
}
void FreeTypeFaceDeleter::operator()(FT_FaceRec_* face) const {
    FT_Done_Face(face);
}

namespace {

struct GlyphDeleter {
    void operator()(FT_GlyphRec_* glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

const GlyphStore::Glyph kEmptyGlyph{};

// Prefers the Unicode map; a face without one (symbol fonts) keeps the map FreeType chose.
void SelectUnicodeMap(FT_Face face) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->charmap == nullptr &&
        face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
}

const char* const kBadFontFile = "FT_New_Face failed (there is probably a problem with your font file)";

void SetSize(FT_Face face, float size) {
    const auto charSize = static_cast<FT_F26Dot6>(size * 64);
    // A face without the size (a bitmap-only font) keeps its own; its glyphs still load.
    FT_Set_Char_Size(face, charSize, charSize, 96, 96);
}

float ClampSize(float size) {
    if (!(size >= kMinLabelFontSize)) // also a NaN
        return kMinLabelFontSize;
    return std::min(size, static_cast<float>(kMaxLabelFontSize));
}

// Pixel values from a font are clamped before they meet int arithmetic: a hostile face can
// declare advances and bearings far beyond anything a 128-pixel label uses.
constexpr long kMaxPixelOffset = 1024;
long ClampPixels(long v) {
    return std::clamp(v, -kMaxPixelOffset, kMaxPixelOffset);
}

// The part of a glyph box a label can show: columns from the box's left edge, rows counted
// from its top edge.
struct ClipWindow {
    int firstRow = 0;
    int rows = 0;
    int columns = 0;
};

ClipWindow ClipGlyphBox(long top, long width, long rows, int ascent, int lineHeight) {
    // ComposeLine puts glyph row i at texture row yOffset + ascent − top + i, yOffset 0 or L,
    // and keeps texture rows 0 … 2L − 1: rows outside top − ascent − L … top − ascent + 2L
    // never show.
    const long first = std::clamp(top - ascent - lineHeight, 0L, rows);
    const long end = std::clamp(top - ascent + 2L * lineHeight, first, rows);
    ClipWindow w;
    w.firstRow = static_cast<int>(first);
    w.rows = static_cast<int>(end - first);
    w.columns = static_cast<int>(std::clamp(width, 0L, static_cast<long>(kLabelTextureWidth)));
    if (w.rows == 0 || w.columns == 0)
        w = ClipWindow{};
    return w;
}

// Copies the window of an embedded bitmap (gray or one bit a pixel).
void CopyBitmap(const FT_Bitmap& bitmap, const ClipWindow& clip, GlyphStore::Glyph& out) {
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if ((!gray && !mono) || clip.rows <= 0 || clip.columns <= 0 || bitmap.buffer == nullptr)
        return;
    out.width = clip.columns;
    out.rows = clip.rows;
    out.bitmap.assign(static_cast<std::size_t>(clip.columns) * clip.rows, 0);
    // pitch is the step from one row to the one below; negative for bottom-up storage.
    const int pitch = bitmap.pitch;
    const unsigned char* topRow =
        pitch >= 0 ? bitmap.buffer : bitmap.buffer + static_cast<long>(bitmap.rows - 1) * -pitch;
    for (int i = 0; i < clip.rows; ++i) {
        const unsigned char* src = topRow + static_cast<long>(clip.firstRow + i) * pitch;
        std::uint8_t* dst = out.bitmap.data() + static_cast<std::size_t>(i) * clip.columns;
        if (gray) {
            std::memcpy(dst, src, static_cast<std::size_t>(clip.columns));
        } else {
            for (int j = 0; j < clip.columns; ++j)
                dst[j] = (src[j >> 3] & (0x80 >> (j & 7))) ? 255 : 0;
        }
    }
}

// Rasterises only the window of an outline glyph whose whole box is left, top, width × rows
// (as FreeType would render it): the outline is moved so that the window's lower left corner
// is the origin, and the rasteriser clips to the bitmap it is given.
bool RenderOutlineWindow(FT_Library library, FT_Outline& outline, long left, long top,
                         const ClipWindow& clip, GlyphStore::Glyph& out) {
    if (clip.rows <= 0 || clip.columns <= 0)
        return true;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(clip.columns) * clip.rows, 0);
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.width = static_cast<unsigned>(clip.columns);
    target.rows = static_cast<unsigned>(clip.rows);
    target.pitch = clip.columns;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    target.num_grays = 256;
    target.buffer = pixels.data();
    const long windowBottom = top - clip.firstRow - clip.rows;
    FT_Outline_Translate(&outline, -left * 64, -windowBottom * 64);
    if (FT_Outline_Get_Bitmap(library, &outline, &target) != 0)
        return false;
    out.width = clip.columns;
    out.rows = clip.rows;
    out.bitmap = std::move(pixels);
    return true;
}

} // namespace

int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

GlyphStore::GlyphStore() {
    glyphs_.fill(&kEmptyGlyph);
}
GlyphStore::~GlyphStore() {
    Release();
}

void GlyphStore::Release() {
    fallbackFaces_.clear();
    face_.reset();
    fontData_.clear();
    fontData_.shrink_to_fit();
    library_.reset();
    ascent_ = 0;
    descent_ = 0;
    textureHeight_ = 2;
    glyphs_.fill(&kEmptyGlyph);
    moreGlyphs_.clear();
    rendered_.clear();
}

void GlyphStore::Prepare(float size) {
    Release();
    size_ = ClampSize(size);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("FT_Init_FreeType failed");
    library_.reset(library);
}

void GlyphStore::LoadFromFile(const QString& path, float size) {
    try {
        Prepare(size);
        FT_Face face = nullptr;
        if (FT_New_Face(library_.get(), QFile::encodeName(path).constData(), 0, &face) != 0)
            throw std::runtime_error(kBadFontFile);
        face_.reset(face);
        FinishLoad();
    } catch (...) {
        Release();
        throw;
    }
}

void GlyphStore::LoadFromMemory(const void* data, std::size_t byteCount, float size, int faceIndex) {
    try {
        Prepare(size);
        const auto* bytes = static_cast<const unsigned char*>(data);
        fontData_.assign(bytes, bytes + (bytes != nullptr ? byteCount : 0));
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library_.get(), fontData_.data(), static_cast<FT_Long>(fontData_.size()),
                               faceIndex, &face) != 0)
            throw std::runtime_error(kBadFontFile);
        face_.reset(face);
        FinishLoad();
    } catch (...) {
        Release();
        throw;
    }
}

void GlyphStore::FinishLoad() {
    FT_Face face = face_.get();
    // Bitmap-only formats (BDF, PCF, bitmap strikes) cannot be scaled to the chosen size.
    if (!FT_IS_SCALABLE(face))
        throw std::runtime_error(kBadFontFile);
    SelectUnicodeMap(face);
    SetSize(face, size_);
    // First the line metrics, from the boxes FreeType gives each glyph without rendering it:
    // they decide what part of a glyph can ever show.
    std::array<unsigned, 256> indices{};
    long ascent = 0;
    long descent = 0;
    for (char32_t c = 0; c < 256; ++c) {
        indices[c] = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, indices[c], FT_LOAD_DEFAULT) != 0)
            throw std::runtime_error("FT_Load_Glyph failed");
        const FT_GlyphSlot slot = face->glyph;
        long top = 0;
        long rows = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE || slot->format == FT_GLYPH_FORMAT_BITMAP) {
            top = slot->bitmap_top;
            rows = static_cast<long>(slot->bitmap.rows);
        }
        if (top >= ascent)
            ascent = top + 1;
        if (top - rows < descent)
            descent = top - rows;
    }
    const double emPixels = size_ * 96.0 / 72.0;
    if (static_cast<double>(ascent - descent) > kMaxLineHeightEms * emPixels + 1)
        throw std::runtime_error(kBadFontFile);
    ascent_ = static_cast<int>(ascent);
    descent_ = static_cast<int>(descent);
    for (char32_t c = 0; c < 256; ++c)
        glyphs_[c] = &GlyphAt(face, indices[c], true);
    textureHeight_ = 2 * NextPowerOfTwo(ascent_ - descent_);
}

const GlyphStore::Glyph& GlyphStore::GlyphAt(FT_Face face, unsigned glyphIndex, bool raise) {
    const GlyphKey key{face, glyphIndex};
    if (auto it = rendered_.find(key); it != rendered_.end())
        return it->second;
    Glyph g;
    MakeGlyph(face, glyphIndex, g, raise);
    return rendered_.emplace(key, std::move(g)).first->second;
}

void GlyphStore::MakeGlyph(FT_Face face, unsigned glyphIndex, Glyph& out, bool raise) {
    out = Glyph{};
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0) {
        if (raise)
            throw std::runtime_error("FT_Load_Glyph failed");
        return;
    }
    FT_Glyph raw = nullptr;
    if (FT_Get_Glyph(face->glyph, &raw) != 0) {
        if (raise)
            throw std::runtime_error("FT_Get_Glyph failed");
        return;
    }
    GlyphPtr glyph(raw);
    // The box FreeType has preset for the rendered glyph (also for outlines not yet rendered).
    const FT_GlyphSlot slot = face->glyph;
    long top = 0;
    long rows = 0;
    long left = 0;
    if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        top = slot->bitmap_top;
        rows = static_cast<long>(slot->bitmap.rows);
        left = slot->bitmap_left;
        const ClipWindow clip =
            ClipGlyphBox(top, static_cast<long>(slot->bitmap.width), rows, ascent_, LineHeight());
        auto* outlineGlyph = reinterpret_cast<FT_OutlineGlyph>(glyph.get());
        RenderOutlineWindow(library_.get(), outlineGlyph->outline, left, top, clip, out);
        top -= clip.firstRow;
    } else if (glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        const auto* bitmapGlyph = reinterpret_cast<const FT_BitmapGlyphRec*>(glyph.get());
        top = bitmapGlyph->top;
        rows = static_cast<long>(bitmapGlyph->bitmap.rows);
        left = bitmapGlyph->left;
        const ClipWindow clip = ClipGlyphBox(top, static_cast<long>(bitmapGlyph->bitmap.width), rows,
                                             ascent_, LineHeight());
        CopyBitmap(bitmapGlyph->bitmap, clip, out);
        top -= clip.firstRow;
    }
    // An empty window (nothing of the glyph can show) keeps only the metrics.
    top = ClampPixels(top);
    out.left = static_cast<float>(ClampPixels(left));
    out.widthPow2 = NextPowerOfTwo(out.width);
    out.rowsPow2 = NextPowerOfTwo(out.rows);
    out.bottom = static_cast<float>(top - out.rows);
    out.advance = static_cast<float>(ClampPixels(face->glyph->advance.x >> 6));
    out.layoutAdvance = static_cast<int>(out.advance + out.left);
}

FT_FaceRec_* GlyphStore::FallbackFaceFor(char32_t c, unsigned& glyphIndex) {
    for (FallbackFace& f : fallbackFaces_) {
        glyphIndex = FT_Get_Char_Index(f.face.get(), c);
        if (glyphIndex != 0)
            return f.face.get();
    }
    if (!fallbackLookup_)
        return nullptr;
    const std::optional<FallbackFile> file = fallbackLookup_(c);
    if (!file)
        return nullptr;
    const bool alreadyOpen =
        std::any_of(fallbackFaces_.begin(), fallbackFaces_.end(), [&](const FallbackFace& f) {
            return f.path == file->path && f.faceIndex == file->faceIndex;
        });
    if (alreadyOpen)
        return nullptr; // that face was asked above and has no glyph either
    FT_Face face = nullptr;
    if (FT_New_Face(library_.get(), QFile::encodeName(file->path).constData(), file->faceIndex, &face) != 0)
        return nullptr;
    fallbackFaces_.push_back({file->path, file->faceIndex, FacePtr(face)});
    SelectUnicodeMap(face);
    SetSize(face, size_);
    glyphIndex = FT_Get_Char_Index(face, c);
    return glyphIndex != 0 ? face : nullptr;
}

const GlyphStore::Glyph& GlyphStore::GlyphOf(char32_t c) {
    if (c < 256)
        return *glyphs_[c];
    if (!face_)
        return kEmptyGlyph;
    if (auto it = moreGlyphs_.find(c); it != moreGlyphs_.end())
        return *it->second;
    FT_Face face = face_.get();
    unsigned index = FT_Get_Char_Index(face, c);
    if (index == 0) {
        unsigned fallbackIndex = 0;
        if (FT_Face fallback = FallbackFaceFor(c, fallbackIndex)) {
            face = fallback;
            index = fallbackIndex;
        }
    }
    const Glyph& g = GlyphAt(face, index, false);
    moreGlyphs_.emplace(c, &g);
    return g;
}

void GlyphStore::ComposeLine(std::vector<std::uint8_t>& pixels, int textureWidth, int clipRows,
                             const QString& line, int penX, int yOffset) {
    int x = penX;
    ForEachCodePoint(line, [&](char32_t c) {
        const Glyph& g = GlyphOf(c);
        x = std::max(0, static_cast<int>(static_cast<float>(x) + g.left));
        const int topRow = static_cast<int>(static_cast<float>(yOffset) - g.bottom) + ascent_ - g.rows;
        for (int i = 0; i < g.rows; ++i) {
            const int row = topRow + i;
            if (row < 0 || row >= clipRows)
                continue;
            const std::uint8_t* src = g.bitmap.data() + static_cast<std::size_t>(i) * g.width;
            // Columns are clipped too: past the right edge a pixel would otherwise land at the
            // start of the next row.
            const int columns = std::min(g.width, textureWidth - x);
            for (int j = 0; j < columns; ++j) {
                const std::uint8_t v = src[j];
                if (v == 0)
                    continue;
                const std::size_t index = (static_cast<std::size_t>(row) * textureWidth + x + j) * 2;
                pixels[index] = v;
                pixels[index + 1] = v;
            }
        }
        x = static_cast<int>(static_cast<float>(x) + g.advance);
    });
}

std::vector<std::uint8_t> GlyphStore::ComposeLabel(const QString& text, const QString& firstLine,
                                                   int textureWidth, int bottomX, int topX) {
    if (textureWidth <= 0)
        return {};
    const int lineHeight = LineHeight();
    const int height = NextPowerOfTwo(2 * lineHeight);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(textureWidth) * height * 2, 0);
    const int clipRows = 2 * lineHeight;
    if (firstLine.isEmpty()) {
        ComposeLine(pixels, textureWidth, clipRows, text, topX, 0);
    } else {
        ComposeLine(pixels, textureWidth, clipRows, firstLine, topX, 0);
        ComposeLine(pixels, textureWidth, clipRows, text, bottomX, lineHeight);
    }
    return pixels;
}

void GlyphStore::RenderLabel(const QString& text, const QString& firstLine, unsigned texture,
                             int textureWidth, int bottomX, int topX) {
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<std::uint8_t> pixels = ComposeLabel(text, firstLine, textureWidth, bottomX, topX);
    if (pixels.empty())
        return;
    const auto height = static_cast<GLsizei>(pixels.size() / (static_cast<std::size_t>(textureWidth) * 2));
    // Rows of two-byte pixels are not 4-byte aligned for every width.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, height, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                    pixels.data());
    glPopClientAttrib();
}

unsigned CreateLabelTexture(int height, int width) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

} // namespace zev
