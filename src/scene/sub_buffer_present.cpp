/*
 * Presents part of a frame. Probe looks up glXCopySubBufferMESA only for a software renderer, only
 * while a GLX context is current, only when the extension is advertised, and not when
 * ZEV_FULL_FRAMES is set. Present then copies each non-empty rectangle of the current drawable.
 */
#include "scene/sub_buffer_present.h"

#include <QtGlobal>

#include <GL/glx.h>

#include <cstring>

namespace zev {

void SubBufferPresenter::Probe(bool softwareRenderer) {
    // Cleared first, so any early return leaves Available false.
    copy_ = nullptr;
    if (!softwareRenderer || qEnvironmentVariableIsSet("ZEV_FULL_FRAMES"))
        return;
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || glXGetCurrentContext() == nullptr)
        return;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr)
        return;
    copy_ = reinterpret_cast<CopyFn>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
}

void SubBufferPresenter::Present(const std::vector<QRect>& rects) const {
    if (copy_ == nullptr)
        return;
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    // With no current display or drawable, nothing is copied.
    if (display == nullptr || drawable == 0)
        return;
    for (const QRect& r : rects)
        if (!r.isEmpty())
            copy_(display, drawable, r.x(), r.y(), r.width(), r.height());
}

} // namespace zev
