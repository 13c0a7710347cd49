#include "text/label_shaping.h"

#include "platform/font_files.h"
#include "text/code_points.h"
#include "text/visible_text.h"

#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zev {
namespace {

constexpr std::u32string_view kDelimiters = U"\\.: _-()";

// Largest glyph box rasterised, in pixels a side: the tallest label line (kMaxLabelLineHeight)
// twice over, and room for the colour emoji strikes (136 × 128) that are scaled down.
constexpr unsigned kMaxGlyphSide = 2 * kMaxLabelLineHeight;

// Positions from a face are clamped before they meet int arithmetic.
float ClampPosition(hb_position_t v) {
    return std::clamp(v, -1024 * 64, 1024 * 64) / 64.0f;
}

// Characters that may change the order of a line. A name without any of them is left to right
// throughout and needs no bidi pass (the common case, kept cheap).
bool MayReorder(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x061C ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters that belong to the cluster before them and should come from the same face when it
// has them (marks, joiners, variation selectors, emoji modifiers and tags).
bool JoinsPrevious(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Zero-width characters that shaping removes; any face will do for them.
bool IsDefaultIgnorable(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

// Code points shown as emoji by default (Emoji_Presentation, roughly): the pictographs of the
// supplementary planes. Others (♥, ☺) are text unless a variation selector 16 follows.
bool PrefersEmoji(char32_t c, char32_t next) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || next == 0xFE0F;
}

// A colour strike scaled to the label size by averaging the source pixels under each target
// pixel (the strikes are 4–10 times larger than a label line).
std::vector<std::uint8_t> ScaleRgba(const std::vector<std::uint8_t>& src, int w, int h, int tw, int th) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(tw) * th * 4, 0);
    for (int y = 0; y < th; ++y) {
        const int y0 = y * h / th;
        const int y1 = std::max(y0 + 1, (y + 1) * h / th);
        for (int x = 0; x < tw; ++x) {
            const int x0 = x * w / tw;
            const int x1 = std::max(x0 + 1, (x + 1) * w / tw);
            // Premultiplied sums, so transparent pixels do not darken the edges.
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* p = &src[(static_cast<std::size_t>(sy) * w + sx) * 4];
                    const double pa = p[3] / 255.0;
                    r += p[0] * pa;
                    g += p[1] * pa;
                    b += p[2] * pa;
                    a += pa;
                }
            std::uint8_t* d = &out[(static_cast<std::size_t>(y) * tw + x) * 4];
            const double n = double(y1 - y0) * (x1 - x0);
            if (a > 0) {
                d[0] = static_cast<std::uint8_t>(std::lround(r / a));
                d[1] = static_cast<std::uint8_t>(std::lround(g / a));
                d[2] = static_cast<std::uint8_t>(std::lround(b / a));
            }
            d[3] = static_cast<std::uint8_t>(std::lround(255.0 * a / n));
        }
    }
    return out;
}

// Lays one source pixel over a destination pixel ("over" with straight alpha).
void Over(std::uint8_t* d, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0)
        return;
    if (d[3] == 0 || a == 255) {
        d[0] = r;
        d[1] = g;
        d[2] = b;
        d[3] = a;
        return;
    }
    const int da = d[3] * (255 - a) / 255;
    const int oa = a + da;
    d[0] = static_cast<std::uint8_t>((r * a + d[0] * da) / oa);
    d[1] = static_cast<std::uint8_t>((g * a + d[1] * da) / oa);
    d[2] = static_cast<std::uint8_t>((b * a + d[2] * da) / oa);
    d[3] = static_cast<std::uint8_t>(oa);
}

} // namespace

LabelShaper::LabelShaper(GlyphStore& store) : store_(store), buffer_(hb_buffer_create()) {}

LabelShaper::~LabelShaper() {
    Clear();
    hb_buffer_destroy(buffer_);
}

void LabelShaper::Clear() {
    for (auto& [face, state] : faces_)
        hb_font_destroy(state.font);
    faces_.clear();
    faceOfCode_.clear();
    bitmaps_.clear();
}

void LabelShaper::Sync() {
    if (generation_ == store_.Generation() && pixelSize_ == store_.Size() * 96.0f / 72.0f)
        return;
    Clear();
    generation_ = store_.Generation();
    // The store sets its faces to its size at 96 dpi.
    pixelSize_ = store_.Size() * 96.0f / 72.0f;
}

LabelShaper::FaceState& LabelShaper::StateOf(FT_Face face) {
    if (auto it = faces_.find(face); it != faces_.end())
        return it->second;
    FaceState state;
    state.id = static_cast<unsigned>(faces_.size());
    // The HarfBuzz face reads the tables through FreeType and does not own the face: the store
    // does, and Sync drops these fonts before the store's faces go.
    hb_face_t* hbFace = hb_ft_face_create(face, nullptr);
    state.font = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    // Positions come out in 26.6 pixels of the label size, for outline and bitmap faces alike.
    const int scale = static_cast<int>(std::lround(pixelSize_ * 64));
    hb_font_set_scale(state.font, scale, scale);
    if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
        // A colour bitmap font (emoji) has fixed strikes only: take the smallest one that is not
        // smaller than the label, else the largest, and scale its bitmaps down when drawing.
        int best = 0;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const float ppem = face->available_sizes[i].y_ppem / 64.0f;
            const float bestPpem = face->available_sizes[best].y_ppem / 64.0f;
            if ((ppem >= pixelSize_ && (bestPpem < pixelSize_ || ppem < bestPpem)) ||
                (bestPpem < pixelSize_ && ppem > bestPpem))
                best = i;
        }
        if (FT_Select_Size(face, best) == 0 && face->size->metrics.y_ppem > 0)
            state.scale = pixelSize_ / static_cast<float>(face->size->metrics.y_ppem);
    }
    return faces_.emplace(face, state).first->second;
}

FT_Face LabelShaper::ColourFaceFor(char32_t c) {
    if (!colourLooked_) {
        colourLooked_ = true;
        // Any emoji finds the colour font; it is asked for by a common one.
        const std::optional<FontFile> file = FindColourFontFileWithCodePoint(0x1F600);
        FT_Library library = nullptr;
        if (file && FT_Init_FreeType(&library) == 0) {
            colourLibrary_.reset(library);
            FT_Face face = nullptr;
            if (FT_New_Face(library, QFile::encodeName(file->path).constData(), file->faceIndex, &face) == 0)
                colourFace_.reset(face);
        }
    }
    if (!colourFace_ || FT_Get_Char_Index(colourFace_.get(), c) == 0)
        return nullptr;
    return colourFace_.get();
}

FT_Face LabelShaper::FaceOf(char32_t c, char32_t next, FT_Face previous) {
    if (previous != nullptr && JoinsPrevious(c) &&
        (IsDefaultIgnorable(c) || FT_Get_Char_Index(previous, c) != 0))
        return previous;
    if (PrefersEmoji(c, next))
        if (FT_Face colour = ColourFaceFor(c))
            return colour;
    if (auto it = faceOfCode_.find(c); it != faceOfCode_.end())
        return it->second;
    FT_Face face = store_.FaceFor(c);
    faceOfCode_.emplace(c, face);
    return face;
}

const LabelShaper::Bitmap& LabelShaper::BitmapOf(FT_Face face, unsigned glyph) {
    FaceState& state = StateOf(face);
    const std::uint64_t key = (static_cast<std::uint64_t>(state.id) << 32) | glyph;
    if (auto it = bitmaps_.find(key); it != bitmaps_.end())
        return it->second;
    Bitmap& out = bitmaps_[key];
    const FT_Int32 flags = FT_HAS_COLOR(face) ? FT_LOAD_COLOR : FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return out;
    FT_GlyphSlot slot = face->glyph;
    // FreeType presets the box of an outline before rendering it. A box far beyond anything a
    // label shows comes from a broken or hostile face (thousands of pixels a side, hundreds of
    // megabytes rendered): such a glyph is not drawn.
    if (slot->bitmap.width > kMaxGlyphSide || slot->bitmap.rows > kMaxGlyphSide)
        return out;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return out;
    const FT_Bitmap& bm = slot->bitmap;
    const int w = static_cast<int>(bm.width);
    const int h = static_cast<int>(bm.rows);
    if (w <= 0 || h <= 0 || bm.buffer == nullptr)
        return out;
    const unsigned char* topRow =
        bm.pitch >= 0 ? bm.buffer : bm.buffer + static_cast<long>(h - 1) * -bm.pitch;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = w;
    out.rows = h;
    if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
        out.colour = true;
        out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            const unsigned char* src = topRow + static_cast<long>(y) * bm.pitch;
            for (int x = 0; x < w; ++x) {
                // FreeType hands out premultiplied BGRA.
                const unsigned char b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2],
                                    a = src[4 * x + 3];
                std::uint8_t* d = &out.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
                d[0] = a ? static_cast<std::uint8_t>(std::min(255, r * 255 / a)) : 0;
                d[1] = a ? static_cast<std::uint8_t>(std::min(255, g * 255 / a)) : 0;
                d[2] = a ? static_cast<std::uint8_t>(std::min(255, b * 255 / a)) : 0;
                d[3] = a;
            }
        }
        if (state.scale < 0.999f) {
            const int tw = std::max(1, static_cast<int>(std::lround(w * state.scale)));
            const int th = std::max(1, static_cast<int>(std::lround(h * state.scale)));
            out.pixels = ScaleRgba(out.pixels, w, h, tw, th);
            out.width = tw;
            out.rows = th;
            out.left = static_cast<int>(std::lround(out.left * state.scale));
            out.top = static_cast<int>(std::lround(out.top * state.scale));
        }
        return out;
    }
    const bool gray = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!gray && !mono) {
        out = Bitmap{};
        return out;
    }
    out.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = topRow + static_cast<long>(y) * bm.pitch;
        std::uint8_t* d = &out.pixels[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            d[x] = gray ? src[x] : ((src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0);
    }
    return out;
}

LabelShaper::Line LabelShaper::Shape(const std::u32string& codes, int& rtl,
                                     std::vector<float>* clusterWidths) {
    Line line;
    const std::size_t n = codes.size();
    if (clusterWidths != nullptr)
        clusterWidths->assign(n, 0.0f);
    if (n == 0 || store_.Face() == nullptr) {
        line.rightToLeft = rtl == 1;
        return line;
    }

    // Embedding levels: all 0 for text that cannot reorder, else from FriBidi.
    std::vector<FriBidiLevel> levels(n, 0);
    const bool bidi = rtl == 1 || std::any_of(codes.begin(), codes.end(), MayReorder);
    if (bidi) {
        const auto* text = reinterpret_cast<const FriBidiChar*>(codes.data());
        std::vector<FriBidiCharType> types(n);
        std::vector<FriBidiBracketType> brackets(n);
        fribidi_get_bidi_types(text, static_cast<FriBidiStrIndex>(n), types.data());
        // Embeddings, overrides and isolates inside a name are not obeyed: a right-to-left
        // override would let "photo\u202Egpj.exe" pass for "photoexe.jpg". They count as neutral
        // characters, so the name reads in its real order.
        for (FriBidiCharType& type : types)
            if (FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type))
                type = FRIBIDI_TYPE_ON;
        fribidi_get_bracket_types(text, static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
        FriBidiParType base = rtl == 1 ? FRIBIDI_PAR_RTL : rtl == 0 ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_ON;
        if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(),
                                                static_cast<FriBidiStrIndex>(n), &base, levels.data()) == 0)
            std::fill(levels.begin(), levels.end(), FriBidiLevel(rtl == 1 ? 1 : 0));
        rtl = FRIBIDI_IS_RTL(base) ? 1 : 0;
    } else {
        rtl = 0;
    }
    line.rightToLeft = rtl == 1;

    // Runs of one level and one face, in logical order.
    struct Run {
        std::size_t start, end;
        int level;
        FT_Face face;
    };
    std::vector<Run> runs;
    FT_Face previous = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        FT_Face face = FaceOf(codes[i], i + 1 < n ? codes[i + 1] : 0, previous);
        previous = face;
        if (!runs.empty() && runs.back().level == levels[i] && runs.back().face == face) {
            runs.back().end = i + 1;
            continue;
        }
        runs.push_back(Run{i, i + 1, levels[i], face});
    }

    // Display order of the runs (rule L2): from the highest level down to the lowest odd one,
    // reverse every stretch of runs at that level or above.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    int highest = 0, lowestOdd = 127;
    for (const Run& r : runs) {
        highest = std::max(highest, r.level);
        if (r.level % 2 == 1)
            lowestOdd = std::min(lowestOdd, r.level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (runs[order[i]].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && runs[order[j]].level >= level)
                ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }

    float pen = 0;
    for (const std::size_t index : order) {
        const Run& run = runs[index];
        FaceState& state = StateOf(run.face);
        hb_buffer_clear_contents(buffer_);
        // The whole text goes in as context, so that letters at a run's edge join like in the name.
        hb_buffer_add_utf32(buffer_, reinterpret_cast<const std::uint32_t*>(codes.data()),
                            static_cast<int>(n), static_cast<unsigned>(run.start),
                            static_cast<int>(run.end - run.start));
        hb_buffer_set_direction(buffer_, run.level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer_);
        hb_shape(state.font, buffer_, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
        for (unsigned g = 0; g < count; ++g) {
            Placed p;
            p.face = run.face;
            p.glyph = info[g].codepoint;
            p.cluster = static_cast<int>(info[g].cluster);
            p.advance = ClampPosition(pos[g].x_advance);
            p.x = pen + ClampPosition(pos[g].x_offset);
            p.y = ClampPosition(pos[g].y_offset);
            pen += p.advance;
            if (clusterWidths != nullptr && info[g].cluster < n)
                (*clusterWidths)[info[g].cluster] += p.advance;
            line.glyphs.push_back(p);
        }
    }
    line.width = pen;
    return line;
}

LabelShaper::Line LabelShaper::ShapeLine(const QString& text) {
    Sync();
    int rtl = -1;
    return Shape(ToCodePoints(VisibleControls(text)), rtl, nullptr);
}

void LabelShaper::DrawLine(LabelImage& image, int textureWidth, int clipRows, const Line& line, int penX,
                           int baseline, Colour colour, int& inkLeft, int& inkRight) {
    for (const Placed& p : line.glyphs) {
        const Bitmap& bm = BitmapOf(p.face, p.glyph);
        if (bm.width == 0)
            continue;
        const int x0 = penX + static_cast<int>(std::lround(p.x)) + bm.left;
        const int y0 = baseline - static_cast<int>(std::lround(p.y)) - bm.top;
        for (int i = 0; i < bm.rows; ++i) {
            const int row = y0 + i;
            if (row < 0 || row >= clipRows)
                continue;
            for (int j = 0; j < bm.width; ++j) {
                const int column = x0 + j;
                if (column < 0 || column >= textureWidth)
                    continue;
                std::uint8_t* d = &image.rgba[(static_cast<std::size_t>(row) * textureWidth + column) * 4];
                const std::size_t s = static_cast<std::size_t>(i) * bm.width + j;
                if (bm.colour) {
                    const std::uint8_t* c = &bm.pixels[s * 4];
                    if (c[3] == 0)
                        continue;
                    Over(d, c[0], c[1], c[2], c[3]);
                } else {
                    const std::uint8_t v = bm.pixels[s];
                    if (v == 0)
                        continue;
                    Over(d, colour[0], colour[1], colour[2], v);
                }
                inkLeft = std::min(inkLeft, column);
                inkRight = std::max(inkRight, column + 1);
            }
        }
    }
}

LabelImage LabelShaper::Compose(const QString& name, Colour colour, int textureWidth) {
    Sync();
    LabelImage image;
    if (textureWidth <= 0)
        return image;
    const int lineHeight = store_.LineHeight();
    image.height = NextPowerOfTwo(2 * lineHeight);
    image.rgba.assign(static_cast<std::size_t>(textureWidth) * image.height * 4, 0);
    const std::u32string codes = ToCodePoints(VisibleControls(name));
    const std::size_t n = codes.size();
    if (n == 0 || store_.Face() == nullptr)
        return image;

    int rtl = -1;
    std::vector<float> widths;
    Line whole = Shape(codes, rtl, &widths);

    // Clusters: a code point starts one when a glyph's cluster names it, or when it starts the
    // text. Breaks fall between clusters only, so a mark never leaves its letter.
    std::vector<bool> starts(n, false);
    starts[0] = true;
    for (const Placed& p : whole.glyphs)
        if (p.cluster >= 0 && static_cast<std::size_t>(p.cluster) < n)
            starts[static_cast<std::size_t>(p.cluster)] = true;
    const auto clusterEnd = [&](std::size_t i) {
        std::size_t e = i + 1;
        while (e < n && !starts[e])
            ++e;
        return e;
    };
    const auto widthOf = [&](std::size_t from, std::size_t to) {
        float w = 0;
        for (std::size_t k = from; k < to; ++k)
            w += widths[k];
        return w;
    };

    float sum = 0;
    bool wrapped = false;
    std::size_t firstLength = n;
    std::size_t secondEnd = n;
    bool cut = false;
    const float dots = 3.0f * static_cast<float>(store_.Advance(U'.'));
    for (std::size_t i = 0; i < n;) {
        const std::size_t e = clusterEnd(i);
        sum += widthOf(i, e);
        if (sum <= kLabelWidth) {
            i = e;
            continue;
        }
        if (!wrapped) {
            // The top line takes everything up to and including the overflowing cluster, unless a
            // delimiter past its first fifth gives a nicer break.
            firstLength = e;
            const std::u32string_view top(codes.data(), firstLength);
            const std::size_t d = top.find_last_of(kDelimiters);
            if (d != std::u32string_view::npos && firstLength < 5 * (d + 1))
                firstLength = clusterEnd(d);
            wrapped = true;
            sum = 0;
            i = firstLength;
            continue;
        }
        // No third line: cut the bottom line so that "..." fits after it.
        std::size_t end = e;
        while (end > firstLength && sum >= kLabelWidth - dots) {
            std::size_t start = end - 1;
            while (start > firstLength && !starts[start])
                --start;
            sum -= widthOf(start, end);
            end = start;
        }
        secondEnd = end;
        cut = true;
        break;
    }

    std::vector<Line> lines;
    if (!wrapped) {
        image.firstLine = FromCodePoints(codes);
        lines.push_back(std::move(whole));
    } else {
        std::u32string top = codes.substr(0, firstLength);
        std::u32string bottom = codes.substr(firstLength, secondEnd - firstLength);
        if (cut)
            bottom += U"...";
        image.firstLine = FromCodePoints(top);
        image.secondLine = FromCodePoints(bottom);
        // Each line is laid out in the direction of the whole name.
        int direction = rtl;
        lines.push_back(Shape(top, direction, nullptr));
        direction = rtl;
        lines.push_back(Shape(bottom, direction, nullptr));
    }
    image.lines = static_cast<int>(lines.size());

    const int clipRows = std::min(image.height, 2 * lineHeight);
    int inkLeft = textureWidth, inkRight = 0;
    int boxLeft = textureWidth, boxRight = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int w = static_cast<int>(std::ceil(lines[k].width));
        // Centred in the label width; a line a little wider than that (the top line keeps its
        // overflowing cluster) moves left as far as needed to stay inside the texture.
        int x = (kLabelWidth - w) / 2;
        if (x + w > textureWidth)
            x = textureWidth - w;
        x = std::max(0, x);
        boxLeft = std::min(boxLeft, x);
        boxRight = std::max(boxRight, std::min(textureWidth, x + w));
        DrawLine(image, textureWidth, clipRows, lines[k], x,
                 store_.Ascent() + static_cast<int>(k) * lineHeight, colour, inkLeft, inkRight);
    }
    image.left = std::min(boxLeft, inkLeft);
    image.right = std::max(boxRight, inkRight);
    if (image.right < image.left)
        image.right = image.left;
    return image;
}

LabelImage LabelShaper::Render(const QString& name, Colour colour, unsigned texture, int textureWidth) {
    glBindTexture(GL_TEXTURE_2D, texture);
    LabelImage image = Compose(name, colour, textureWidth);
    if (image.rgba.empty())
        return image;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.rgba.data());
    glPopClientAttrib();
    return image;
}

} // namespace zev
