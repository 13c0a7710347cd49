#pragma once

// Presenting part of a frame. On X11 with a software rasteriser, the back buffer is plain
// memory that keeps its pixels after a swap, and GLX_MESA_copy_sub_buffer copies a rectangle of
// it to the window. A frame in which only a few small places change (a spinning button, a
// pulsing row) is then drawn with a scissor around those places and only they are copied out,
// instead of drawing, blending and sending the whole window for each frame.
//
// Elsewhere (hardware drivers, whose back buffer is undefined after a swap; Wayland/EGL) it is
// not available and every frame is drawn whole and swapped.

#include <QRect>
#include <vector>

namespace zev {

class SubBufferPresenter {
public:
    // Looks at the GLX context that is current; softwareRenderer says whether its back buffer
    // is known to keep its pixels.
    void Probe(bool softwareRenderer);
    bool Available() const { return copy_ != nullptr; }
    // Copies the rectangles (GL window coordinates, origin at the bottom left) of the back
    // buffer of the current drawable to the window.
    void Present(const std::vector<QRect>& rects) const;

private:
    using CopyFn = void (*)(void* display, unsigned long drawable, int x, int y, int w, int h);
    CopyFn copy_ = nullptr;
};

} // namespace zev
