#pragma once

// The main of the test programs that draw with GL: under Xvfb (the test command) on its
// display, without any display on Qt's offscreen platform (the GL tests then skip).
#include "keep_gl_driver.h"

#include <QGuiApplication>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

namespace zev::test {

// The compatibility-profile format the scene draws with, as the default for every context.
inline void RequestSceneFormat() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(16);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

inline int RunGlTests(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // test discovery needs no display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    RequestSceneFormat();
    QGuiApplication app(argc, argv);
    KeepGlDriverLoaded();
    return RUN_ALL_TESTS();
}

} // namespace zev::test
