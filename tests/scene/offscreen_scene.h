#pragma once

// A scene renderer drawing into a framebuffer object of an offscreen GL context, with the
// panels it is given.

#include "panels/panels_state.h"
#include "scene/scene_renderer.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>

#include <memory>

namespace zev::test {

class OffscreenScene {
public:
    // False when no GL context can be had (the tests then skip).
    bool Create(int w, int h) {
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(QSurfaceFormat::defaultFormat());
        if (!context_->create())
            return false;
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        if (!surface_->isValid() || !context_->makeCurrent(surface_.get()))
            return false;
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(w, h, QOpenGLFramebufferObject::Depth);
        if (!fbo_->bind())
            return false;
        renderer = std::make_unique<SceneRenderer>(state);
        renderer->SetPanels(&panels);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(13);
        renderer->SetPathFont(font);
        renderer->SetMainFont(font);
        renderer->Initialize();
        renderer->Resize(w, h);
        return true;
    }
    ~OffscreenScene() {
        if (context_ && renderer && context_->makeCurrent(surface_.get())) {
            renderer->Release();
            fbo_.reset();
            context_->doneCurrent();
        }
    }

    void MakeCurrent() {
        context_->makeCurrent(surface_.get());
        fbo_->bind();
    }

    // One frame; timed frames advance the animations as the frame clock's do.
    QImage Frame(bool timed = false) {
        MakeCurrent();
        state.AnimationTick = timed;
        renderer->Draw();
        glFinish();
        return fbo_->toImage();
    }

    SceneState state;
    PanelsState panels;
    std::unique_ptr<SceneRenderer> renderer;

private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

// Pixel of the scene at world point (x, y, 0): the camera stands 250 units away and the near
// plane (240 units away) holds 0.3 world units per pixel.
inline QPoint WorldToPixel(double x, double y) {
    const double unitsPerPixel = 0.3 * 250.0 / 240.0;
    const double left = -155.0 * 250.0 / 240.0;
    const double top = 12.0 * 250.0 / 240.0;
    return QPoint(static_cast<int>((x - left) / unitsPerPixel), static_cast<int>((top - y) / unitsPerPixel));
}

} // namespace zev::test
