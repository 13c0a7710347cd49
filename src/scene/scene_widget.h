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
    // The panels the frame draws; set once by the owner before the first frame.
    void SetPanels(PanelsState* panels) { renderer_->SetPanels(panels); }
    PanelsState* panels() const { return renderer_->Panels(); }

    // One tick of the frame clock: draws a timed frame, at most every FrameInterval ms, when the
    // scene needs one (see SceneState::RequestFrame); a settled scene draws nothing.
    void FrameTick();

    // Draws a frame now (on demand), without advancing timed animations; the next tick draws a
    // timed frame as well.
    void DrawFrame();

    // Frames drawn so far (timed and on demand) and timed frames the clock asked for: tests
    // and measurements count them.
    qint64 FramesDrawn() const { return framesDrawn_; }
    qint64 TimedFramesScheduled() const { return timedFramesScheduled_; }

    // Checks for a pending GL error; returns the caption text for it, or an empty text.
    QString Timer7Timer();

    // Hooks the main window fills in.
    std::function<void(int w, int h)> onResized;     // status-bar layout, tray on minimise
    // Every tick of the frame clock, drawn or not (the progress display; cheap when idle).
    std::function<void()> onTimedFrame;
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
    bool Shown() const;
    bool NeedsFrame();

    SceneState& state_;
    QRecursiveMutex& sceneLock_;
    std::unique_ptr<SceneRenderer> renderer_;
    bool timedFramePending_ = false;
    quint64 shownFingerprint_ = 0; // the model as the last frame drawn showed it
    qint64 framesDrawn_ = 0;
    qint64 timedFramesScheduled_ = 0;
};

} // namespace zev
