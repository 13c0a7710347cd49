#pragma once

#include <QSurfaceFormat>
#include <QWindow>

#include <functional>

class QWidget;

namespace zev {

// The native window the scene is drawn into: an OpenGL surface placed in the main window with a
// window container. Presenting straight to a window costs far less on software GL than a
// QOpenGLWidget, which draws into a framebuffer object and then composes it with the other
// widgets for every frame.
//
// It takes no keyboard focus (keys stay with the widget that hosts it) and hands every input
// event it receives (pointer, wheel, keys, enter and leave, drag and drop) to that widget, so
// that event filters and tests see the scene's input where they always did.
// The scene's GL format: it draws with OpenGL 1.1 immediate mode and display lists, so it needs
// a compatibility profile; 8 bits a channel and a 16-bit depth buffer, double buffered.
QSurfaceFormat SceneSurfaceFormat();

class SceneSurface : public QWindow {
public:
    explicit SceneSurface(QWidget* inputTarget);

    std::function<void()> onExposed;       // became visible (or was uncovered): draw a whole frame
    std::function<void()> onUpdateRequest; // a frame asked for with requestUpdate()

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;

private:
    QWidget* target_;
};

} // namespace zev
