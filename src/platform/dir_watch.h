#pragma once

// Change watches of a panel: one on the folder a side shows (or on the folder that holds the
// archive it shows) and one on the volume under it. Neither blocks: Signalled() says at once
// whether something happened since the last call. The folder's watch has a descriptor that
// becomes readable when events wait, so a caller sleeps until then instead of asking on a
// timer.

#include "platform/volumes.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zev {

// An inotify watch on one directory, not its subtree: entries created, deleted, renamed in or
// out, written or changed in their attributes, and the directory itself deleted or moved.
//
// Signalled() reads every pending event without waiting (the descriptor is non-blocking) and
// reports whether there were any; events that arrive later are seen by a later call, so
// nothing is lost between ticks and a burst of changes costs one refresh per tick. A side
// showing an archive watches the folder that holds the archive file; the change check then
// compares the archive's modification time, so other files changing beside it refresh nothing.
//
// Move-only; the descriptor is closed with the object.
class DirWatch {
public:
    DirWatch() = default;
    ~DirWatch();
    DirWatch(DirWatch&& other) noexcept;
    DirWatch& operator=(DirWatch&& other) noexcept;
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // Watches directory (its on-disk bytes are nativeDirectory when given, else
    // NativePath(directory), platform/native_path.h); a watch open before is closed first. False, with
    // Error() saying why, when the directory cannot be watched (missing, not a directory, no permission, the
    // per-user inotify limit reached).
    bool Open(const QString& directory, const QByteArray& nativeDirectory = QByteArray());
    // In two steps, for a folder about to be read: OpenEntries watches only what changes the
    // list of entries (created, deleted, renamed; the folder itself going away), which the
    // kernel sets up at once. Widen adds the changes of the entries' contents and attributes,
    // which costs the kernel a walk over every entry it holds in memory (some 10 ms at
    // 100,000): it can run beside the reading of the names, as long as it is done before the
    // first entry is looked up. Widen may run on another thread than OpenEntries, with no
    // other call on the object meanwhile; false, with Error() saying why, when it failed.
    bool OpenEntries(const QString& directory, const QByteArray& nativeDirectory = QByteArray());
    bool Widen();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Readable while events wait to be drained by Signalled(); -1 when closed.
    int Descriptor() const { return m_fd; }
    const QString& Directory() const { return m_directory; }
    const QString& Error() const { return m_error; }

    // Drains the pending events; true when at least one arrived since the last call. Also true
    // (once) when the directory itself was deleted, moved away or its volume unmounted; the
    // watch then stays silent and DirectoryGone() stays true.
    bool Signalled();
    bool DirectoryGone() const { return m_gone; }

    // The entries named by the events of the last Signalled() that returned true. When the
    // kernel's event queue overflowed the names are unknown: Overflowed() is true and
    // ChangedEntry() answers true for every name.
    QStringList ChangedNames() const;
    bool ChangedEntry(const QString& name) const;
    bool Overflowed() const { return m_overflowed; }

private:
    int m_fd = -1;
    int m_directoryFd = -1; // between OpenEntries and Widen: the folder, for Widen to name it
    int m_wd = -1;
    QString m_directory;
    QString m_error;
    bool m_gone = false;
    bool m_overflowed = false;
    QSet<QByteArray> m_changed;
};

// The change signal of a volume. Linux has no recursive watch of a whole file system, so the
// watch remembers the volume's free and total space (statvfs) and Signalled() reports when
// either figure differs from the last one: the free-space caption is then rebuilt.
//
// A query is one statvfs call; on a network volume whose server does not answer that call can
// block, so a caller that watches such volumes may ask from a worker (the object itself is not
// shared between threads).
class RootWatch {
public:
    using SpaceQuery = std::function<std::optional<DiskSpace>(const QString& path)>;

    // Watches the volume holding root; query stands in for QueryDiskSpace (tests).
    // The first figure is taken here; a failing query leaves none, and the first figure that
    // arrives later counts as a change.
    void Open(const QString& root, SpaceQuery query = nullptr);
    void Close();
    bool IsOpen() const { return m_open; }
    const QString& Root() const { return m_root; }

    // Queries the volume; true when free or total space changed since the last figure.
    // A failing query reports no change and keeps the last figure.
    bool Signalled();
    const std::optional<DiskSpace>& LastSpace() const { return m_last; }

private:
    std::optional<DiskSpace> Query() const;

    bool m_open = false;
    QString m_root;
    SpaceQuery m_query;
    std::optional<DiskSpace> m_last;
};

} // namespace zev
