#pragma once

// A scene window whose frames the test counts: waiting until it rests, and whether it draws.
#include "scene_fixture.h"

#include <QElapsedTimer>
#include <QImage>

namespace zev::test {

class SceneRestTest : public SceneWindowTest {
protected:
    // Waits until no frame has been drawn for a while (the last animation has come to rest).
    bool WaitUntilResting(int quietMs = 300, int timeoutMs = 10000) {
        qint64 lastCount = -1;
        QElapsedTimer quiet;
        return QTest::qWaitFor(
            [&] {
                const qint64 count = view()->FramesDrawn();
                if (count != lastCount) {
                    lastCount = count;
                    quiet.start();
                }
                return quiet.elapsed() >= quietMs;
            },
            timeoutMs);
    }
    // True when a frame is drawn within ms.
    bool DrawsWithin(int ms) {
        const qint64 before = view()->FramesDrawn();
        return QTest::qWaitFor([&] { return view()->FramesDrawn() != before; }, ms);
    }
    QImage Frame() { return view()->grabFramebuffer(); }
};

} // namespace zev::test
