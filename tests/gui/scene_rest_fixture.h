#pragma once

// A scene window whose frames the test counts: waiting until it rests, and whether it draws.
#include "scene_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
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
    // True when no frame is drawn for ms. The window's activation is part of what the scene
    // shows, and another test program on the same X server may take or give back the focus at
    // any time: a frame that comes with such a change is the window's due, not a wake-up from
    // nothing, so the wait starts over after it (a few times at most).
    bool RestsFor(int ms) {
        int focusChanges = 0;
        const QMetaObject::Connection counting = QObject::connect(
            qApp, &QGuiApplication::focusWindowChanged, [&focusChanges] { ++focusChanges; });
        bool drew = false;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int changesBefore = focusChanges;
            drew = DrawsWithin(ms);
            if (!drew || focusChanges == changesBefore)
                break;
            WaitUntilResting();
        }
        QObject::disconnect(counting);
        return !drew;
    }
    QImage Frame() { return view()->grabFramebuffer(); }
};

} // namespace zev::test
