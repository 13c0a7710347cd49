#include "text/bitmap_font.h"

#include "text/code_points.h"

#include <QFontMetrics>
#include <QImage>
#include <QOpenGLContext>
#include <QPainter>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zev {
namespace {

// A glyph as glBitmap takes it: rows bottom-up, one bit per pixel, most significant bit first,
// rows packed to whole bytes (drawn with GL_UNPACK_ALIGNMENT 1).
struct BitmapGlyph {
    int width = 0;
    int height = 0;
    float xorig = 0;
    float yorig = 0;
    float xmove = 0;
    std::vector<std::uint8_t> bits;
};

// Metrics and rasterisation both go through a QImage so that they use the same resolution.
QFontMetrics MetricsOf(const QFont& font) {
    const QImage reference(1, 1, QImage::Format_RGB32);
    return QFontMetrics(font, &reference);
}

bool IsControl(char32_t c) {
    return QChar::category(c) == QChar::Other_Control;
}

BitmapGlyph RasterizeGlyph(const QFont& font, const QFontMetrics& metrics, char32_t c) {
    BitmapGlyph out;
    if (IsControl(c))
        return out;
    const QString text = QString::fromUcs4(&c, 1);
    out.xmove = static_cast<float>(metrics.horizontalAdvance(text));

    // Draw with a generous margin (italics and accents overhang the advance and the ascent), then
    // keep the tight box of the lit pixels.
    const int margin = std::max(4, metrics.height());
    const int originX = margin;
    const int originY = margin + metrics.ascent();
    QImage image(std::max(1, metrics.horizontalAdvance(text)) + 2 * margin, metrics.height() + 2 * margin,
                 QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        QFont sharp(font);
        sharp.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(sharp);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(originX, originY), text);
    }
    int minX = image.width(), maxX = -1, minY = image.height(), maxY = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(line[x]) >= 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0)
        return out; // blank glyph (space): no bitmap, only the move
    out.width = maxX - minX + 1;
    out.height = maxY - minY + 1;
    // glBitmap places the bitmap's lower left corner at raster position − origin. Image row
    // originY − 1 is the last row above the baseline and must land on the raster row itself.
    out.xorig = static_cast<float>(originX - minX);
    out.yorig = static_cast<float>(maxY - originY + 1);
    const int bytesPerRow = (out.width + 7) / 8;
    out.bits.assign(static_cast<std::size_t>(bytesPerRow) * out.height, 0);
    for (int row = 0; row < out.height; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(maxY - row));
        std::uint8_t* dst = out.bits.data() + static_cast<std::size_t>(row) * bytesPerRow;
        for (int x = 0; x < out.width; ++x) {
            if (qGray(line[minX + x]) >= 128)
                dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    return out;
}

// Pixel unpacking for glBitmap: tightly packed bytes, no offsets. Saved and restored around use,
// since display lists take the unpack state at compile time.
class BitmapUnpackState {
public:
    BitmapUnpackState() {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    }
    ~BitmapUnpackState() { glPopClientAttrib(); }
    BitmapUnpackState(const BitmapUnpackState&) = delete;
    BitmapUnpackState& operator=(const BitmapUnpackState&) = delete;
};

void EmitGlyph(const BitmapGlyph& g) {
    if (g.bits.empty()) {
        // Mesa reports GL_OUT_OF_MEMORY for an empty bitmap compiled into a list; a single unset
        // bit draws nothing just the same and still moves the raster position.
        static const GLubyte kBlank[4] = {0, 0, 0, 0};
        glBitmap(1, 1, 0, 0, g.xmove, 0, kBlank);
        return;
    }
    glBitmap(g.width, g.height, g.xorig, g.yorig, g.xmove, 0, g.bits.data());
}

} // namespace

BitmapFont::~BitmapFont() {
    if (base_ != 0 && context_ != nullptr && QOpenGLContext::currentContext() == context_)
        DeleteBitmapFont(*this);
}

BitmapFont::BitmapFont(BitmapFont&& other) noexcept
    : font_(std::move(other.font_)), base_(std::exchange(other.base_, 0)), ascent_(other.ascent_),
      descent_(other.descent_), advances_(other.advances_), moreLists_(std::move(other.moreLists_)),
      moreAdvances_(std::move(other.moreAdvances_)), context_(std::exchange(other.context_, nullptr)) {
    other.moreLists_.clear();
}

BitmapFont& BitmapFont::operator=(BitmapFont&& other) noexcept {
    if (this != &other) {
        if (base_ != 0 && context_ != nullptr && QOpenGLContext::currentContext() == context_)
            DeleteBitmapFont(*this);
        font_ = std::move(other.font_);
        base_ = std::exchange(other.base_, 0);
        ascent_ = other.ascent_;
        descent_ = other.descent_;
        advances_ = other.advances_;
        moreLists_ = std::move(other.moreLists_);
        other.moreLists_.clear();
        moreAdvances_ = std::move(other.moreAdvances_);
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

int BitmapFont::AdvanceOf(char32_t c) const {
    if (c < 256)
        return advances_[c];
    if (auto it = moreAdvances_.find(c); it != moreAdvances_.end())
        return it->second;
    const int advance = IsControl(c) ? 0 : MetricsOf(font_).horizontalAdvance(QString::fromUcs4(&c, 1));
    moreAdvances_.emplace(c, advance);
    return advance;
}

unsigned BitmapFont::ListOf(char32_t c) {
    if (c < 256)
        return base_ + static_cast<unsigned>(c);
    auto it = moreLists_.find(c);
    return it != moreLists_.end() ? it->second : 0;
}

BitmapFont BuildBitmapFont(const QFont& font) {
    BitmapFont out;
    out.font_ = font;
    const QFontMetrics metrics = MetricsOf(font);
    out.ascent_ = metrics.ascent();
    out.descent_ = metrics.descent();
    // Widths are known without GL, so text can be measured even where no context exists.
    for (char32_t c = 0; c < 256; ++c)
        out.advances_[c] = IsControl(c) ? 0 : metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
    const GLuint base = glGenLists(256);
    if (base == 0)
        return out;
    out.base_ = base;
    out.context_ = QOpenGLContext::currentContext();
    const BitmapUnpackState unpack;
    for (char32_t c = 0; c < 256; ++c) {
        const BitmapGlyph glyph = RasterizeGlyph(font, metrics, c);
        glNewList(base + c, GL_COMPILE);
        EmitGlyph(glyph);
        glEndList();
    }
    return out;
}

void PrintBitmapText(BitmapFont& font, double x, double y, const QString& text) {
    if (!font.IsBuilt())
        return;
    glRasterPos2d(x, y);
    int compiling = -1; // asked only when a new glyph shows up
    ForEachCodePoint(text, [&](char32_t c) {
        if (const unsigned list = font.ListOf(c); list != 0) {
            glCallList(list);
            return;
        }
        const BitmapGlyph glyph = RasterizeGlyph(font.font_, MetricsOf(font.font_), c);
        font.moreAdvances_[c] = static_cast<int>(glyph.xmove);
        if (compiling < 0) {
            GLint index = 0;
            glGetIntegerv(GL_LIST_INDEX, &index);
            compiling = index != 0 ? 1 : 0;
        }
        const BitmapUnpackState unpack;
        // Lists cannot nest their compilation: inside a list being compiled, the bitmap itself is
        // recorded into it, and the glyph gets its own list on a later call.
        if (compiling == 1) {
            EmitGlyph(glyph);
            return;
        }
        const GLuint list = glGenLists(1);
        if (list == 0) {
            EmitGlyph(glyph);
            return;
        }
        glNewList(list, GL_COMPILE);
        EmitGlyph(glyph);
        glEndList();
        font.moreLists_.emplace(c, list);
        glCallList(list);
    });
}

void DeleteBitmapFont(BitmapFont& font) {
    if (font.base_ != 0)
        glDeleteLists(font.base_, 256);
    for (const auto& [c, list] : font.moreLists_)
        glDeleteLists(list, 1);
    font.base_ = 0;
    font.moreLists_.clear();
    font.context_ = nullptr;
}

int BitmapTextWidth(const BitmapFont& font, const QString& text) {
    int width = 0;
    ForEachCodePoint(text, [&](char32_t c) { width += font.AdvanceOf(c); });
    return width;
}

} // namespace zev
