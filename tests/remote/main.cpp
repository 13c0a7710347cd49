#include <QCoreApplication>

#include <gtest/gtest.h>

// The tests wait for workers with an event loop running (QTest::qWaitFor), as the window does.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
