#include "scene/scene_widget.h"

#include "scene/frame_demand.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QDateTime>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QWindow>
#include <cstdlib>

namespace zev {

SceneWidget::SceneWidget(SceneState& state, QRecursiveMutex& sceneLock, QWidget* parent)
    : QOpenGLWidget(parent), state_(state), sceneLock_(sceneLock),
      renderer_(std::make_unique<SceneRenderer>(state)) {
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 64);
    renderer_->onMessage = [this](const QString& text) {
        if (onNurbsError)
            onNurbsError(text);
        else if (onGlMessage)
            onGlMessage(text);
    };
}

SceneWidget::~SceneWidget() {
    // The base class destroys the context after this body; its aboutToBeDestroyed must not
    // reach a scene that is already gone.
    if (context() != nullptr)
        disconnect(context(), nullptr, this, nullptr);
    if (renderer_->IsInitialized() && context() != nullptr) {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    }
}

void SceneWidget::SetPathFont(const QFont& font) {
    renderer_->SetPathFont(font);
}

void SceneWidget::SetMainFont(const QFont& font) {
    renderer_->SetMainFont(font);
}

void SceneWidget::SetSceneFontChoice(const SceneFontChoice& choice) {
    renderer_->SetSceneFontChoice(choice);
}

void SceneWidget::initializeGL() {
    renderer_->Initialize();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    });
    if (onGlMessage) {
        if (renderer_->softwareRenderer())
            onGlMessage(QStringLiteral("Software emulation"));
        if (!renderer_->glyphStoreError().isEmpty())
            onGlMessage(renderer_->glyphStoreError());
    }
}

void SceneWidget::ReleaseGl() {
    QMutexLocker lock(&sceneLock_);
    renderer_->Release();
}

void SceneWidget::resizeGL(int, int) {
    const qreal dpr = devicePixelRatioF();
    ResizeScene(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
}

void SceneWidget::ResizeScene(int w, int h) {
    if (!state_.GlReady || state_.RenderPaused)
        return;
    if (onResized)
        onResized(w, h);
    QMutexLocker lock(&sceneLock_);
    renderer_->Resize(w, h);
}

bool SceneWidget::Shown() const {
    const QWidget* top = window();
    if (!isVisible() || top->isMinimized())
        return false;
    const QWindow* handle = top->windowHandle();
    return handle == nullptr || handle->isExposed();
}

bool SceneWidget::NeedsFrame() {
    // A hidden or minimised window draws nothing; what was asked for waits until it shows.
    if (!Shown())
        return false;
    state_.WindowActive = isActiveWindow();
    // The input rules take one pointer move per timed frame and wait for the first one.
    if (state_.FrameRequested || state_.MoveThrottle || state_.InputBlocked)
        return true;
    return SceneFingerprint(state_, renderer_->Panels()) != shownFingerprint_;
}

void SceneWidget::FrameTick() {
    if (!state_.GlReady || !state_.RenderingEnabled)
        return;
    const qint64 t = now();
    if (std::llabs(t - state_.LastFrameTime) <= state_.FrameInterval)
        return;
    if (!state_.RenderPaused && onTimedFrame)
        onTimedFrame();
    if (!state_.RenderPaused && NeedsFrame()) {
        ++state_.FrameCounter;
        state_.LastFrameTime = t;
        state_.AnimationTick = true;
        // Cleared before the frame: drawing asks again for whatever has not come to rest.
        state_.FrameRequested = false;
        timedFramePending_ = true;
        ++timedFramesScheduled_;
        update();
    }
    if (std::llabs(t - state_.LastWatchTime) > 400) {
        state_.LastWatchTime = t;
        if (onWatchTick)
            onWatchTick();
    }
}

void SceneWidget::DrawFrame() {
    state_.RequestFrame();
    update();
}

QString SceneWidget::Timer7Timer() {
    state_.FrameCounter = 0;
    if (!renderer_->IsInitialized())
        return QString();
    makeCurrent();
    const GLenum code = glGetError();
    doneCurrent();
    if (code == GL_NO_ERROR)
        return QString();
    return QStringLiteral("ERROR OpenGL  %1  %2")
        .arg(code)
        .arg(QString::fromLatin1(reinterpret_cast<const char*>(gluErrorString(code))));
}

void SceneWidget::paintGL() {
    if (!renderer_->IsInitialized())
        return;
    QMutexLocker lock(&sceneLock_);
    renderer_->Draw();
    glFlush();
    shownFingerprint_ = SceneFingerprint(state_, renderer_->Panels());
    ++framesDrawn_;

    if (timedFramePending_) {
        timedFramePending_ = false;
        state_.InputBlocked = false;
        state_.MoveThrottle = false;
    }
    if (onFramePainted)
        onFramePainted();
}

} // namespace zev
