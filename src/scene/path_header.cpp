#include "scene/path_header.h"

#include "scene/panel_drawing.h"
#include "text/code_points.h"
#include "text/visible_text.h"

#include <QFontMetrics>
#include <QImage>

namespace zev {

std::vector<HeaderPiece> LayoutHeader(const QString& path, double room, const HeaderTextWidth& width) {
    std::vector<HeaderPiece> pieces;
    for (const PathPiece& p : PathPieces(path))
        pieces.push_back(HeaderPiece{VisibleControls(p.Text), p.End, 0, width(VisibleControls(p.Text))});
    if (pieces.empty())
        return pieces;

    double total = 0;
    for (const HeaderPiece& p : pieces)
        total += p.Width;
    if (total > room) {
        const double ellipsis = width(kHeaderEllipsis);
        // Keep as many pieces from the end as fit behind the ellipsis; at least the last one.
        std::size_t first = pieces.size() - 1;
        double kept = pieces.back().Width;
        while (first > 0 && ellipsis + kept + pieces[first - 1].Width <= room)
            kept += pieces[--first].Width;
        HeaderPiece dots{kHeaderEllipsis, first > 0 ? pieces[first - 1].End : 0, 0, ellipsis};
        pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(first));
        if (ellipsis + kept > room) {
            // Only the last piece is left and it is too wide: drop characters from its start.
            HeaderPiece& last = pieces.front();
            // Widths add up character by character (bitmap glyphs, no kerning), so the cut is
            // found in one pass even for a name of hundreds of characters.
            const std::u32string codes = ToCodePoints(last.Text);
            std::size_t cut = 0;
            double rest = last.Width;
            while (cut < codes.size() && ellipsis + rest > room)
                rest -= width(FromCodePoints(std::u32string_view(codes).substr(cut++, 1)));
            last.Text = FromCodePoints(std::u32string_view(codes).substr(cut));
            last.Width = width(last.Text);
            // The cut piece names the folder the user is in: the ellipsis picks it too.
            dots.End = last.End;
        }
        if (dots.End == 0)
            dots.End = pieces.front().End;
        pieces.insert(pieces.begin(), dots);
    }
    double x = 0;
    for (HeaderPiece& p : pieces) {
        p.X = x;
        x += p.Width;
    }
    return pieces;
}

double HeaderRoom(int side, double w) {
    // The move card of a pair reaches 8.8 units left of its centre at w * 0.15 - 30 (left pair)
    // or w * 0.3 - 30 (right pair) from the toolbar origin, 155 units left of the scene centre;
    // side 2's origin lies w * 0.15 + 9 to the right of side 1's. One unit of air.
    const double cardLeft = (side == 1 ? w * 0.15 : w * 0.3) - 30 - 8.8;
    const double origin = side == 1 ? 0 : w * 0.15 + 9;
    return std::max(0.0, cardLeft - (origin - 4) - 1);
}

double HeaderWidthOf(const QFont& font, const QString& text) {
    // The metrics BitmapFont rasterises and advances with: a QImage as the paint device.
    static const QImage reference(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(font, &reference);
    int pixels = 0;
    ForEachCodePoint(text, [&](char32_t c) {
        if (QChar::category(c) != QChar::Other_Control)
            pixels += metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
    });
    return pixels * kWorldPerPixelAtZ0;
}

} // namespace zev
