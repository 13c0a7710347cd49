#pragma once

#include "scene/scene_state.h"

#include <QFont>
#include <memory>
#include <optional>

class QOpenGLFramebufferObject;

namespace zev {

struct PanelsState;

// Colour-picking hit tests. Every pickable piece is drawn once more in a flat
// colour of its own into an off-screen buffer, the pixel under the pointer is
// read back and its colour names the piece. Only the pointer's pixel is drawn
// (scissor), and only the rows that can lie under it, so a pass costs about the
// same for 100 rows as for 100,000.
//
// Coordinates are client pixels of the scene (x right, y down). The GL context
// of the scene must be current.
class Picker {
public:
    Picker(SceneState& state, PanelsState& panels);
    ~Picker();
    Picker(const Picker&) = delete;
    Picker& operator=(const Picker&) = delete;

    void SetMainFont(const QFont& font) { mainFont_ = font; }
    // The font the path headers are drawn with; their pieces are measured with it.
    void SetPathFont(const QFont& font) { pathFont_ = font; }

    // Toolbar buttons: 3 back, 4 up, 5 forward, 6 delete, 7 make; 0 none.
    int PickToolbar(int x, int y);
    // The move/copy pair of a side: 1 move, 2 copy; 0 none.
    int PickMoveCopy(int side, int x, int y);
    // Path header of a side: the pick id End + 1 of the piece hit; 0 none.
    int PickHeader(int side, int x, int y);
    // The whole line of a side's path header, pieces and free area alike: true when hit.
    bool PickHeaderLine(int side, int x, int y);
    // Drive cards of a side: 1-based card; 0 none.
    int PickDrive(int side, int x, int y);
    // The scroll bar of a side (only when its window does not show everything).
    bool PickScrollBar(int side, int x, int y);
    // Rows of a side: 1-based row; 0 none.
    int PickRow(int side, int x, int y);
    // Fast-icon strip of a side: 1-based type-texture record; 0 none.
    int PickStrip(int side, int x, int y, int stripWidth);

    // The selection strip along the bottom: the 1-based entry hit, or StripGaugeId(count)
    // for its scroll gauge; 0 none.
    int PickSelectionStrip(int x, int y);
    static int StripGaugeId(int count) { return count + 3; }

    // Lower edge of the list in scene units (b of the scroll gauge and drag).
    double ListBottom() const;

    // Releases the off-screen buffer (context current).
    void Release();

private:
    bool Begin(int x, int y);
    unsigned End(int x, int y);
    void SideOrigin(int side);
    static void SetColour(unsigned n);
    static void Rect(double x0, double y0, double x1, double y1, double z);

    SceneState& state_;
    PanelsState& panels_;
    QFont mainFont_;
    std::optional<QFont> pathFont_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

} // namespace zev
