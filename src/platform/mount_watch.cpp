#include "platform/mount_watch.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace zev {

namespace {

// Mounting a disk brings several changes in a few milliseconds; one look after them.
constexpr int kSettleMs = 150;

} // namespace

MountWatch::MountWatch(QObject* parent) : QObject(parent) {
    ownFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (ownFd_ >= 0)
        Watch(ownFd_);
}

MountWatch::MountWatch(int fd, std::function<void()> acknowledge, QObject* parent)
    : QObject(parent), acknowledge_(std::move(acknowledge)) {
    Watch(fd);
}

MountWatch::~MountWatch() {
    delete notifier_; // before its descriptor goes
    if (ownFd_ >= 0)
        ::close(ownFd_);
}

void MountWatch::Watch(int fd) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &MountWatch::changed);
    // The table is always readable; only the exceptional condition means a change.
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MountWatch::Woken);
}

void MountWatch::Woken() {
    if (acknowledge_)
        acknowledge_();
    settle_.start();
}

} // namespace zev
