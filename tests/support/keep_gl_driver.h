#pragma once

// LeakSanitizer looks for leaks when the process ends, after the X connection and with it the
// GL driver module have been unloaded. Allocations the driver keeps for its own life can then
// no longer be traced to it and slip past the driver suppressions; a driver module that stays
// loaded keeps them attributable. Call once after the QGuiApplication exists.
#include <QByteArray>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <dlfcn.h>

namespace zev::test {

inline void KeepGlDriverLoaded() {
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype path = line.indexOf('/');
            if (path >= 0 && (line.contains("_dri.so") || line.contains("libgallium")))
                dlopen(line.mid(path).constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }
    context.doneCurrent();
}

} // namespace zev::test
