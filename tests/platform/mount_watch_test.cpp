// Mount changes arrive as an exceptional condition on a descriptor; the watch wakes for it, tells
// a burst once, and wakes again for the next change. A loopback TCP connection stands in for
// /proc/self/mountinfo: its urgent byte raises the same condition (POLLPRI).
#include "platform/mount_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace zev {
namespace {

bool ProcessUntil(const std::function<bool()>& condition, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A connected loopback pair: the sender's urgent byte marks the receiver.
struct UrgentPair {
    int listener = -1, sender = -1, receiver = -1;
    UrgentPair() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(sender, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return;
        receiver = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~UrgentPair() {
        for (int fd : {listener, sender, receiver})
            if (fd >= 0)
                ::close(fd);
    }
    bool Mark() const { return ::send(sender, "!", 1, MSG_OOB) == 1; }
    void Clear() const {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::recv(receiver, &c, 1, MSG_OOB | MSG_DONTWAIT);
    }
};

TEST(MountWatchTest, WakesOncePerBurstOfChangesAndAgainForTheNext) {
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    UrgentPair pair;
    ASSERT_GE(pair.receiver, 0) << "no loopback connection";
    MountWatch watch(pair.receiver, [&pair] { pair.Clear(); });
    ASSERT_TRUE(watch.IsOpen());
    int told = 0;
    QObject::connect(&watch, &MountWatch::changed, [&] { ++told; });

    // Three changes before the program looks: one notice.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(pair.Mark());
    EXPECT_TRUE(ProcessUntil([&] { return told >= 1; }));
    EXPECT_EQ(told, 1);

    // The condition was cleared: the next change is a new notice.
    ASSERT_TRUE(pair.Mark());
    EXPECT_TRUE(ProcessUntil([&] { return told >= 2; }));
    EXPECT_EQ(told, 2);

    // The mount table of this process is watched the same way.
    MountWatch real;
    EXPECT_TRUE(real.IsOpen());
}

} // namespace
} // namespace zev
