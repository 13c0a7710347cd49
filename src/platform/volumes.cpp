/*
 * Builds the drive list and answers which mount holds a path. ListVolumes walks QStorageInfo's
 * mounts, sets "/" aside, filters the rest through IsUserVolume, keeps only the last of stacked
 * mounts on one path and turns each into a Volume through DescribeVolume, whose kind picks the
 * type name and icon. Path tests compare whole components through IsPathInside, after
 * WithoutTrailingSlash has normalised the folder. MountPoints reads every mount point from
 * /proc/self/mountinfo, pseudo ones included, so that VolumeRootOf can pick the longest one
 * holding a path; QueryDiskSpace asks statvfs separately.
 */
#include "platform/volumes.h"

#include "platform/native_path.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <algorithm>

#include <sys/statvfs.h>

namespace zev {

namespace {

// A lone "/" is kept, so "/media/usb//" becomes "/media/usb" while "/" and "//" both become "/".
QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool StartsWithDir(const QString& path, QLatin1StringView dir) {
    return IsPathInside(path, QString(dir));
}

// Places where desktops mount what the user plugged in or asked for.
bool IsUserMountPlace(const QString& path, const QString& home) {
    return StartsWithDir(path, QLatin1StringView("/media")) ||
           StartsWithDir(path, QLatin1StringView("/run/media")) ||
           StartsWithDir(path, QLatin1StringView("/mnt")) || (!home.isEmpty() && IsPathInside(path, home));
}

// Matches whole type names only: "fuse.sshfs" counts, another "fuse." type does not.
bool IsNetworkFileSystem(const QString& fs) {
    static const QStringList kNetwork = {"nfs",         "nfs4",        "cifs",      "smb3",  "smbfs",
                                         "ncpfs",       "afs",         "9p",        "davfs", "fuse.sshfs",
                                         "fuse.davfs2", "fuse.rclone", "glusterfs", "ceph"};
    return kNetwork.contains(fs);
}

// Octal escapes of /proc/self/mountinfo ("\040" for a blank).
QString DecodeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The check needs three characters after the backslash; when they are not octal the
        // backslash is copied as it is. For example, "/mnt/my\040disk" gives "/mnt/my disk", since
        // octal 040 is 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // The decoded bytes are read as a local file name, like QStorageInfo's own paths.
    return QFile::decodeName(out);
}

} // namespace

bool IsPathInside(const QString& path, const QString& directory) {
    // "/" needs its own case: stripped it stays "/", and the component test would then look for a
    // second slash ("/a".at(1) is 'a') and reject every path.
    if (directory == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    const QString dir = WithoutTrailingSlash(directory);
    if (!path.startsWith(dir))
        return false;
    // For example, directory "/a/" and path "/a/bc": dir is "/a", the prefix matches, but the
    // character after it is 'b', so the answer is false.
    return path.size() == dir.size() || path.at(dir.size()) == QLatin1Char('/');
}

bool IsUserVolume(const MountEntry& mount, const QString& home) {
    const QString path = WithoutTrailingSlash(mount.MountPath);
    const QString& fs = mount.FileSystem;
    if (path == QLatin1String("/") || (!home.isEmpty() && path == WithoutTrailingSlash(home)))
        return false; // always listed, in front
    static const QStringList kPseudo = {
        "proc",      "sysfs",    "cgroup",     "cgroup2",         "devpts",      "devtmpfs",
        "debugfs",   "tracefs",  "securityfs", "pstore",          "bpf",         "mqueue",
        "hugetlbfs", "configfs", "fusectl",    "binfmt_misc",     "autofs",      "rpc_pipefs",
        "nsfs",      "efivarfs", "selinuxfs",  "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
        "nfsd",      "rootfs",   "ramfs"};
    // The order of the tests matters: pseudo types and system places reject first, so a /dev
    // device mounted under /boot or /var is still left out.
    if (kPseudo.contains(fs))
        return false;
    static const char* const kSystemPlaces[] = {"/proc", "/sys", "/dev", "/boot", "/efi", "/usr", "/var",
                                                "/snap", "/tmp", "/etc", "/opt",  "/lib", "/bin"};
    for (const char* place : kSystemPlaces)
        if (StartsWithDir(path, QLatin1StringView(place)))
            return false;
    // Runtime mounts live under /run; only /run/media, where plugged-in media go, passes.
    if (StartsWithDir(path, QLatin1StringView("/run")) &&
        !StartsWithDir(path, QLatin1StringView("/run/media")))
        return false;
    const bool userPlace = IsUserMountPlace(path, home);
    // RAM disks, overlays and squashfs images are the system's (containers, snaps, live media)
    // unless they sit where removable media are mounted. /mnt is left out for tmpfs: sandboxes
    // and containers put their scratch mounts there.
    if (fs == QLatin1String("tmpfs"))
        return StartsWithDir(path, QLatin1StringView("/media")) ||
               StartsWithDir(path, QLatin1StringView("/run/media"));
    if (fs == QLatin1String("overlay") || fs == QLatin1String("squashfs") || fs == QLatin1String("aufs"))
        return userPlace;
    // Network types pass at any place the tests above left; a device under /dev/ passes anywhere,
    // so "/data" on "/dev/sdb1" is listed. Other fuse types need a user place: "fuse.x" at
    // "/srv/x" is rejected, at "/mnt/x" listed.
    if (IsNetworkFileSystem(fs))
        return true;
    if (mount.Device.startsWith(QLatin1String("/dev/")))
        return true;
    return fs.startsWith(QLatin1String("fuse")) && userPlace;
}

QString DriveLabel(const QString& mountPath, const QString& home) {
    const QString path = WithoutTrailingSlash(mountPath);
    if (path == QLatin1String("/"))
        return path;
    if (!home.isEmpty() && path == WithoutTrailingSlash(home))
        return QStringLiteral("~");
    // For example, "/media/ann/USB" gives "USB".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

Volume DescribeVolume(const MountEntry& mount, const QString& home) {
    Volume v;
    v.MountPath = WithoutTrailingSlash(mount.MountPath);
    v.Device = mount.Device;
    v.FileSystem = mount.FileSystem;
    v.Label = DriveLabel(v.MountPath, home);
    const QString& fs = mount.FileSystem;
    // The first test that matches wins: an nfs mount under /media is Network and a tmpfs there is
    // RamDisk, not Removable.
    if (v.MountPath == QLatin1String("/"))
        v.Kind = VolumeKind::Root;
    else if (!home.isEmpty() && v.MountPath == WithoutTrailingSlash(home))
        v.Kind = VolumeKind::Home;
    else if (IsNetworkFileSystem(fs))
        v.Kind = VolumeKind::Network;
    else if (fs == QLatin1String("iso9660") || fs == QLatin1String("udf"))
        v.Kind = VolumeKind::Optical;
    else if (fs == QLatin1String("tmpfs") || fs == QLatin1String("ramfs"))
        v.Kind = VolumeKind::RamDisk;
    else if (StartsWithDir(v.MountPath, QLatin1StringView("/media")) ||
             StartsWithDir(v.MountPath, QLatin1StringView("/run/media")))
        v.Kind = VolumeKind::Removable; // where udisks mounts plugged-in media
    else
        v.Kind = VolumeKind::Disk;
    switch (v.Kind) {
    case VolumeKind::Root:
    case VolumeKind::Disk:
        v.TypeName = QStringLiteral("Local disk");
        v.IconName = QStringLiteral("drive-harddisk");
        break;
    case VolumeKind::Home:
        v.TypeName = QStringLiteral("Home folder");
        v.IconName = QStringLiteral("user-home");
        break;
    case VolumeKind::Removable:
        v.TypeName = QStringLiteral("Removable disk");
        v.IconName = QStringLiteral("drive-removable-media");
        break;
    case VolumeKind::Optical:
        v.TypeName = QStringLiteral("CD/DVD drive");
        v.IconName = QStringLiteral("drive-optical");
        break;
    case VolumeKind::Network:
        v.TypeName = QStringLiteral("Network drive");
        v.IconName = QStringLiteral("folder-remote");
        break;
    case VolumeKind::RamDisk:
        v.TypeName = QStringLiteral("RAM disk");
        v.IconName = QStringLiteral("drive-harddisk");
        break;
    }
    return v;
}

QList<Volume> ListVolumes() {
    const QString home = WithoutTrailingSlash(QDir::homePath());
    QList<Volume> result;
    // A bare "/" entry, so the root is listed even when the mount table has no "/"; its device and
    // file system then stay empty.
    MountEntry root;
    root.MountPath = QStringLiteral("/");
    QList<Volume> others;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        MountEntry m;
        m.MountPath = WithoutTrailingSlash(info.rootPath());
        m.Device = QFile::decodeName(info.device());
        m.FileSystem = QString::fromLatin1(info.fileSystemType());
        // "/" is set aside before the validity test, so it is kept even when QStorageInfo calls it
        // invalid or not ready.
        if (m.MountPath == QLatin1String("/")) {
            root = m;
            continue;
        }
        if (!info.isValid() || !info.isReady() || !IsUserVolume(m, home))
            continue;
        // Stacked mounts on one path: the last one is what the path shows.
        others.erase(std::remove_if(others.begin(), others.end(),
                                    [&](const Volume& v) { return v.MountPath == m.MountPath; }),
                     others.end());
        others.append(DescribeVolume(m, home));
    }
    result.append(DescribeVolume(root, home));
    // A home of "/" would list the root twice. The home entry has no device or file system;
    // DescribeVolume recognises it by path alone.
    if (!home.isEmpty() && home != QLatin1String("/")) {
        MountEntry h;
        h.MountPath = home;
        result.append(DescribeVolume(h, home));
    }
    // Plain string order: "/media/b" comes before "/mnt/a".
    std::sort(others.begin(), others.end(),
              [](const Volume& a, const Volume& b) { return a.MountPath < b.MountPath; });
    result.append(others);
    return result;
}

QList<QString> MountPoints() {
    QList<QString> points;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (file.open(QIODevice::ReadOnly)) {
        // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": field 5 is the mount point.
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            // Blanks inside a field are escaped as "\040", so splitting on spaces keeps each field
            // whole; the empty last line has one field and is skipped.
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4)
                points.append(DecodeMountField(fields[4]));
        }
    }
    // Also the fallback when mountinfo cannot be read, so VolumeRootOf always has "/".
    if (!points.contains(QStringLiteral("/")))
        points.append(QStringLiteral("/"));
    return points;
}

QString VolumeRootOf(const QString& path, const QList<QString>& mountPoints) {
    QString best = QStringLiteral("/");
    for (const QString& point : mountPoints) {
        const QString p = WithoutTrailingSlash(point);
        // Only a strictly longer match replaces the best, so of two equal mount points the first
        // stays. For example, with "/media/usb" and "/media/usb2", path "/media/usb2/a" gives
        // "/media/usb2".
        if (p.size() > best.size() && IsPathInside(path, p))
            best = p;
    }
    return best;
}

QString VolumeRootOf(const QString& path) {
    return VolumeRootOf(path, MountPoints());
}

std::optional<DiskSpace> QueryDiskSpace(const QString& path) {
    struct statvfs fs {};
    if (::statvfs(NativePath(path).constData(), &fs) != 0)
        return std::nullopt;
    DiskSpace space;
    // Both products are computed in 64 bits; f_bavail leaves out blocks reserved for the
    // superuser, f_blocks counts them.
    space.FreeBytes = quint64(fs.f_bavail) * fs.f_frsize;
    space.TotalBytes = quint64(fs.f_blocks) * fs.f_frsize;
    return space;
}

} // namespace zev
