#include "text/label_layout.h"

#include "text/code_points.h"
#include "text/glyph_store.h"

#include <algorithm>
#include <string_view>

namespace zev {
namespace {

constexpr std::u32string_view kDelimiters = U"\\.: _-()";

} // namespace

void LayoutLabel(const AdvanceLookup& advance, QString& name, QString& firstLine, int& topX, int& bottomX,
                 int& left, int& right) {
    const std::u32string codes = ToCodePoints(name);
    const std::size_t n = codes.size();
    firstLine.clear();
    bottomX = 0;

    int sum = 0;
    bool wrapped = false;
    std::size_t firstLength = 0; // code points in the top line
    int firstWidth = 0;
    std::size_t secondEnd = n; // end of the bottom line in codes
    bool cut = false;

    for (std::size_t i = 0; i < n; ++i) {
        sum += advance(codes[i]);
        if (sum <= kLabelWidth)
            continue;
        if (!wrapped) {
            // The top line takes everything up to and including the overflowing character, unless
            // a delimiter past its first fifth gives a nicer break.
            firstLength = i + 1;
            const std::u32string_view top(codes.data(), firstLength);
            const std::size_t d = top.find_last_of(kDelimiters);
            if (d != std::u32string_view::npos && firstLength < 5 * (d + 1)) {
                for (std::size_t k = d + 1; k < firstLength; ++k)
                    sum -= advance(codes[k]);
                firstLength = d + 1;
            }
            firstWidth = sum;
            wrapped = true;
            sum = 0;
            // The bottom line starts right after the top line, which may be before i.
            i = firstLength - 1;
            continue;
        }
        // No third line: cut the bottom line so that "..." fits after it.
        const int dots = 3 * advance(U'.');
        std::size_t end = i + 1;
        while (end > firstLength && sum >= kLabelWidth - dots)
            sum -= advance(codes[--end]);
        secondEnd = end;
        sum += dots;
        cut = true;
        break;
    }

    if (!wrapped) {
        topX = (kLabelWidth - sum) / 2;
        left = topX;
        right = topX + sum;
        return;
    }
    const int secondWidth = sum;
    firstLine = FromCodePoints(std::u32string_view(codes.data(), firstLength));
    name = FromCodePoints(std::u32string_view(codes.data() + firstLength, secondEnd - firstLength));
    if (cut)
        name += QStringLiteral("...");
    topX = (kLabelWidth - firstWidth) / 2;
    bottomX = (kLabelWidth - secondWidth) / 2;
    left = std::min(topX, bottomX);
    right = std::max(topX + firstWidth, bottomX + secondWidth);
}

void LayoutLabel(GlyphStore& store, QString& name, QString& firstLine, int& topX, int& bottomX, int& left,
                 int& right) {
    LayoutLabel([&store](char32_t c) { return store.Advance(c); }, name, firstLine, topX, bottomX, left,
                right);
}

} // namespace zev
