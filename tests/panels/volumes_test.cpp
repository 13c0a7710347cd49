/*
 * Checks which mounts are offered to the user and how each is labelled, typed and given an icon.
 * It also checks how a path is mapped to the mount that holds it, using fixed inputs. A final part
 * reads the real mount list and checks only its first two entries.
 */
#include "platform/volumes.h"

#include <gtest/gtest.h>

#include <QDir>

namespace zev {
namespace {

// Removable media, data disks, /home, network shares and a user's sshfs mount are listed, and so
// is a tmpfs under /media. Kernel file systems and other tmpfs mounts are not, nor are /boot/efi,
// snap loops, docker overlays, a bind-mounted file or gvfs. "/" and home return false here.
TEST(Volumes, OnlyVolumesAUserWouldRecogniseAreListed) {
    const QString home = "/home/ann";
    struct Case {
        MountEntry mount;
        bool listed;
    };
    const Case cases[] = {
        {{"/media/ann/USB", "/dev/sdb1", "vfat"}, true},
        {{"/run/media/ann/DISK", "/dev/sdc1", "exfat"}, true},
        {{"/data", "/dev/nvme0n1p3", "ext4"}, true},
        {{"/home", "/dev/sda3", "ext4"}, true},
        {{"/mnt/nas", "nas:/export", "nfs4"}, true},
        {{"/srv/share", "//server/share", "cifs"}, true},
        {{"/home/ann/remote", "ann@host:", "fuse.sshfs"}, true},
        {{"/media/ann/RAM", "tmpfs", "tmpfs"}, true},
        {{"/proc", "proc", "proc"}, false},
        {{"/sys/fs/cgroup/cpu", "cgroup", "cgroup"}, false},
        {{"/dev/pts", "devpts", "devpts"}, false},
        {{"/dev/shm", "tmpfs", "tmpfs"}, false},
        {{"/run/user/1000", "tmpfs", "tmpfs"}, false},
        {{"/mnt/sandbox/env", "scratch", "tmpfs"}, false},
        {{"/tmp", "tmpfs", "tmpfs"}, false},
        {{"/boot/efi", "/dev/sda1", "vfat"}, false},
        {{"/snap/core/123", "/dev/loop3", "squashfs"}, false},
        {{"/var/lib/docker/overlay2/x/merged", "overlay", "overlay"}, false},
        {{"/etc/hosts", "/dev/vda", "ext4"}, false},
        {{"/run/user/1000/gvfs", "gvfsd-fuse", "fuse.gvfsd-fuse"}, false},
        {{"/", "/dev/sda2", "ext4"}, false},         // listed first anyway, not among the others
        {{"/home/ann", "/dev/sda4", "ext4"}, false}, // likewise
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUserVolume(c.mount, home), c.listed) << c.mount.MountPath.toStdString();
}

TEST(Volumes, LabelsKindsAndTheVolumeOfAPath) {
    const QString home = "/home/ann";
    // Root keeps "/", home becomes "~", and any other mount shows its last path component.
    EXPECT_EQ(DriveLabel("/", home), "/");
    EXPECT_EQ(DriveLabel("/home/ann", home), "~");
    EXPECT_EQ(DriveLabel("/media/ann/USB", home), "USB");
    EXPECT_EQ(DescribeVolume({"/media/ann/USB", "/dev/sdb1", "vfat"}, home).Kind, VolumeKind::Removable);
    EXPECT_EQ(DescribeVolume({"/mnt/nas", "nas:/x", "nfs4"}, home).IconName, "folder-remote");
    EXPECT_EQ(DescribeVolume({"/home/ann", "", ""}, home).IconName, "user-home");

    // VolumeRootOf must choose the longest mount containing the path on a "/" boundary. For
    // example, "/media/usb2/a/" falls under "/", and the path inside x.zip falls under
    // "/media/usb/inner" rather than "/media/usb".
    const QList<QString> mounts = {"/", "/media/usb", "/home", "/media/usb/inner"};
    struct Case {
        QString path, root;
    };
    const Case cases[] = {
        {"/media/usb/a/b/", "/media/usb"}, {"/media/usb2/a/", "/"}, // a longer name is not inside
        {"/media/usb", "/media/usb"},      {"/media/usb/inner/x.zip/sub/", "/media/usb/inner"},
        {"/home/ann/", "/home"},           {"/etc/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeRootOf(c.path, mounts), c.root) << c.path.toStdString();

    // The live list: the root first, then home.
    const QList<Volume> volumes = ListVolumes();
    // The live list depends on the machine, so the home entry is checked only when home is not
    // "/".
    ASSERT_GE(volumes.size(), 1);
    EXPECT_EQ(volumes[0].MountPath, "/");
    if (QDir::homePath() != "/") {
        ASSERT_GE(volumes.size(), 2);
        EXPECT_EQ(volumes[1].MountPath, QDir::homePath());
        EXPECT_EQ(volumes[1].Label, "~");
    }
}

} // namespace
} // namespace zev
