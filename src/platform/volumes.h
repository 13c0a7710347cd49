#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zev {

// The "drives" of the drive list are volumes: the root file system, the user's home folder
// and every other mounted volume a user would recognise (separate disks, removable media,
// network mounts). A drive's name is its mount path ("/", "/home/ann", "/media/ann/USB").

enum class VolumeKind { Root, Home, Disk, Removable, Optical, Network, RamDisk };

struct Volume {
    QString MountPath;  // the drive's name and key; no trailing "/" except for "/" itself
    QString Label;      // what a drive card shows: "/" for the root, "~" for home, else the last component
    QString Device;     // e.g. "/dev/sdb1", "server:/export"; empty for home
    QString FileSystem; // e.g. "ext4", "vfat", "nfs4"
    VolumeKind Kind = VolumeKind::Disk;
    QString TypeName; // "Local disk", "Removable disk", ... (shown as the row's type)
    QString IconName; // freedesktop icon name: "drive-harddisk", "user-home", ...
};

// One line of the mount table.
struct MountEntry {
    QString MountPath;
    QString Device;
    QString FileSystem;
};

// The drive list: "/" first, then the home folder, then the other user volumes in mount-path
// order. Reads the mount table through QStorageInfo::mountedVolumes().
QList<Volume> ListVolumes();

// The filtering rule behind ListVolumes, exposed for tests: true when a mount (other than "/"
// and the home folder, which are always listed) is one a user would recognise. Pseudo file
// systems (proc, sysfs, cgroup, devpts, ...), system mounts (/boot, /usr, /var, /run, /snap,
// ...), snap and overlay images and the system's tmpfs mounts are not.
bool IsUserVolume(const MountEntry& mount, const QString& home);
// Kind, type name and icon of a mount.
Volume DescribeVolume(const MountEntry& mount, const QString& home);

// Card label of a drive name: "/" for the root, "~" for home, else the last path component.
QString DriveLabel(const QString& mountPath, const QString& home);

// Mount points of every mounted file system, pseudo ones included (from /proc/self/mountinfo).
QList<QString> MountPoints();
// The mount path of the volume that holds path: the longest mount point that is path itself or
// one of its ancestors (by components, so /media/usb2 is not inside /media/usb). The path need
// not exist (archive pseudo-paths). "/" when nothing else matches.
QString VolumeRootOf(const QString& path, const QList<QString>& mountPoints);
QString VolumeRootOf(const QString& path);

// Free and total space of the file system holding path, in bytes (statvfs: free = the space
// available to an unprivileged user). Empty when the query fails.
struct DiskSpace {
    quint64 FreeBytes = 0;
    quint64 TotalBytes = 0;
};
std::optional<DiskSpace> QueryDiskSpace(const QString& path);

// True when path is a directory or lies inside it, comparing whole components
// ("/a/b" is inside "/a" and "/", not inside "/a/bc").
bool IsPathInside(const QString& path, const QString& directory);

} // namespace zev
