#pragma once

#include "settings/settings.h"

#include <QColor>
#include <QFont>

class QWidget;

namespace zev {

// True unless name, character set, size, style and colour of the two fonts are all equal.
bool FontsDiffer(const FontSpec& a, const FontSpec& b);

// A stored font as a Qt font (colour and character set are not part of QFont) and back; the
// character set and colour of `old` are kept.
QFont QFontFromSpec(const FontSpec& spec);
FontSpec SpecFromQFont(const QFont& font, const FontSpec& old);
// 0x00BBGGRR as a colour and back.
QColor ColorFromSpec(const FontSpec& spec);
int SpecColor(const QColor& color);

// How much a font group's dialog lets the user choose.
enum class FontDialogKind {
    Full,        // family, style, size, underline, strike-out and colour
    PlainFace,   // family and size only: no style and no effects
    LabelGlyphs, // scalable (TrueType/OpenType) families only, sizes 6 to 12 points
};

// Smallest and largest size of the label-glyph font (its glyphs fill a fixed label texture).
inline constexpr int kLabelFontMinSize = 6;
inline constexpr int kLabelFontMaxSize = 12;

// Opens a font dialog on `font`; true and `font` replaced when the user pressed OK.
bool ChooseFont(QWidget* parent, FontSpec& font, FontDialogKind kind);

} // namespace zev
