// GUI tests run a real window on the X server of the test command (xvfb-run);
// settings and data folders point into a temporary home.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../support/gl_test_main.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // test discovery needs no display
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("ZEV_NO_GL_HINT", "1");

    zev::test::RequestSceneFormat();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEV Vedovarov 1.03"));
    zev::test::KeepGlDriverLoaded();
    return RUN_ALL_TESTS();
}
