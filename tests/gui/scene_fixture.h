#pragma once

// A main window started on folders of the test's choosing, driven with mouse and key events on
// the scene, with the pixel of any world point and a record of when frames were drawn.

#include "settings/settings.h"
#include "app/window/main_window.h"
#include "app/window/panel_controller.h"
#include "scene/scene_widget.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace zev::test {

// Pixel of the scene at world point (x, y, z). The camera stands at z = 250 looking down the
// z axis; the near plane, 240 units away, holds 0.3 world units per pixel with its top-left
// corner at (-155, 12).
inline QPoint ScenePixel(double x, double y, double z = 0) {
    const double s = 240.0 / (250.0 - z);
    return QPoint(int(std::floor((x * s + 155.0) / 0.3)), int(std::floor((12.0 - y * s) / 0.3)));
}

// Times between drawn frames, with the processor time the GUI thread spent in each gap: a gap
// the thread spent computing is the program's; one it spent waiting is the machine's (other
// processes, the GL rasteriser's threads).
struct FrameGaps {
    struct Gap {
        qint64 end = 0;    // ms since Reset
        qint64 length = 0; // ms
        qint64 busy = 0;   // ms of GUI-thread processor time within it
    };
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 lastBusy = 0;
    Gap longest;
    int frames = 0;
    std::vector<Gap> slow; // gaps over 100 ms

    static qint64 ThreadMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    void Reset() {
        clock.start();
        last = -1;
        longest = {};
        frames = 0;
        slow.clear();
    }
    void Painted() {
        if (!clock.isValid())
            clock.start();
        const qint64 t = clock.elapsed();
        const qint64 busy = ThreadMs();
        if (last >= 0) {
            const Gap gap{t, t - last, busy - lastBusy};
            if (gap.length > longest.length)
                longest = gap;
            if (gap.length > 100)
                slow.push_back(gap);
        }
        last = t;
        lastBusy = busy;
        ++frames;
    }
};

class SceneWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(SettingsStore::DefaultPath());
        QDir().mkpath(QFileInfo(SettingsStore::DefaultPath()).path());
        ASSERT_TRUE(dir_.isValid());
        // The pointer of the X server is shared with whatever ran before: keep it off the window.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            QCursor::setPos(screen->geometry().bottomRight());
    }
    void TearDown() override {
        window_.reset();
        QFile::remove(SettingsStore::DefaultPath());
    }

    QString Root() const { return dir_.path() + QLatin1Char('/'); }

    // Makes folder (relative to the temporary folder) with empty files of the given names.
    void MakeFolder(const QString& folder, const QStringList& files = {}) {
        const QString path = Root() + folder;
        ASSERT_TRUE(QDir().mkpath(path));
        for (const QString& name : files) {
            QFile f(path + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        }
    }

    // Starts the window at (0, 0), 1000 x 760, side 1 on left and side 2 on right (paths ending
    // in "/", or "Drive"), hints off; returns once both sides show their content at rest.
    MainWindow& Start(const QString& left, const QString& right = QStringLiteral("Drive")) {
        QFile f(SettingsStore::DefaultPath());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(
            QStringLiteral("[Position]\nMaximized=0\nFormLeft=0\nFormTop=0\nFormWidth=1000\nFormHeight=760\n"
                           "[Dirmy]\nOne=%1\nTwo=%2\n[Conf]\nHints=0\n")
                .arg(left, right)
                .toUtf8());
        f.close();
        window_ = std::make_unique<MainWindow>();
        EXPECT_TRUE(window_->FormCreate());
        window_->scenePanel()->onFramePainted = [this] { gaps_.Painted(); };
        window_->ShowAsSaved();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        SceneState& s = window_->scene();
        EXPECT_TRUE(QTest::qWaitFor([&] { return gaps_.frames >= 3 && !s.InputBlocked; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window_->panels().Drives.size() > 0; }, 10000));
        WaitIdle();
        return *window_;
    }

    SceneState& scene() { return window_->scene(); }
    PanelsState& panels() { return window_->panels(); }
    FilePanel& side(int s) { return window_->panels().Side(s); }
    SceneWidget* view() { return window_->scenePanel(); }

    // Both sides loaded and turned back to rest.
    void WaitIdle(int timeoutMs = 20000) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !window_->panelController()->Loading() && side(1).TurnAngle == 0 &&
                       side(2).TurnAngle == 0;
            },
            timeoutMs));
    }

    // n more frames; a settled scene draws only when asked, so this asks for each one.
    void WaitFrames(int n) {
        const int until = gaps_.frames + n;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                scene().RequestFrame();
                return gaps_.frames >= until;
            },
            10000));
    }

    // A pointer move with no button held; moves are taken once per timed frame, so this waits
    // until the last one has been drawn.
    void Hover(QPoint p) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scene().MoveThrottle && !scene().InputBlocked; }, 5000));
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view()->mapToGlobal(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &move);
    }
    void Click(QPoint p) { QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, p); }
    // What a double click delivers: press, release, then the double click.
    void DoubleClick(QPoint p) {
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseDClick(view(), Qt::LeftButton, Qt::NoModifier, p);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view(), key, mods); }

    // Centre of the icon of row (1-based) of side as it stands now.
    QPoint RowPixel(int s, int row) {
        const Finfo& r = side(s).Rows.at(size_t(row - 1));
        return ScenePixel(SideX(s) + 6 + r.Position[0] + 9, -13 - 18 + r.Position[1] + 8, r.Position[2]);
    }
    // World x of the origin of a side.
    double SideX(int s) const { return s == 2 ? -155 + window_->scene().Width * 0.15 + 9 : -155; }

    // Waits until the row (1-based) of side 1 has flown onto its cell of the window.
    void WaitRowPlaced(int row) {
        const FilePanel& p = side(1);
        const int d = std::max(1, scene().LineWidth - 1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const int g = row - 1 - p.First;
                const Finfo& r = p.Rows.at(size_t(row - 1));
                return g >= 0 && r.Position[0] == float((g % d) * 37) &&
                       r.Position[1] == float(-(g / d) * 24);
            },
            10000))
            << "row " << row << " first " << p.First << " end " << p.End;
    }

    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;
    FrameGaps gaps_;
};

} // namespace zev::test
