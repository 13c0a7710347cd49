#pragma once

// A scene drawn into a framebuffer object of an offscreen context, for the benchmarks that
// measure frames and picking passes over sides of many rows.
#include "panels/panels_state.h"
#include "scene/icon_textures.h"
#include "scene/scene_renderer.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <algorithm>
#include <memory>

namespace zev::bench {

inline constexpr int kWidth = 1000;
inline constexpr int kHeight = 700;

// The application object Qt's GL classes need, made on first use (the benchmark main is plain).
inline bool EnsureGuiApplication() {
    static int argc = 1;
    static char arg0[] = "zev-bench";
    static char* argv[] = {arg0, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept to the end of the process on purpose: destroyed from an exit handler it would
        // run after Qt's own globals (icon loader, fonts) are gone, and crash.
        // A widgets application, so that the window benchmarks can share the process.
        static QGuiApplication* app = std::make_unique<QApplication>(argc, argv).release();
        (void)app;
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

class OffscreenScene {
public:
    OffscreenScene() = default;
    OffscreenScene(const OffscreenScene&) = delete;
    OffscreenScene& operator=(const OffscreenScene&) = delete;

    bool Create(int width = kWidth, int height = kHeight) {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(16);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        if (!context_->create())
            return false;
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        if (!surface_->isValid() || !context_->makeCurrent(surface_.get()))
            return false;
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::Depth);
        if (!fbo_->bind())
            return false;
        renderer_ = std::make_unique<SceneRenderer>(state_);
        renderer_->SetPanels(&panels_);
        font_ = QFont(QStringLiteral("Liberation Sans"));
        font_.setPixelSize(13);
        renderer_->SetPathFont(font_);
        renderer_->SetMainFont(font_);
        renderer_->Initialize();
        renderer_->Resize(width, height);
        return true;
    }

    ~OffscreenScene() {
        if (renderer_ && context_->makeCurrent(surface_.get())) {
            renderer_->Release();
            fbo_.reset();
            context_->doneCurrent();
        }
    }

    // n rows of side 1 in runs of the given icons (one run each), the cursor in the middle.
    void Fill(int n, const QStringList& icons) {
        FilePanel& side = panels_.Side(1);
        side.Path = QStringLiteral("/home/ann/many/");
        side.Rows.resize(static_cast<std::size_t>(n));
        const int runs = static_cast<int>(icons.size());
        for (int i = 0; i < n; ++i) {
            Finfo& row = side.Rows[static_cast<std::size_t>(i)];
            row.Name = QStringLiteral("file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
            row.IconName = icons[std::min(runs - 1, i / std::max(1, n / runs))];
            row.TypeName = row.IconName;
        }
        side.Cursor = n / 2;
        FitWindow(n, state_.Lines, side.End, side.First, side.Cursor, state_.LineWidth, false);
        MakeCurrent();
        MakeRowTextures(side.Rows, side.TypeTextures);
    }

    // One timed frame, finished by the GL.
    void Frame() {
        MakeCurrent();
        fbo_->bind();
        state_.AnimationTick = true;
        renderer_->Draw();
        glFinish();
    }

    void MakeCurrent() { context_->makeCurrent(surface_.get()); }
    SceneState& State() { return state_; }
    PanelsState& Panels() { return panels_; }
    const QFont& Font() const { return font_; }
    SceneRenderer& Renderer() { return *renderer_; }

private:
    SceneState state_;
    PanelsState panels_;
    QFont font_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::unique_ptr<SceneRenderer> renderer_;
};

} // namespace zev::bench
