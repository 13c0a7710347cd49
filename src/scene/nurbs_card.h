#pragma once

#include <QString>

#include <functional>
#include <memory>

struct GLUnurbs;

namespace zev {

// Control net of a small bicubic card: net[i][j] is the point of column i (across, x) and
// row j (up, y). This is the layout of Disk_info::CardPoints; the surface's first parameter
// runs along the columns, so the texture reads left to right across the card.
using CardNet = float[4][4][3];

// Texture control points of a card: st[a][b] is the (s, t) pair at the corner a (0 left,
// 1 right), b (0 bottom, 1 top).
struct CardTexture {
    float st[2][2][2];
};
// A 44 x 27 texel window of a move/copy button face (64 x 64 texture).
inline constexpr CardTexture kButtonCardTexture{
    {{{0, 0}, {0, 0.421875f}}, {{0.6875f, 0}, {0.6875f, 0.421875f}}}};
// The 32 x 16 texels of a drive label that fit a drive card: the small icon and the label's start.
inline constexpr CardTexture kDriveCardTexture{{{{0, 0}, {0, 0.25f}}, {{0.5f, 0}, {0.5f, 0.25f}}}};

// Rest shape of the move/copy button cards: point (i, j) = (4.4(i - 2), 2.7(j - 2) + 2.9,
// 3 sin(i pi / 3) + 3.31): curved across the columns, x -8.8 ... 4.4, y -2.5 ... 5.6.
void InitButtonCard(CardNet& net);

// One step of the wave that runs through a card while it spins: for each column the rows
// 0, 1, 2 (in that order) move towards the row above them, then the top row takes the edge
// value amplitude * sin(angle * pi / 360) + 3.31. Called once per rebuild of the card, so
// repeated calls let the edge value travel down the card.
void WaveNet(CardNet& net, double angle, double amplitude);

// The one GLU NURBS renderer of the scene: culling on, filled, sampled by domain distance
// with 4 steps per unit in both directions.
//
// GLU reports tessellation errors through a callback without user data, so the error is
// caught in a process-wide slot while a card is drawn and handed to onError afterwards.
// Rather than ending the program (one broken card must not take the file manager down), the
// renderer then refuses to draw further cards.
class NurbsRenderer {
public:
    // Needs a current GL context. onError receives "NURBS error: <GLU text>\n".
    explicit NurbsRenderer(std::function<void(const QString&)> onError = {});
    ~NurbsRenderer();
    NurbsRenderer(const NurbsRenderer&) = delete;
    NurbsRenderer& operator=(const NurbsRenderer&) = delete;

    // False when GLU gave no renderer or a tessellation error has occurred.
    bool Usable() const { return nurbs_ != nullptr && !failed_; }
    bool Failed() const { return failed_; }

    // Enables automatic normals, normalisation and 2-D texturing, draws the surface over net
    // with the texture the caller has bound, and disables the three modes again. Returns false
    // (and draws nothing) once the renderer is unusable.
    bool DrawCard(const CardNet& net, const CardTexture& texture);

    // The message box text of a GLU error code, at most 100 bytes.
    static QString ErrorText(unsigned errorCode);

private:
    struct Deleter {
        void operator()(GLUnurbs* nurbs) const;
    };
    std::unique_ptr<GLUnurbs, Deleter> nurbs_;
    std::function<void(const QString&)> onError_;
    bool failed_ = false;
};

} // namespace zev
