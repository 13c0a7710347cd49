#pragma once

#include <QString>

#include <functional>

namespace zev {

class GlyphStore;

// Pixel width of one code point in the label font.
using AdvanceLookup = std::function<int(char32_t)>;

// Splits a file name into at most two lines centred in the kLabelWidth (100) pixel label.
//
// One line: name is unchanged, firstLine is empty, topX = left is its start, bottomX = 0.
// Two lines: firstLine is the top line (preferably cut after its last delimiter of "\.: _-()"),
// name becomes the rest; a rest that does not fit either is cut and ends in "...".
// topX/bottomX are the start columns of the top/bottom line, left/right the extent of both.
// Positions count code points, so a character outside the BMP is never split.
void LayoutLabel(const AdvanceLookup& advance, QString& name, QString& firstLine, int& topX, int& bottomX,
                 int& left, int& right);
// The same with the widths of the glyph store's layout table.
void LayoutLabel(GlyphStore& store, QString& name, QString& firstLine, int& topX, int& bottomX, int& left,
                 int& right);

} // namespace zev
