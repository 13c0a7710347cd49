#pragma once

#include <QFont>
#include <QString>

#include <functional>
#include <vector>

namespace zev {

// World units per window pixel in the plane z = 0, where the header stands: the frustum gives
// 0.3 units per pixel on its near plane (z = 10) and the plane z = 0 lies 250 / 240 times as far
// from the camera. The bitmap glyphs of the header are pixels, so pieces are spaced by this.
inline constexpr double kWorldPerPixelAtZ0 = 0.3 * 250.0 / 240.0;

// The ellipsis that stands for the hidden start of a long path.
inline const QString kHeaderEllipsis = QStringLiteral("\u2026");

// One piece of the header as it is drawn: its text (controls made visible, maybe behind an
// ellipsis), its place and width in world units from the header origin, and End, the 1-based
// position of the "/" that ends the piece in the path (the hit test reports End + 1 for it).
struct HeaderPiece {
    QString Text;
    int End = 0;
    double X = 0;
    double Width = 0;
    friend bool operator==(const HeaderPiece&, const HeaderPiece&) = default;
};

// Width of a text in world units as the header draws it; the width of a text is the sum of the
// widths of its characters.
using HeaderTextWidth = std::function<double(const QString&)>;

// The pieces of path (see PathPieces) laid side by side from x = 0 within room world units. A
// path wider than that shows its end, the part the user is in: the pieces at its start give way
// to one ellipsis piece whose End is that of the last hidden piece (a press there opens the
// folder just above the first one shown); when even the last piece is too wide, the start of its
// text is cut behind the ellipsis. Both the drawing and the hit test use this layout.
std::vector<HeaderPiece> LayoutHeader(const QString& path, double room, const HeaderTextWidth& width);

// Room for the header of a side in a scene w pixels wide: from the header origin (4 units left
// of the side's origin) to just before the side's move/copy cards.
double HeaderRoom(int side, double w);

// Width in world units of a text drawn with the bitmap glyphs of font (the same per-character
// advances BitmapFont uses).
double HeaderWidthOf(const QFont& font, const QString& text);

} // namespace zev
