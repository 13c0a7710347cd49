#pragma once

#include "scene/frame_demand.h"
#include "scene/scene_renderer.h"
#include "scene/scene_state.h"
#include "scene/sub_buffer_present.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QRecursiveMutex>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QOpenGLContext;

class QWindow;

namespace zev {

class GlyphStore;
struct PanelsState;
class BitmapFont;
struct SceneFontChoice;
class SceneSurface;

// The whole scene below the menu: one OpenGL surface with the camera, the frame clock and the
// fixed composition of a frame. It reads the model it is given and owns every GL name it
// creates (through its SceneRenderer).
//
// The scene is drawn into a native window (SceneSurface) that this widget hosts and that
// covers it exactly; the widget keeps the interface of a GL widget (makeCurrent, update,
// grabFramebuffer) and receives the surface's input events.
class SceneWidget : public QWidget {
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

    // The frame clock: started once the scene may draw, stopped at the close. In between it
    // runs only while frames are due and sleeps at rest (no timer, no wake-up); a frame asked
    // for, a change of the model seen before the GUI thread waits for events, or work that
    // keepTicking reports starts it again.
    void StartFrameClock(int intervalMs);
    void StopFrameClock();
    bool FrameClockRunning() const;

    // One tick of the frame clock: draws a timed frame, at most every FrameInterval ms, when the
    // scene needs one (see SceneState::RequestFrame); a settled scene draws nothing, and the
    // clock stops.
    void FrameTick();

    // Asks for a frame now. While the clock runs, the next timed frame (at most one interval
    // away) shows the change, so bursts of requests (key repeats, loads) cost no frames of
    // their own; at rest a timed frame is drawn at once.
    void DrawFrame();
    // The same, under the name of a GL widget's repaint (it hides QWidget::update, which would
    // only repaint the host and not the scene).
    void update() { DrawFrame(); }

    // The GL context of the scene: current around every GL call made outside a frame (loads,
    // picking). Valid once the surface has been shown.
    bool isValid() const;
    void makeCurrent();
    void doneCurrent();
    QOpenGLContext* context() const { return context_.get(); }
    // Draws a whole frame and returns its pixels (device pixels, ARGB32 premultiplied).
    QImage grabFramebuffer();

    // Frames drawn so far (timed and on demand), timed frames the clock asked for, and frames
    // presented only in part: tests and measurements count them.
    qint64 FramesDrawn() const { return framesDrawn_; }
    qint64 TimedFramesScheduled() const { return timedFramesScheduled_; }
    qint64 PartialFramesDrawn() const { return partialFrames_; }
    // Pixels those frames drew (the whole window, or the part drawn).
    qint64 PixelsDrawn() const { return pixelsDrawn_; }
    // Whether frames in which only spins and pulses move are presented in part here.
    bool PresentsInPart() const { return subBuffer_.Available(); }

    // Checks for a pending GL error; returns the caption text for it, or an empty text.
    QString Timer7Timer();

    // Hooks the main window fills in.
    std::function<void(int w, int h)> onResized;     // status-bar layout, tray on minimise
    // Every tick of the frame clock, drawn or not (the progress display; cheap when idle).
    std::function<void()> onTimedFrame;
    // Every 2 s while the clock runs, and when it stops (the GL error check).
    std::function<void()> onPeriodicCheck;
    // Work under way that the ticks serve even when nothing is drawn (loads waiting to turn).
    std::function<bool()> keepTicking;
    // After every frame drawn (the owner's, beside the tests' onFramePainted).
    std::function<void()> onFrameShown;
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
    // The native window the scene is presented in (drag and drop arrive there).
    QWindow* surface() const;
    // Width of side's fast-icon strip as last drawn (0 when none), for the hit test.
    int FastIconStripWidth(int side) const { return renderer_->painter().FastIconStripWidth(side); }

    // Time source for the frame clock; tests step it by hand.
    std::function<qint64()> now;

    using ToolbarButton = zev::ToolbarButton;
    static const std::array<ToolbarButton, 5>& ToolbarButtons() { return zev::ToolbarButtons(); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool EnsureGl();
    void ReleaseGl();
    void ResizeScene(int w, int h);
    QSize DeviceSize() const;
    bool Shown() const;
    bool NeedsFrame();
    // Only the spins and pulses move and the back buffer keeps the rest: a frame of those places.
    bool PulseOnly();
    std::vector<QRect> PulseRects() const;
    // Only one side changed or moves since the last frame, and the back buffer keeps the rest:
    // that side (1 or 2), whose column of the window is all a frame needs to draw; else 0.
    int SideOnly();
    QRect SideRect(int side) const;
    void Paint();
    void Render(bool swap);
    // Starts the clock when a frame is due; idle: ticks at once.
    void Wake();
    void StopAtRest();

    SceneState& state_;
    QRecursiveMutex& sceneLock_;
    std::unique_ptr<SceneRenderer> renderer_;
    SceneSurface* surface_ = nullptr; // owned by its container
    std::unique_ptr<QOpenGLContext> context_;
    SubBufferPresenter subBuffer_;
    QSize glSize_;                  // the size the projection was set up for
    QTimer* clock_ = nullptr;
    bool clockEnabled_ = false;
    qint64 lastCheckTime_ = 0;
    bool glFailed_ = false;
    bool timedFramePending_ = false;
    bool paintPending_ = false;
    bool partialPending_ = false;   // the pending frame may be drawn in part
    int sidePending_ = 0;           // the pending frame may be drawn over this side alone
    bool wholeFrameShown_ = false;  // the back buffer holds a whole frame of this size
    quint64 shownFingerprint_ = 0;  // the model as the last frame drawn showed it
    SceneFingerprintParts shownParts_;
    qint64 framesDrawn_ = 0;
    qint64 timedFramesScheduled_ = 0;
    qint64 partialFrames_ = 0;
    qint64 pixelsDrawn_ = 0;
};

} // namespace zev
