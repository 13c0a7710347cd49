#pragma once

#include "scene/scene_state.h"

#include <QFont>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zev {

class BitmapFont;
class GlyphStore;
class LabelShaper;
class NurbsRenderer;
struct FilePanel;
struct Finfo;
struct PanelsState;

struct Rgb {
    float r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colour of a name label: near-black for directories and files without extension, green for
// "exe", purple for archives (zip, rar, cab, arj), blue for everything else. The extension is
// the text after the last dot (the whole name when there is none), compared without case.
Rgb LabelColour(const QString& name, bool isDirectory);

// The clickable pieces of a path header. Each piece ends at a "/" (End is that separator's
// 1-based position; the hit test reports HoverPathPos = End + 1 for it). The path's last "/"
// ends the last piece and is not shown; a path without "/" (the drive list) has no pieces.
//
// Linux paths start with their separator, so the text before the first "/" is empty: that
// piece is shown as "/" (the root, still a target of its own), and the next piece leaves out
// its leading "/" which the root piece already shows. "/home/ann/" gives "/" (End 1), "home"
// (End 6), "/ann" (End 10) and reads "/home/ann"; "/" alone gives the root piece only.
struct PathPiece {
    QString Text;
    int End = 0;
    friend bool operator==(const PathPiece&, const PathPiece&) = default;
};
std::vector<PathPiece> PathPieces(const QString& path);

// The glow behind a row's tile, or none. The cursor row glows blue; with a selection the
// selected rows glow red (the cursor row among them purple); while a move, copy or delete
// button is hovered the rows it would act on pulse with that button's angle.
struct RowGlowInput {
    int Side = 1;
    int ActiveSide = 1;
    bool IsCursor = false;
    bool Selected = false;
    bool SelectionNotEmpty = false;
    int HoveredButton = kHoverNone;
    std::array<float, 9> ButtonAngles{};
};
std::optional<std::array<float, 4>> RowGlow(const RowGlowInput& in);

// Draws the panels of the frame: for one side its path header, drive cards, tile grid and
// labels, and for the front side the frame around it. Keeps the GL objects that the model has
// no place for (fast-icon strip lists) and the per-side bookkeeping that keeps the cost of a
// frame proportional to the rows on screen.
class PanelPainter {
public:
    explicit PanelPainter(SceneState& state);
    ~PanelPainter();
    PanelPainter(const PanelPainter&) = delete;
    PanelPainter& operator=(const PanelPainter&) = delete;

    struct Resources {
        GlyphStore* labels = nullptr;   // name labels; nothing is labelled while it is not loaded
        BitmapFont* pathFont = nullptr; // path headers
        QFont mainFont;                 // measures header pieces and the strip caption
        unsigned panelTexture = 0;
        unsigned stripTexture = 0;
        NurbsRenderer* nurbs = nullptr; // drive cards; none are drawn without it
    };
    void SetResources(const Resources& resources);

    // One side with the model-view matrix at the side's origin. Animation state of the rows
    // and cards advances as the frame clock says (SceneState::AnimationTick).
    void DrawPanel(PanelsState& panels, int side, bool isFront);
    // The frame of the front side (panels may be null: the band and outlines only).
    void DrawPanelFrame(PanelsState* panels, int side);
    // The type icons of side in columns; returns the strip's width (also kept for the hit test).
    int DrawFastIconStrip(PanelsState& panels, int side, double gauge);
    int FastIconStripWidth(int side) const { return sides_[Index(side)].stripWidth; }

    // Rows the last DrawPanel of side looked at and drew (benchmarks and tests).
    int RowsVisited(int side) const { return sides_[Index(side)].visited; }
    int RowsDrawn(int side) const { return int(sides_[Index(side)].drawn.size()); }
    // Rows of side that hold GL names (tests: bounded however far the side scrolled).
    int RowsHoldingNames(int side) const { return int(sides_[Index(side)].resident.size()); }
    // Rows kept beyond each end of the drawn rows before their names are released.
    static int RowCacheMargin(int drawnRows) { return std::max(64, drawnRows); }

    // Deletes the GL objects it owns; the context must be current.
    void Release();

private:
    struct Side {
        QString headerPath;
        int headerHover = -1;
        double headerRoom = -1;
        QFont headerFont;
        unsigned stripList = 0;
        double stripGauge = -1;
        int stripWindowWidth = -1;
        std::vector<unsigned> stripTextures; // the type textures the list shows
        bool stripExhausted = false;         // the list shows every type texture there was
        int stripWidth = 0;
        // Rows drawn in the last frame: the rows far above the window that still need a frame
        // of animation are among them, so nothing else above the window must be looked at.
        const void* rowsData = nullptr;
        std::size_t rowsSize = 0;
        std::vector<int> drawn;
        std::vector<int> previous;
        int visited = 0;
        // Rows that hold GL names of their own (icon list, label list and texture). Only rows
        // near the window keep them; see ReleaseFarRows.
        std::vector<int> resident;
    };
    static std::size_t Index(int side) { return side == 2 ? 1 : 0; }

    bool DrawHeader(FilePanel& panel, int hoverPathPos, Side& cache, double room);
    void DrawDriveCards(PanelsState& panels, int side);
    void DrawRows(PanelsState& panels, int side, Side& cache);
    void DrawLabels(PanelsState& panels, int side, Side& cache);
    // Releases the names of rows that are further than a bounded margin from the rows drawn,
    // so that scrolling through a big folder does not pile up a label per row passed. A row
    // coming back makes them again when it is drawn (it flies in, and its label is rendered
    // from its name as before).
    void ReleaseFarRows(std::vector<Finfo>& rows, Side& cache);
    void Bind(unsigned texture);
    double TextWidth(const QString& text) const;

    SceneState& state_;
    Resources res_;
    std::array<Side, 2> sides_;
    std::unique_ptr<LabelShaper> shaper_; // shapes the labels of res_.labels
    unsigned bound_ = ~0u; // the texture last bound, ~0 when unknown
};

} // namespace zev
