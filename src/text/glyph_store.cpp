#include "text/glyph_store.h"

#include "text/code_points.h"

#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <GL/gl.h>

#include <algorithm>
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

void SetSize(FT_Face face, float size) {
    const auto charSize = static_cast<FT_F26Dot6>(size * 64);
    // A face without the size (a bitmap-only font) keeps its own; its glyphs still load.
    FT_Set_Char_Size(face, charSize, charSize, 96, 96);
}

void CopyBitmap(const FT_Bitmap& bitmap, GlyphStore::Glyph& out) {
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if ((!gray && !mono) || width <= 0 || rows <= 0 || bitmap.buffer == nullptr)
        return;
    out.width = width;
    out.rows = rows;
    out.bitmap.assign(static_cast<std::size_t>(width) * rows, 0);
    // pitch is the step from one row to the one below; negative for bottom-up storage.
    const int pitch = bitmap.pitch;
    const unsigned char* topRow =
        pitch >= 0 ? bitmap.buffer : bitmap.buffer + static_cast<long>(rows - 1) * -pitch;
    for (int i = 0; i < rows; ++i) {
        const unsigned char* src = topRow + static_cast<long>(i) * pitch;
        std::uint8_t* dst = out.bitmap.data() + static_cast<std::size_t>(i) * width;
        if (gray) {
            std::memcpy(dst, src, static_cast<std::size_t>(width));
        } else {
            for (int j = 0; j < width; ++j)
                dst[j] = (src[j >> 3] & (0x80 >> (j & 7))) ? 255 : 0;
        }
    }
}

} // namespace

int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

GlyphStore::GlyphStore() = default;
GlyphStore::~GlyphStore() {
    Release();
}

void GlyphStore::Release() {
    ++generation_;
    fallbackFaces_.clear();
    face_.reset();
    fontData_.clear();
    fontData_.shrink_to_fit();
    library_.reset();
    ascent_ = 0;
    descent_ = 0;
    textureHeight_ = 2;
    glyphs_.fill(Glyph{});
    moreGlyphs_.clear();
}

void GlyphStore::Prepare(float size) {
    Release();
    size_ = size;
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
            throw std::runtime_error("FT_New_Face failed (there is probably a problem with your font file)");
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
            throw std::runtime_error("FT_New_Face failed (there is probably a problem with your font file)");
        face_.reset(face);
        FinishLoad();
    } catch (...) {
        Release();
        throw;
    }
}

void GlyphStore::FinishLoad() {
    SelectUnicodeMap(face_.get());
    SetSize(face_.get(), size_);
    for (char32_t c = 0; c < 256; ++c) {
        Glyph& g = glyphs_[c];
        MakeGlyph(face_.get(), FT_Get_Char_Index(face_.get(), c), g, true);
        const int top = static_cast<int>(g.bottom) + g.rows;
        if (top >= ascent_)
            ascent_ = top + 1;
        if (g.bottom < static_cast<float>(descent_))
            descent_ = static_cast<int>(g.bottom);
    }
    textureHeight_ = 2 * NextPowerOfTwo(ascent_ - descent_);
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
    // On success the outline glyph is destroyed and replaced by the bitmap glyph.
    raw = glyph.release();
    const FT_Error converted = FT_Glyph_To_Bitmap(&raw, FT_RENDER_MODE_NORMAL, nullptr, 1);
    glyph.reset(raw);

    int top = 0;
    if (converted == 0 && glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        const auto* bitmapGlyph = reinterpret_cast<const FT_BitmapGlyphRec*>(glyph.get());
        CopyBitmap(bitmapGlyph->bitmap, out);
        top = bitmapGlyph->top;
        out.left = static_cast<float>(bitmapGlyph->left);
    }
    out.widthPow2 = NextPowerOfTwo(out.width);
    out.rowsPow2 = NextPowerOfTwo(out.rows);
    out.bottom = static_cast<float>(top - out.rows);
    out.advance = static_cast<float>(face->glyph->advance.x >> 6);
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

FT_FaceRec_* GlyphStore::FaceFor(char32_t c) {
    if (!face_)
        return nullptr;
    if (FT_Get_Char_Index(face_.get(), c) != 0)
        return face_.get();
    unsigned index = 0;
    FT_Face fallback = FallbackFaceFor(c, index);
    return fallback != nullptr ? fallback : face_.get();
}

const GlyphStore::Glyph& GlyphStore::GlyphOf(char32_t c) {
    if (c < 256)
        return glyphs_[c];
    if (!face_)
        return kEmptyGlyph;
    if (auto it = moreGlyphs_.find(c); it != moreGlyphs_.end())
        return it->second;
    Glyph& g = moreGlyphs_[c];
    FT_Face face = face_.get();
    unsigned index = FT_Get_Char_Index(face, c);
    if (index == 0) {
        unsigned fallbackIndex = 0;
        if (FT_Face fallback = FallbackFaceFor(c, fallbackIndex)) {
            face = fallback;
            index = fallbackIndex;
        }
    }
    MakeGlyph(face, index, g, false);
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
