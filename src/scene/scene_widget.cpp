#include "scene/scene_widget.h"

#include "panels/panels_state.h"
#include "scene/frame_demand.h"
#include "scene/panel_drawing.h"
#include "scene/scene_surface.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>
#include <malloc.h>

namespace zev {

namespace {

// The toolbar, its labels and the move/copy cards lie in the top band of the scene, above
// world y = -26 (the cards stand at y = -13 and wave towards the viewer); 0.3 world units
// make a device pixel at the depth of the scene.
constexpr double kTopBandWorldBottom = -26;
constexpr double kWorldPerPixel = 0.3;

} // namespace

SceneWidget::SceneWidget(SceneState& state, QRecursiveMutex& sceneLock, QWidget* parent)
    : QWidget(parent), state_(state), sceneLock_(sceneLock), renderer_(std::make_unique<SceneRenderer>(state)) {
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

    surface_ = new SceneSurface(this);
    surface_->onExposed = [this] {
        // Uncovered or shown: the window's pixels are gone, a whole frame is due.
        wholeFrameShown_ = false;
        partialPending_ = false;
        sidePending_ = 0;
        paintPending_ = true;
        Paint();
    };
    surface_->onUpdateRequest = [this] { Paint(); };
    clock_ = new QTimer(this);
    clock_->setTimerType(Qt::PreciseTimer);
    connect(clock_, &QTimer::timeout, this, &SceneWidget::FrameTick);
    state_.onFrameRequested = [this] { Wake(); };
    // What event handlers change without asking for a frame (hover, cursors, lists) is seen
    // here, once per pass of the event loop, instead of by a clock that polls at rest.
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance(thread())) {
        const auto look = [this] {
            if (!clockEnabled_ || clock_->isActive() || !state_.GlReady)
                return;
            if ((keepTicking && keepTicking()) || (state_.RenderingEnabled && !state_.RenderPaused && NeedsFrame()))
                Wake();
        };
        connect(events, &QAbstractEventDispatcher::aboutToBlock, this, look);
        connect(events, &QAbstractEventDispatcher::awake, this, look);
    }
    QWidget* container = QWidget::createWindowContainer(surface_, this);
    container->setFocusPolicy(Qt::NoFocus);
    container->setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(container);
}

SceneWidget::~SceneWidget() {
    state_.onFrameRequested = nullptr;
    if (renderer_->IsInitialized() && context_ != nullptr) {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    }
}

void SceneWidget::SetPathFont(const QFont& font) {
    renderer_->SetPathFont(font);
    update();
}

void SceneWidget::SetButtonTextColor(const QColor& color) {
    renderer_->SetButtonTextColor(color);
    update();
}

QString SceneWidget::ChangeLabelFont(const std::function<QString(GlyphStore&)>& load) {
    const bool wasEnabled = state_.RenderingEnabled;
    state_.RenderingEnabled = false;
    QString error;
    if (renderer_->IsInitialized() && context() != nullptr) {
        makeCurrent();
        {
            QMutexLocker lock(&sceneLock_);
            error = load(*renderer_->glyphStore());
            renderer_->ResetItemLabels();
        }
        doneCurrent();
    }
    state_.RenderingEnabled = wasEnabled;
    update();
    return error;
}

void SceneWidget::ResetItemLabels() {
    if (renderer_->IsInitialized() && context() != nullptr) {
        makeCurrent();
        {
            QMutexLocker lock(&sceneLock_);
            renderer_->ResetItemLabels();
        }
        doneCurrent();
    }
    update();
}

void SceneWidget::SetMainFont(const QFont& font) {
    renderer_->SetMainFont(font);
}

void SceneWidget::SetSceneFontChoice(const SceneFontChoice& choice) {
    renderer_->SetSceneFontChoice(choice);
}

bool SceneWidget::isValid() const {
    return context_ != nullptr && renderer_->IsInitialized();
}

void SceneWidget::makeCurrent() {
    if (context_ != nullptr)
        context_->makeCurrent(surface_);
}

void SceneWidget::doneCurrent() {
    if (context_ != nullptr)
        context_->doneCurrent();
}

bool SceneWidget::EnsureGl() {
    if (context_ != nullptr)
        return renderer_->IsInitialized();
    if (glFailed_ || surface_->handle() == nullptr)
        return false;
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(surface_->requestedFormat());
    if (!context_->create() || !context_->makeCurrent(surface_)) {
        context_.reset();
        glFailed_ = true;
        if (onGlMessage)
            onGlMessage(QStringLiteral("Error"));
        return false;
    }
    renderer_->Initialize();
    subBuffer_.Probe(renderer_->softwareRenderer());
    glSize_ = QSize();
    if (onGlMessage) {
        if (renderer_->softwareRenderer())
            onGlMessage(QStringLiteral("Software emulation"));
        if (!renderer_->glyphStoreError().isEmpty())
            onGlMessage(renderer_->glyphStoreError());
    }
    return true;
}

void SceneWidget::ReleaseGl() {
    QMutexLocker lock(&sceneLock_);
    renderer_->Release();
}

QSize SceneWidget::DeviceSize() const {
    const qreal dpr = devicePixelRatioF();
    return QSize(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
}

void SceneWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The projection follows with the next frame, which is due now.
    DrawFrame();
}

void SceneWidget::ResizeScene(int w, int h) {
    glSize_ = QSize(w, h);
    wholeFrameShown_ = false;
    if (!state_.GlReady || state_.RenderPaused)
        return;
    if (onResized)
        onResized(w, h);
    QMutexLocker lock(&sceneLock_);
    glViewport(0, 0, w, h);
    renderer_->Resize(w, h);
}

bool SceneWidget::Shown() const {
    const QWidget* top = window();
    if (!isVisible() || top->isMinimized())
        return false;
    return surface_->isExposed();
}

bool SceneWidget::NeedsFrame() {
    // A hidden or minimised window draws nothing; what was asked for waits until it shows.
    if (!Shown())
        return false;
    state_.WindowActive = isActiveWindow();
    // The input rules take one pointer move per timed frame and wait for the first one.
    if (state_.FrameRequested || state_.PulseFrameRequested || state_.SideFrameRequested != 0 ||
        state_.MoveThrottle || state_.InputBlocked)
        return true;
    return SceneFingerprint(state_, renderer_->Panels()) != shownFingerprint_;
}

int SceneWidget::SideOnly() {
    if (!subBuffer_.Available() || !wholeFrameShown_ || glSize_ != DeviceSize())
        return 0;
    if (state_.FrameRequested || state_.PulseFrameRequested || state_.MoveThrottle || state_.InputBlocked)
        return 0;
    const PanelsState* panels = renderer_->Panels();
    // The selection strip runs along the bottom of both sides.
    if (panels == nullptr || !panels->Selection.empty())
        return 0;
    const SceneFingerprintParts now = SceneFingerprintsOf(state_, panels);
    if (now.common != shownParts_.common)
        return 0;
    int side = state_.SideFrameRequested;
    for (int s = 1; s <= 2; ++s)
        if (now.sides[std::size_t(s - 1)] != shownParts_.sides[std::size_t(s - 1)]) {
            if (side != 0 && side != s)
                return 0;
            side = s;
        }
    return side;
}

QRect SceneWidget::SideRect(int side) const {
    // Side 2 stands at world x -155 + Width * 0.15 + 9, which is pixel Width / 2 + 30. What
    // side 1 moves (tiles, labels, glow, scroll bar) ends before the frames' dividing line, some
    // 20 pixels left of it; side 2's first labels reach about 5 pixels left of it.
    const int w = glSize_.width();
    const int h = glSize_.height();
    const int split = int((state_.Width * 0.15 + 9) / kWorldPerPixel);
    const QRect r = side == 1 ? QRect(QPoint(0, 0), QPoint(split - 10, h - 1))
                              : QRect(QPoint(split - 60, 0), QPoint(w - 1, h - 1));
    return r.intersected(QRect(0, 0, w, h));
}

bool SceneWidget::PulseOnly() {
    if (!subBuffer_.Available() || !wholeFrameShown_ || glSize_ != DeviceSize())
        return false;
    if (state_.FrameRequested || !state_.PulseFrameRequested || state_.MoveThrottle || state_.InputBlocked)
        return false;
    const PanelsState* panels = renderer_->Panels();
    // The selection strip pulses along the bottom and selected rows anywhere: whole frames.
    if (panels != nullptr && !panels->Selection.empty())
        return false;
    return SceneFingerprint(state_, panels) == shownFingerprint_;
}

std::vector<QRect> SceneWidget::PulseRects() const {
    // The places that move: each button with a spin left, in the top band, and the cursor rows
    // whose glow follows a button's angle. A scissor is one rectangle, so they are drawn as
    // the rectangle around them all (small while the hovered button and the pulsing row lie
    // near each other, as a button and the rows near the top after a load do).
    const int w = glSize_.width();
    const int h = glSize_.height();
    const auto toPixel = [](double worldX) { return int((worldX + 155) / kWorldPerPixel); };
    const int bandBottom = h - int((12 - kTopBandWorldBottom) / kWorldPerPixel); // GL rows count from below
    QRect box;
    const auto spinning = [&](int angleIndex) { return state_.ButtonAngles[std::size_t(angleIndex)] != 0; };
    // Toolbar meshes turn in 3D around their place; their labels and boxes lie within it too.
    for (const ToolbarButton& b : ToolbarButtons())
        if (spinning(b.angleIndex)) {
            const double x = state_.ToolbarX - 155 + b.offset;
            box |= QRect(QPoint(toPixel(x - 22), bandBottom), QPoint(toPixel(x + 24), h - 1));
        }
    // The move/copy cards: pairs at W * 0.15 - 30 and W * 0.3 - 30, the copy card 17 further.
    const struct {
        int angleIndex;
        double fromLeft, shift;
    } cards[] = {{kAngleLeftMove, 0.15, 0}, {kAngleLeftCopy, 0.15, 17}, {kAngleRightMove, 0.3, 0}, {kAngleRightCopy, 0.3, 17}};
    for (const auto& c : cards)
        if (spinning(c.angleIndex)) {
            const double x = -155 + state_.Width * c.fromLeft - 30 + c.shift;
            box |= QRect(QPoint(toPixel(x - 20), bandBottom), QPoint(toPixel(x + 24), h - 1));
        }
    if (const PanelsState* panels = renderer_->Panels()) {
        for (int side = 1; side <= 2; ++side) {
            const FilePanel& panel = panels->Side(side);
            if (panel.Cursor < 1 || panel.Cursor > int(panel.Rows.size()))
                continue;
            RowGlowInput in;
            in.Side = side;
            in.ActiveSide = state_.ActiveSide;
            in.IsCursor = true;
            in.HoveredButton = state_.HoveredButton;
            in.ButtonAngles = state_.ButtonAngles;
            RowGlowInput still = in;
            still.ButtonAngles.fill(90); // any other angle: does the glow follow it?
            if (RowGlow(in) == RowGlow(still))
                continue;
            // The glow spans about -30 ... +85 pixels across and -30 ... +65 up from the tile's
            // origin, the label -20 ... +110 across and down to 35 below it.
            const Finfo& row = panel.Rows[std::size_t(panel.Cursor - 1)];
            box |= QRect(QPoint(row.ScreenPos[0] - 50, row.ScreenPos[1] - 60),
                         QPoint(row.ScreenPos[0] + 130, row.ScreenPos[1] + 90));
        }
    }
    return {box.intersected(QRect(0, 0, w, h))};
}

void SceneWidget::StartFrameClock(int intervalMs) {
    clock_->setInterval(intervalMs);
    clockEnabled_ = true;
    Wake();
}

void SceneWidget::StopFrameClock() {
    clockEnabled_ = false;
    clock_->stop();
}

bool SceneWidget::FrameClockRunning() const {
    return clock_->isActive();
}

void SceneWidget::Wake() {
    if (!clockEnabled_ || clock_->isActive())
        return;
    clock_->start();
    // The first tick comes now rather than an interval later: a key at rest shows at once.
    QMetaObject::invokeMethod(this, &SceneWidget::FrameTick, Qt::QueuedConnection);
}

void SceneWidget::StopAtRest() {
    clock_->stop();
    // What the frames and loads since the last rest freed (much of it the software renderer's
    // temporaries) sits in the middle of the heap, where free() never hands it back; at rest
    // it goes back to the system (about 1.5 MB after the first frames at a small folder).
    ::malloc_trim(0);
    if (onPeriodicCheck)
        onPeriodicCheck();
}

void SceneWidget::FrameTick() {
    if (!clockEnabled_ || !clock_->isActive())
        return; // a tick queued before the clock stopped
    if (!state_.GlReady || !state_.RenderingEnabled) {
        StopAtRest();
        return;
    }
    const qint64 t = now();
    if (std::llabs(t - lastCheckTime_) > 2000) {
        lastCheckTime_ = t;
        if (onPeriodicCheck)
            onPeriodicCheck();
    }
    if (std::llabs(t - state_.LastFrameTime) <= state_.FrameInterval)
        return;
    if (!state_.RenderPaused && onTimedFrame)
        onTimedFrame();
    if (!state_.RenderPaused && NeedsFrame()) {
        const bool partial = PulseOnly();
        const int sideOnly = partial ? 0 : SideOnly();
        ++state_.FrameCounter;
        state_.LastFrameTime = t;
        state_.AnimationTick = true;
        // Cleared before the frame: drawing asks again for whatever has not come to rest.
        state_.FrameRequested = false;
        state_.PulseFrameRequested = false;
        state_.SideFrameRequested = 0;
        timedFramePending_ = true;
        ++timedFramesScheduled_;
        partialPending_ = paintPending_ ? partialPending_ && partial : partial;
        sidePending_ = paintPending_ && sidePending_ != sideOnly ? 0 : sideOnly;
        paintPending_ = true;
        surface_->requestUpdate();
    } else if (!paintPending_ && !(keepTicking && keepTicking())) {
        StopAtRest();
    }
}

void SceneWidget::DrawFrame() {
    state_.RequestFrame();
    // Before the clock runs (the window being built) a frame is drawn when the surface shows.
}

QString SceneWidget::Timer7Timer() {
    state_.FrameCounter = 0;
    if (!isValid())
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

void SceneWidget::Paint() {
    if (!paintPending_ || !surface_->isExposed())
        return;
    if (!EnsureGl())
        return;
    paintPending_ = false;
    Render(true);
}

void SceneWidget::Render(bool swap) {
    if (!context_->makeCurrent(surface_))
        return;
    const QSize size = DeviceSize();
    if (size != glSize_)
        ResizeScene(size.width(), size.height());
    if (!renderer_->IsInitialized())
        return;
    // Whatever changed between the tick and now (a pointer move, a load) makes it a whole frame.
    const bool quiet = swap && wholeFrameShown_ && !state_.FrameRequested && !state_.MoveThrottle &&
                       !state_.InputBlocked;
    const bool pulse = quiet && partialPending_ && SceneFingerprint(state_, renderer_->Panels()) == shownFingerprint_;
    int side = 0;
    if (quiet && !pulse && sidePending_ != 0) {
        // Only that side may differ from the last frame, the pointer not having moved since.
        const SceneFingerprintParts now = SceneFingerprintsOf(state_, renderer_->Panels());
        const std::size_t other = sidePending_ == 1 ? 1 : 0;
        if (now.common == shownParts_.common && now.sides[other] == shownParts_.sides[other])
            side = sidePending_;
    }
    const bool partial = pulse || side != 0;
    partialPending_ = false;
    sidePending_ = 0;
    {
        QMutexLocker lock(&sceneLock_);
        std::vector<QRect> rects;
        if (partial) {
            rects = pulse ? PulseRects() : std::vector<QRect>{SideRect(side)};
            const QRect r = rects.empty() ? QRect() : rects.front();
            glScissor(r.x(), r.y(), r.width(), r.height());
            glEnable(GL_SCISSOR_TEST);
            state_.PartBottom = r.y();
            if (side != 0) {
                state_.PartLeft = r.left();
                state_.PartRight = r.right();
            }
            pixelsDrawn_ += qint64(r.width()) * r.height();
        } else {
            pixelsDrawn_ += qint64(glSize_.width()) * glSize_.height();
        }
        renderer_->Draw();
        if (partial) {
            state_.PartBottom = -1;
            state_.PartLeft = state_.PartRight = -1;
            glDisable(GL_SCISSOR_TEST);
            glFlush();
            subBuffer_.Present(rects);
            ++partialFrames_;
        } else if (swap) {
            context_->swapBuffers(surface_);
            wholeFrameShown_ = true;
        }
    }
    shownFingerprint_ = SceneFingerprint(state_, renderer_->Panels());
    shownParts_ = SceneFingerprintsOf(state_, renderer_->Panels());
    ++framesDrawn_;

    if (timedFramePending_) {
        timedFramePending_ = false;
        state_.InputBlocked = false;
        state_.MoveThrottle = false;
    }
    if (onFrameShown)
        onFrameShown();
    if (onFramePainted)
        onFramePainted();
}

QImage SceneWidget::grabFramebuffer() {
    if (!surface_->isExposed() || !EnsureGl())
        return QImage();
    partialPending_ = false;
    sidePending_ = 0;
    paintPending_ = false;
    // Draw the frame, read it back before it is swapped, then show it.
    if (!context_->makeCurrent(surface_))
        return QImage();
    const QSize size = DeviceSize();
    if (size != glSize_)
        ResizeScene(size.width(), size.height());
    Render(false);
    QImage image(glSize_, QImage::Format_RGBA8888_Premultiplied);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, glSize_.width(), glSize_.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    context_->swapBuffers(surface_);
    wholeFrameShown_ = true;
    return image.mirrored().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QWindow* SceneWidget::surface() const {
    return surface_;
}

} // namespace zev
