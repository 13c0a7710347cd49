#pragma once

#include "scene/scene_renderer.h"
#include "scene/scene_state.h"

#include <QElapsedTimer>
#include <QFont>
#include <QOpenGLWidget>
#include <QRecursiveMutex>
#include <array>
#include <functional>
#include <memory>

namespace zev {

class GlyphStore;
struct PanelsState;
class BitmapFont;
struct SceneFontChoice;

// The whole scene below the menu: one OpenGL surface with the camera, the frame
// clock and the fixed composition of a frame. It reads the model it is given and
// owns every GL name it creates (through its SceneRenderer).
class SceneWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    SceneWidget(SceneState& state, QRecursiveMutex& sceneLock, QWidget* parent = nullptr);
    ~SceneWidget() override;

    // Fonts: the path font feeds the bitmap glyph lists, the main window font
    // measures geometry. Set before the first frame; later changes rebuild.
    void SetPathFont(const QFont& font);
    void SetMainFont(const QFont& font);
    void SetSceneFontChoice(const SceneFontChoice& choice);
    // Colour of the words on the move/copy button faces (the path font's colour).
    void SetButtonTextColor(const QColor& color);

    // A change of the label font: frames stop (RenderingEnabled off), load runs on the glyph
    // store with the context current and the scene lock held, every row of both sides and of the
    // spare set is relabelled, frames resume and one is asked for. Returns load's error text.
    QString ChangeLabelFont(const std::function<QString(GlyphStore&)>& load);
    // The relabel step alone: marks every row's label invalid (deleting its GL names) and asks
    // for a frame, which renders the labels again.
    void ResetItemLabels();
    // The panels the frame draws; set once by the owner before the first frame.
    void SetPanels(PanelsState* panels) { renderer_->SetPanels(panels); }
    PanelsState* panels() const { return renderer_->Panels(); }

    // One tick of the frame clock: draws at most every FrameInterval ms.
    void FrameTick();

    // Draws a frame now (on demand), without advancing timed animations.
    void DrawFrame();

    // Checks for a pending GL error; returns the caption text for it, or an empty text.
    QString Timer7Timer();

    // Hooks the main window fills in.
    std::function<void(int w, int h)> onResized;     // status-bar layout, tray on minimise
    std::function<void()> onTimedFrame;              // progress display before the frame
    std::function<void()> onWatchTick;               // every 400 ms of timed frames
    std::function<void(const QString&)> onGlMessage; // "Software emulation", glyph-store errors
    // A NURBS tessellation error ("NURBS error: ...\n", shown with the caption "NURBS
    // surface"); the cards stop being drawn. Unset: reported through onGlMessage.
    std::function<void(const QString&)> onNurbsError;
    // Runs after every frame drawn, timed or on demand (frame pacing checks).
    std::function<void()> onFramePainted;

    GlyphStore* glyphStore() const { return renderer_->glyphStore(); }
    BitmapFont* bitmapFont() const { return renderer_->bitmapFont(); }
    bool softwareRenderer() const { return renderer_->softwareRenderer(); }
    QString glyphStoreError() const { return renderer_->glyphStoreError(); }
    SceneRenderer& renderer() { return *renderer_; }
    // Width of side's fast-icon strip as last drawn (0 when none), for the hit test.
    int FastIconStripWidth(int side) const { return renderer_->painter().FastIconStripWidth(side); }

    // Time source for the frame clock; tests step it by hand.
    std::function<qint64()> now;

    using ToolbarButton = zev::ToolbarButton;
    static const std::array<ToolbarButton, 5>& ToolbarButtons() { return zev::ToolbarButtons(); }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void ReleaseGl();
    void ResizeScene(int w, int h);

    SceneState& state_;
    QRecursiveMutex& sceneLock_;
    std::unique_ptr<SceneRenderer> renderer_;
    bool timedFramePending_ = false;
};

} // namespace zev
