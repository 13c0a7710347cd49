// The scene keeps drawing while big folders are loaded and refreshed: the enumeration runs on a
// worker, and what the GUI thread does with the result must not stall the frames.
#include "scene_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace zev::test {
namespace {

// How long frames take on a loaded machine is not a pass or fail of the tests: the figures are
// printed here and measured against their targets by BM_FrameGapDuringLoad in zev-bench.

// Empty files folder/prefixNNNNNN.txt, first .. first + count - 1; false on the first failure.
bool CreateEmptyFiles(const QString& folder, const char* prefix, int first, int count) {
    const std::string base = QFile::encodeName(folder).toStdString() + "/" + prefix;
    char number[16];
    for (int i = first; i < first + count; ++i) {
        std::snprintf(number, sizeof number, "%06d.txt", i);
        const int fd = ::open((base + number).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

class FramePacingTest : public SceneWindowTest {
protected:
    struct Shown {
        qint64 at;
        int turn;
        size_t rows;
    };

    // Records every drawn frame of side 1 from now on.
    void RecordFrames() {
        shown_.clear();
        gaps_.Reset();
        view()->onFramePainted = [this] {
            gaps_.Painted();
            shown_.push_back({gaps_.clock.elapsed(), side(1).TurnAngle, side(1).Rows.size()});
        };
    }
    void StopRecording() {
        view()->onFramePainted = [this] { gaps_.Painted(); };
    }

    std::string GapReport() const {
        const auto describe = [](const FrameGaps::Gap& g) {
            return std::to_string(g.length) + " ms (GUI thread busy " + std::to_string(g.busy) +
                   " ms) ending at " + std::to_string(g.end) + " ms";
        };
        std::string text = std::to_string(gaps_.frames) + " frames, longest gap " + describe(gaps_.longest);
        if (!gaps_.slow.empty()) {
            text += "; over 100 ms:";
            for (const FrameGaps::Gap& g : gaps_.slow)
                text += " " + std::to_string(g.length) + "/" + std::to_string(g.busy) + "@" +
                        std::to_string(g.end);
        }
        return text;
    }

    std::vector<Shown> shown_;
};

TEST_F(FramePacingTest, LoadingAHundredThousandEntriesKeepsTheSceneDrawing) {
    constexpr int kCount = 100000;
    MakeFolder(QStringLiteral("big"));
    ASSERT_TRUE(CreateEmptyFiles(Root() + QStringLiteral("big"), "n", 0, kCount));
    Start(Root());
    FilePanel& p = side(1);
    ASSERT_EQ(p.Rows.size(), 1u);
    ASSERT_EQ(p.Rows[0].Name, QStringLiteral("big"));

    RecordFrames();
    Key(Qt::Key_Return);
    ASSERT_EQ(p.Path, Root() + QStringLiteral("big/"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.Rows.size() == size_t(kCount); }, 120000));
    const qint64 shownAt = gaps_.clock.elapsed();
    WaitIdle(10000);
    WaitFrames(10);
    StopRecording();

    std::cout << "[ frames ] 100,000 entries shown after " << shownAt << " ms; " << GapReport() << "\n";
    RecordProperty("longest_frame_gap_ms", std::to_string(gaps_.longest.length));
    EXPECT_GT(window_->scenePanel()->renderer().painter().RowsDrawn(1), 0);

    // The old row turned away completely before the new ones went in.
    size_t exchanged = shown_.size();
    for (size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i].rows == size_t(kCount)) {
            exchanged = i;
            break;
        }
    ASSERT_LT(exchanged, shown_.size());
    // The scene kept drawing: frames while the old row turned away, and after the exchange.
    ASSERT_GE(exchanged, 2u);
    EXPECT_GE(shown_.size() - exchanged, 10u);
    EXPECT_GT(shown_[0].turn, 0);
    EXPECT_EQ(shown_[exchanged - 1].turn, 0);
    EXPECT_LT(shown_[exchanged].turn, 0);

    // Up and in again: the big lists go to the spare set and are dropped by the next load.
    RecordFrames();
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.Rows.size() == 1u; }, 60000));
    WaitIdle(10000);
    Key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.Rows.size() == size_t(kCount); }, 120000));
    WaitIdle(10000);
    WaitFrames(10);
    StopRecording();
    std::cout << "[ frames ] up and into the 100,000 entries again: " << GapReport() << "\n";
    EXPECT_GE(gaps_.frames, 10);
}

// Files arriving in the folder shown are merged in by the refresh while the frames go on.
TEST_F(FramePacingTest, TenThousandNewFilesAppearWhileTheSceneKeepsDrawing) {
    constexpr int kCount = 10000;
    MakeFolder(QStringLiteral("burst"), {QStringLiteral("a.txt")});
    Start(Root() + QStringLiteral("burst/"));
    FilePanel& p = side(1);
    ASSERT_EQ(p.Rows.size(), 1u);

    RecordFrames();
    std::atomic<bool> created{false};
    std::atomic<bool> ok{true};
    std::thread writer([&] {
        ok = CreateEmptyFiles(Root() + QStringLiteral("burst"), "b", 0, kCount);
        created = true;
    });
    // Frames are due all the while (a settled scene would draw only for the merge itself), so
    // that a GUI thread stuck in the refresh shows as missing frames.
    const bool appeared = QTest::qWaitFor(
        [&] {
            scene().RequestFrame();
            return p.Rows.size() == size_t(kCount + 1);
        },
        120000);
    const int framesWhileArriving = gaps_.frames;
    writer.join();
    const qint64 shownAt = gaps_.clock.elapsed();
    WaitFrames(10);
    StopRecording();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(appeared) << p.Rows.size() << " rows";
    EXPECT_EQ(p.Path, Root() + QStringLiteral("burst/"));

    std::cout << "[ frames ] 10,000 new files shown after " << shownAt << " ms; " << GapReport() << "\n";
    RecordProperty("longest_frame_gap_ms", std::to_string(gaps_.longest.length));
    // The scene kept drawing while the files arrived and were merged in.
    EXPECT_GE(framesWhileArriving, 2);
}

} // namespace
} // namespace zev::test
