#include "platform/dir_watch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

namespace zev {
namespace {

// Asks condition until it holds or the deadline passes; the poll is short so a passing test
// takes no longer than the event needs to arrive.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class DirWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + "/";
    }
    bool Write(const QString& name, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
        QFile f(root + name);
        return f.open(mode) && f.write(data) == data.size();
    }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(DirWatchTest, EveryKindOfChangeSignalsOnceAndNamesTheEntries) {
    DirWatch watch;
    ASSERT_TRUE(watch.Open(root)) << watch.Error().toStdString();
    EXPECT_FALSE(watch.Signalled());

    struct Step {
        const char* label;
        std::function<bool()> act;
        QStringList names; // entries the events must name
    };
    const QList<Step> steps = {
        {"create", [&] { return Write("a.txt", "one"); }, {"a.txt"}},
        {"append", [&] { return Write("a.txt", "two", QIODevice::Append); }, {"a.txt"}},
        {"rename", [&] { return QFile::rename(root + "a.txt", root + "b.txt"); }, {"a.txt", "b.txt"}},
        {"permissions", [&] { return QFile::setPermissions(root + "b.txt", QFile::ReadOwner); }, {"b.txt"}},
        {"delete", [&] { return QFile::remove(root + "b.txt"); }, {"b.txt"}},
        {"new folder", [&] { return QDir(root).mkdir("sub"); }, {"sub"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        ASSERT_TRUE(step.act());
        ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
        for (const QString& name : step.names)
            EXPECT_TRUE(watch.ChangedEntry(name))
                << name.toStdString() << " in " << watch.ChangedNames().join(", ").toStdString();
        EXPECT_FALSE(watch.ChangedEntry("unrelated.txt"));
        // Drained: nothing more until the next change.
        EXPECT_FALSE(watch.Signalled());
    }
    EXPECT_FALSE(watch.DirectoryGone());
}

TEST_F(DirWatchTest, RemovedDirectoryIsReportedOnceThenStaysSilent) {
    ASSERT_TRUE(QDir(root).mkdir("shown"));
    DirWatch watch;
    ASSERT_TRUE(watch.Open(root + "shown/"));
    ASSERT_TRUE(QDir(root + "shown").removeRecursively());
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
    EXPECT_TRUE(watch.DirectoryGone());
    ASSERT_TRUE(QDir(root).mkdir("shown")); // a new folder of that name is not the one watched
    EXPECT_FALSE(watch.Signalled());
    EXPECT_TRUE(watch.DirectoryGone());

    // A moved-away folder counts as gone too.
    ASSERT_TRUE(watch.Open(root + "shown"));
    EXPECT_FALSE(watch.DirectoryGone());
    ASSERT_TRUE(QDir(root).rename("shown", "elsewhere"));
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
    EXPECT_TRUE(watch.DirectoryGone());
}

TEST_F(DirWatchTest, OnlyAnExistingDirectoryCanBeWatched) {
    ASSERT_TRUE(Write("plain.txt", "x"));
    for (const QString& path : {root + "missing/", root + "plain.txt"}) {
        DirWatch watch;
        EXPECT_FALSE(watch.Open(path)) << path.toStdString();
        EXPECT_FALSE(watch.IsOpen());
        EXPECT_FALSE(watch.Error().isEmpty());
        EXPECT_FALSE(watch.Signalled());
    }
}

// A folder about to be read is watched in two steps: its list of entries at once, the changes
// of the entries themselves only after Widen (run on another thread, as the loader does), and
// Widen stays on the folder first opened even when its path names another one by then.
TEST_F(DirWatchTest, TwoStepWatchWidensOnTheFolderItOpened) {
    ASSERT_TRUE(QDir(root).mkdir("shown"));
    ASSERT_TRUE(Write("shown/a.txt", "one"));
    DirWatch watch;
    ASSERT_TRUE(watch.OpenEntries(root + "shown/")) << watch.Error().toStdString();
    ASSERT_TRUE(Write("shown/a.txt", "two", QIODevice::Append));
    ASSERT_TRUE(Write("shown/b.txt", "new"));
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
    EXPECT_TRUE(watch.ChangedEntry("b.txt"));
    EXPECT_FALSE(watch.ChangedEntry("a.txt")); // contents are not watched yet

    ASSERT_TRUE(QDir(root).rename("shown", "moved"));
    ASSERT_TRUE(QDir(root).mkdir("shown"));
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); })); // the folder moved away
    bool widened = false;
    std::thread([&] { widened = watch.Widen(); }).join();
    EXPECT_TRUE(widened) << watch.Error().toStdString();
    ASSERT_TRUE(Write("shown/other.txt", "x")); // the new folder of the old name is not watched
    ASSERT_TRUE(Write("moved/a.txt", "three", QIODevice::Append));
    ASSERT_TRUE(WaitFor([&] { return watch.Signalled(); }));
    EXPECT_TRUE(watch.ChangedEntry("a.txt"));
    EXPECT_FALSE(watch.ChangedEntry("other.txt"));
}

TEST_F(DirWatchTest, MovedWatchKeepsWatching) {
    DirWatch first;
    ASSERT_TRUE(first.Open(root));
    DirWatch second = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(Write("c.txt", "x"));
    EXPECT_TRUE(WaitFor([&] { return second.Signalled(); }));
    EXPECT_FALSE(first.Signalled());
}

TEST(RootWatchTest, SignalsWhenTheVolumeFiguresChange) {
    std::optional<DiskSpace> figure = DiskSpace{1000, 5000};
    int queries = 0;
    RootWatch watch;
    watch.Open("/media/usb", [&](const QString& path) {
        EXPECT_EQ(path, "/media/usb");
        ++queries;
        return figure;
    });
    EXPECT_EQ(queries, 1); // the first figure is taken at once
    EXPECT_FALSE(watch.Signalled());

    figure = DiskSpace{900, 5000}; // a file was copied onto it
    EXPECT_TRUE(watch.Signalled());
    EXPECT_FALSE(watch.Signalled());

    figure.reset(); // the volume does not answer: no change, last figure kept
    EXPECT_FALSE(watch.Signalled());
    ASSERT_TRUE(watch.LastSpace());
    EXPECT_EQ(watch.LastSpace()->FreeBytes, 900u);

    figure = DiskSpace{900, 8000}; // another medium of the same free space
    EXPECT_TRUE(watch.Signalled());

    watch.Close();
    figure = DiskSpace{1, 1};
    EXPECT_FALSE(watch.Signalled());

    // A volume without a first figure: the first answer is news.
    figure.reset();
    watch.Open("/media/usb", [&](const QString&) { return figure; });
    figure = DiskSpace{10, 20};
    EXPECT_TRUE(watch.Signalled());

    // The real query on a real folder.
    QTemporaryDir tmp;
    RootWatch real;
    real.Open(tmp.path());
    ASSERT_TRUE(real.LastSpace());
    EXPECT_GT(real.LastSpace()->TotalBytes, 0u);
}

} // namespace
} // namespace zev
