#pragma once

#include "scene/scene_state.h"

#include <QElapsedTimer>
#include <array>
#include <QFont>
#include <QOpenGLWidget>
#include <QRecursiveMutex>
#include <functional>
#include <memory>
#include <vector>

namespace zev {

class GlyphStore;
class BitmapFont;
struct SceneFontChoice;

// The whole scene below the menu: one OpenGL surface with the camera, the frame
// clock and the fixed composition of a frame. It reads the model it is given and
// owns every GL name it creates.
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

    GlyphStore* glyphStore() const { return glyphStore_.get(); }
    BitmapFont* bitmapFont() const { return bitmapFont_.get(); }
    bool softwareRenderer() const { return softwareRenderer_; }
    QString glyphStoreError() const { return glyphStoreError_; }

    // Time source for the frame clock; tests step it by hand.
    std::function<qint64()> now;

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
    static const std::array<ToolbarButton, 5>& ToolbarButtons();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void SetupGlobalState();
    void ReleaseGl();
    void ResizeScene(int w, int h);
    void DrawHeaderBar();
    void DrawToolbar();
    void DrawPanelFrame(int side);
    void AdvanceTurnAngles();

    SceneState& state_;
    QRecursiveMutex& sceneLock_;
    QFont pathFont_;
    QFont mainFont_;
    std::unique_ptr<SceneFontChoice> fontChoice_;
    std::unique_ptr<GlyphStore> glyphStore_;
    std::unique_ptr<BitmapFont> bitmapFont_;
    QString glyphStoreError_;
    bool softwareRenderer_ = false;
    bool glInitialised_ = false;
    bool timedFramePending_ = false;
    bool pathFontDirty_ = false;

    unsigned headerBarList_ = 0;
    unsigned headerTexture_ = 0;
    unsigned panelTexture_ = 0;
    unsigned stripTexture_ = 0;

    std::vector<uint8_t> fireBuffer_;
    double firePoint_[3] = {0, 0, 0};
};

} // namespace zev
