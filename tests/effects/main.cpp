// The effect tests: the fire and the mesh data need no display; the GL tests draw into
// framebuffer objects of an offscreen context (under Xvfb, or Qt's offscreen platform when
// there is no display at all) and skip when no context can be had.
#include <QGuiApplication>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include "../support/keep_gl_driver.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // test discovery needs no display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(16);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    zev::test::KeepGlDriverLoaded();
    return RUN_ALL_TESTS();
}
