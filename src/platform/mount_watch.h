#pragma once

// Mounts and unmounts as events. The kernel marks /proc/self/mountinfo with an exceptional
// condition (POLLPRI | POLLERR) whenever the mount table of the process changes, and clears
// the mark with that poll; a socket notifier of the Exception kind on it wakes the program for
// each change and never otherwise, so nothing polls the table at rest.

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zev {

class MountWatch : public QObject {
    Q_OBJECT
public:
    // Watches the mount table of this process. Without it (no /proc) the watch stays silent.
    explicit MountWatch(QObject* parent = nullptr);
    // Watches descriptor fd instead (tests: a socket whose urgent byte raises the same
    // condition); acknowledge runs after each wake-up to clear the condition where a poll does
    // not. The descriptor stays the caller's.
    MountWatch(int fd, std::function<void()> acknowledge, QObject* parent = nullptr);
    ~MountWatch() override;

    bool IsOpen() const { return notifier_ != nullptr; }

signals:
    // The mount table changed; a burst of changes (a disk with several partitions) is told
    // once, after it settled for a moment.
    void changed();

private:
    void Watch(int fd);
    void Woken();

    int ownFd_ = -1;
    std::function<void()> acknowledge_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
};

} // namespace zev
