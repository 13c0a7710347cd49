#pragma once

// Whether a GL context for the scene can be made and used, found before the program goes on
// with a window that would otherwise stay blank. Making the first context loads the GL driver
// (some 30-40 ms with software GL), which needs nothing of the window: the context is made on a
// helper thread from construction on, while the window is built and shown, and Wait() hands it
// back to the GUI thread to be made current once.

#include <QString>

#include <memory>
#include <thread>

class QOpenGLContext;
class QThread;

namespace zev {

class SceneContextCheck {
public:
    SceneContextCheck(); // on the GUI thread, after the application object exists
    ~SceneContextCheck();
    SceneContextCheck(const SceneContextCheck&) = delete;
    SceneContextCheck& operator=(const SceneContextCheck&) = delete;

    // Waits for the helper, then tries the context on the GUI thread. False, with *why saying
    // so in the user's words, when there is no usable context.
    bool Wait(QString* why);

private:
    void Create();

    QThread* const gui_;
    // Written by the helper, read after joining it.
    std::unique_ptr<QOpenGLContext> context_;
    bool made_ = false;
    std::thread helper_;
};

} // namespace zev
