/*
 * A native OpenGL window that turns Qt update requests and exposure into the scene's callbacks and
 * sends the listed pointer, key, drag, tablet and touch events on to the host widget.
 * SceneSurfaceFormat describes the surface the scene's context is created for.
 */
#include "scene/scene_surface.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace zev {

QSurfaceFormat SceneSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    // A 2.1 compatibility profile keeps fixed-function calls and display lists available.
    format.setVersion(2, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

SceneSurface::SceneSurface(QWidget* inputTarget) : target_(inputTarget) {
    setSurfaceType(QSurface::OpenGLSurface);
    // Keyboard focus stays with the host; a press hands it over below.
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

bool SceneSurface::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::UpdateRequest:
        if (onUpdateRequest)
            onUpdateRequest();
        return true;
    case QEvent::MouseButtonPress:
        // A click gives the scene the keyboard, as it would a widget that takes focus on click.
        if (target_->focusPolicy() & Qt::ClickFocus)
            target_->setFocus(Qt::MouseFocusReason);
        // After the focus change, the press itself still goes to the host.
        [[fallthrough]];
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        // The surface covers the host exactly, so positions need no mapping.
        QCoreApplication::sendEvent(target_, e);
        // Returning true skips QWindow's own handling, whatever the host did with the event.
        return true;
    }
    default:
        return QWindow::event(e);
    }
}

void SceneSurface::exposeEvent(QExposeEvent*) {
    // Expose events also come when the window is hidden, so only a visible surface asks for a
    // frame.
    if (isExposed() && onExposed)
        onExposed();
}

} // namespace zev
