#pragma once

#include <QFont>
#include <QString>

#include <array>
#include <unordered_map>

class QOpenGLContext;

namespace zev {

// Bitmap glyphs of the path font as display lists: list ListBase() + c draws the glyph of code
// point c (0–255) at the current raster position, baseline on the raster position, and moves the
// raster position on by the glyph's advance. Other code points get a list of their own the first
// time they are printed.
//
// The lists belong to the context that was current at BuildBitmapFont. DeleteBitmapFont releases
// them (call it while that context is current, e.g. on aboutToBeDestroyed); the destructor only
// releases them itself when that context is still current.
class BitmapFont {
public:
    BitmapFont() = default;
    ~BitmapFont();
    BitmapFont(BitmapFont&& other) noexcept;
    BitmapFont& operator=(BitmapFont&& other) noexcept;
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    bool IsBuilt() const { return base_ != 0; }
    unsigned ListBase() const { return base_; }
    const QFont& Font() const { return font_; }
    // Ascent and descent in pixels (the extent of a line above and below the baseline).
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }

private:
    friend BitmapFont BuildBitmapFont(const QFont& font);
    friend void PrintBitmapText(BitmapFont& font, double x, double y, const QString& text);
    friend void DeleteBitmapFont(BitmapFont& font);
    friend int BitmapTextWidth(const BitmapFont& font, const QString& text);

    int AdvanceOf(char32_t c) const;
    unsigned ListOf(char32_t c);

    QFont font_;
    unsigned base_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    std::array<int, 256> advances_{};
    std::unordered_map<char32_t, unsigned> moreLists_;
    mutable std::unordered_map<char32_t, int> moreAdvances_;
    const QOpenGLContext* context_ = nullptr;
};

// Rasterises code points 0–255 of the font into 256 consecutive display lists. Needs a
// QGuiApplication and a current GL context; without a context the result is not built (IsBuilt
// false) but still measures text.
BitmapFont BuildBitmapFont(const QFont& font);
// Draws the text with its baseline starting at (x, y) in the current projection, in the current
// colour. Code points beyond 255 are rasterised on first use; while a display list is being
// compiled their bitmaps go straight into that list instead.
void PrintBitmapText(BitmapFont& font, double x, double y, const QString& text);
void DeleteBitmapFont(BitmapFont& font);
// Width in pixels of the text as PrintBitmapText draws it (the sum of the glyph advances).
int BitmapTextWidth(const BitmapFont& font, const QString& text);

} // namespace zev
