#pragma once

#include "scene/icon_textures.h"
#include "scene/nurbs_card.h"
#include "scene/panel_drawing.h"
#include "scene/scene_state.h"
#include "scene/fire.h"
#include "scene/toolbar_drawing.h"
#include "scene/toolbar_meshes.h"

#include <QColor>
#include "scene/selection_strip.h"

#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zev {

class BitmapFont;
class GlyphStore;
struct PanelsState;
struct SceneFontChoice;

// Places of the toolbar labels and their boxes, relative to the toolbar origin.
struct ToolbarButton {
    float offset;
    int hoverId;
    int angleIndex;
    const char* label;
    float labelX;
    float boxLeft, boxRight;
    float angleStep;
};
const std::array<ToolbarButton, 5>& ToolbarButtons();

// Everything GL of the scene: global state, decorative and button textures, fonts, icon
// textures, the NURBS renderer, and the composition of one frame. It works in whatever GL
// context is current (the scene widget's, or an offscreen one in tests and benchmarks); the
// caller makes the context current around Initialize, Resize, Draw and Release.
class SceneRenderer {
public:
    explicit SceneRenderer(SceneState& state);
    ~SceneRenderer(); // Release must have run while the context was current
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void SetPanels(PanelsState* panels) { panels_ = panels; }
    PanelsState* Panels() const { return panels_; }
    // Fonts: the path font feeds the bitmap glyph lists, the drive labels and the button
    // faces; the main window font measures geometry. Later changes rebuild what depends on them.
    void SetPathFont(const QFont& font);
    void SetMainFont(const QFont& font);
    void SetSceneFontChoice(const SceneFontChoice& choice);
    // Colour of the words on the move/copy button faces (the path font's colour).
    void SetButtonTextColor(const QColor& color);

    // Forgets the rendered name label of every row of both sides and of the spare set (deletes
    // the label list and texture, zeroes both names) so that the next frame renders them again
    // with the glyph store as it is now. The context must be current and the scene lock held.
    void ResetItemLabels();

    // Drawn after the panels, before the frame's bookkeeping (the quick-information card).
    std::function<void()> drawAfterPanels;

    // Reports for the user: "Software emulation", glyph-store failures, NURBS errors.
    std::function<void(const QString&)> onMessage;

    void Initialize();
    bool IsInitialized() const { return initialised_; }
    // Deletes every GL object of the scene, those of the panels' rows and cards included.
    void Release();
    // Projection, fire buffer, fire point and grid for a client area of w x h pixels.
    void Resize(int w, int h);
    // One frame (steps from the clear to the turn bookkeeping), into the bound framebuffer.
    void Draw();

    GlyphStore* glyphStore() const { return glyphStore_.get(); }
    BitmapFont* bitmapFont() const { return bitmapFont_.get(); }
    bool softwareRenderer() const { return softwareRenderer_; }
    QString glyphStoreError() const { return glyphStoreError_; }
    IconTextures& iconTextures() { return icons_; }
    PanelPainter& painter() { return painter_; }
    NurbsRenderer* nurbs() const { return nurbs_.get(); }
    unsigned moveTexture() const { return moveTexture_; }
    unsigned copyTexture() const { return copyTexture_; }
    // The move/copy cards: left move, left copy, right move, right copy.
    NurbsButtons& buttonCards() { return buttonCards_; }
    MyFireRoutine& fire() { return fire_; }
    const SelectionStripState& strip() const { return strip_; }
    unsigned meshBase() const { return meshBase_; }

private:
    void SetupGlobalState();
    void MakeButtonTextures();
    void EnsurePanelTextures();
    void DrawHeaderBar();
    void DrawPanels();
    void AdvanceTurnAngles();
    void ReleasePanelsGl();

    SceneState& state_;
    PanelsState* panels_ = nullptr;
    QFont pathFont_;
    QFont mainFont_;
    QColor buttonTextColor_ = Qt::black;
    std::array<QString, 2> faceWords_; // the words on the move and copy textures as made
    SelectionStripState strip_;
    std::unique_ptr<SceneFontChoice> fontChoice_;
    std::unique_ptr<GlyphStore> glyphStore_;
    std::unique_ptr<BitmapFont> bitmapFont_;
    std::unique_ptr<NurbsRenderer> nurbs_;
    IconTextures icons_;
    PanelPainter painter_;
    QString glyphStoreError_;
    bool softwareRenderer_ = false;
    bool initialised_ = false;
    bool pathFontDirty_ = false;
    bool mainFontDirty_ = false;

    unsigned headerBarList_ = 0;
    unsigned headerTexture_ = 0;
    unsigned panelTexture_ = 0;
    unsigned stripTexture_ = 0;
    unsigned moveTexture_ = 0;
    unsigned copyTexture_ = 0;
    NurbsButtons buttonCards_;
    MyFireRoutine fire_;
    unsigned meshBase_ = 0;

    std::vector<uint8_t> fireBuffer_;
    int fireWidth_ = 0; // the window width the fire is made for
    double firePoint_[3] = {0, 0, 0};
    std::array<bool, 2> sidesInMotion_{}; // per side: its rows asked for another frame
};

} // namespace zev
