// QFont, QPainter and the GL tests need a QGuiApplication. Under Xvfb (the test command) the
// default platform gives real GL contexts; without any display the offscreen platform still
// serves the font tests and the GL tests skip.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "../support/keep_gl_driver.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // test discovery at build time needs no display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    zev::test::KeepGlDriverLoaded();
    return RUN_ALL_TESTS();
}
