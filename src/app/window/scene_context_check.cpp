#include "app/window/scene_context_check.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

namespace zev {

SceneContextCheck::SceneContextCheck() : gui_(QThread::currentThread()), helper_([this] { Create(); }) {}

SceneContextCheck::~SceneContextCheck() {
    if (helper_.joinable())
        helper_.join();
}

void SceneContextCheck::Create() {
    auto context = std::make_unique<QOpenGLContext>();
    made_ = context->create() && context->isValid();
    // Made current, and destroyed, on the GUI thread; so is its share group, which the context's
    // end deletes later on the group's own thread: this one will be gone by then.
    context->moveToThread(gui_);
    if (QOpenGLContextGroup* group = context->shareGroup())
        group->moveToThread(gui_);
    context_ = std::move(context);
}

bool SceneContextCheck::Wait(QString* why) {
    if (helper_.joinable())
        helper_.join();
    if (!made_) {
        context_.reset();
        *why = QStringLiteral("OpenGL is not available: no OpenGL context could be created for the "
                              "scene. The program ends.");
        return false;
    }
    QOffscreenSurface surface;
    surface.create();
    const bool usable = context_->makeCurrent(&surface);
    if (usable)
        context_->doneCurrent();
    context_.reset();
    if (!usable)
        *why = QStringLiteral("OpenGL is not available: the OpenGL context cannot be used. The "
                              "program ends.");
    return usable;
}

} // namespace zev
