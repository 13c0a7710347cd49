/*
 * Moves files and folders into a trash: the home trash when the item is on the same volume, else a
 * per-user trash at the top of the item's volume. TrashFor chooses and prepares the trash root.
 * TrashItem then reserves a free name by creating its .trashinfo exclusively, writes the record
 * text from TrashInfoText, and renames the item into files/. A failure removes the reserved record
 * and is recorded in the context.
 */
#include "fileops/trash.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev::fileops {

QByteArray HomeTrash() {
    // XDG_DATA_HOME counts only when it is set to an absolute path; otherwise the home folder's
    // ".local/share" is used.
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith('/'))
        data = QFile::encodeName(QDir::homePath()) + "/.local/share";
    return data + "/Trash";
}

// Every component is prefixed with "/", so the path is built as absolute. The mode applies only to
// folders made here, and existing ones keep theirs.
static bool MakeFolders(const QByteArray& path, mode_t mode) {
    // mkdir -p with the trash's private mode on the folders it makes.
    QByteArray p;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty())
            continue;
        p += '/' + part;
        if (::mkdir(p.constData(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    // mkdir reports EEXIST for a file too, so the final stat confirms a folder is really there.
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mount point holding path: the last folder upwards with the same device.
static QByteArray TopDirOf(const QByteArray& path, dev_t dev) {
    // Climbs one parent at a time while the parent is on the same device; the first folder whose
    // parent differs, cannot be read or is itself, is the mount point, and reaching "/" on the
    // same device returns "/".
    QByteArray cur = path;
    for (;;) {
        const QByteArray up = ParentOf(cur);
        struct stat st;
        if (up == cur || ::lstat(up.constData(), &st) != 0 || st.st_dev != dev)
            return cur;
        if (up == "/")
            return up;
        cur = up;
    }
}

static bool UsableTrashRoot(const QByteArray& root) {
    // Both subfolders are created when missing and must be writable by this process.
    const bool made = MakeFolders(root + "/files", 0700) && MakeFolders(root + "/info", 0700);
    return made && ::access((root + "/files").constData(), W_OK) == 0 &&
           ::access((root + "/info").constData(), W_OK) == 0;
}

bool TrashFor(OpContext& ctx, const QByteArray& path, TrashPlace& place, const QByteArray& homeTrash) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        ctx.Fail(path, errno);
        return false;
    }
    // The home trash lives on the volume of its parent folder; make it before asking.
    const QByteArray home = homeTrash.isEmpty() ? HomeTrash() : homeTrash;
    struct stat hs;
    // The home trash is used only when it lies on the item's device, so that the final step can be
    // a plain rename.
    if (MakeFolders(home, 0700) && ::stat(home.constData(), &hs) == 0 && hs.st_dev == st.st_dev) {
        if (UsableTrashRoot(home)) {
            place = {home, {}};
            return true;
        }
        // A home trash on the right device that cannot be used is a failure; no volume trash is
        // tried instead.
        ctx.Fail(path, QStringLiteral("the trash folder %1 cannot be used").arg(QFile::decodeName(home)));
        return false;
    }
    const QByteArray top = TopDirOf(ParentOf(path), st.st_dev);
    const QByteArray uid = QByteArray::number(::getuid());
    // For a volume mounted at "/", base is empty so that the folders become "/.Trash" and not
    // "//.Trash".
    const QByteArray base = top == "/" ? QByteArray() : top;
    // $topdir/.Trash shared by all users: only when it is a real sticky folder, not a link.
    struct stat ts;
    const QByteArray shared = base + "/.Trash";
    // lstat keeps a link named .Trash from being accepted, and the sticky bit is required before
    // the shared folder gets a per-user root.
    if (::lstat(shared.constData(), &ts) == 0 && S_ISDIR(ts.st_mode) && (ts.st_mode & S_ISVTX)) {
        const QByteArray root = shared + '/' + uid;
        if (UsableTrashRoot(root)) {
            place = {root, top};
            return true;
        }
    }
    const QByteArray own = base + "/.Trash-" + uid;
    // Something other than a folder under the per-user name is refused instead of being replaced.
    if (::lstat(own.constData(), &ts) == 0 && !S_ISDIR(ts.st_mode)) {
        ctx.Fail(path, QStringLiteral("%1 is not a folder").arg(QFile::decodeName(own)));
        return false;
    }
    if (UsableTrashRoot(own)) {
        place = {own, top};
        return true;
    }
    ctx.Fail(path, QStringLiteral("the volume %1 has no usable trash folder").arg(QFile::decodeName(top)));
    return false;
}

QByteArray TrashInfoText(const QByteArray& path, const QByteArray& topDir, const QDateTime& when) {
    QByteArray p = path;
    // On a volume trash the path is stored relative to its top: topDir "/mnt/usb" with "/mnt/usb/a
    // b" gives "a%20b"; the home trash keeps the absolute path.
    if (!topDir.isEmpty() && topDir != "/" && p.startsWith(topDir + '/'))
        p = p.mid(topDir.size() + 1);
    // Percent-encoding as in URIs; "/" stays, every byte outside the unreserved set is encoded
    // (so bytes of names that are not UTF-8 survive unchanged).
    const QByteArray encoded = p.toPercentEncoding("/");
    return "[Trash Info]\nPath=" + encoded +
           "\nDeletionDate=" + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

bool TrashItem(OpContext& ctx, const QByteArray& pathIn, QByteArray* trashedName, const QByteArray& homeTrash) {
    QByteArray path = pathIn;
    // Trailing slashes are stripped (a lone "/" is kept), so BaseName and the checks below see the
    // item itself.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (!path.startsWith('/')) {
        ctx.Fail(path, QStringLiteral("not an absolute path"));
        return false;
    }
    TrashPlace place;
    if (!TrashFor(ctx, path, place, homeTrash))
        return false;
    // Refuses the trash root itself and any folder that contains it.
    if (path == place.Root || IsInside(place.Root, path)) {
        ctx.Fail(path, QStringLiteral("the trash cannot be moved to the trash"));
        return false;
    }
    const QByteArray info = TrashInfoText(path, place.TopDir, QDateTime::currentDateTime());
    const QByteArray base = BaseName(path);
    const long maxName = MaxNameLength(place.Root + "/info");
    // Reserve a unique name by creating its .trashinfo exclusively: two programs trashing
    // the same name at once cannot both win.
    for (int n = 1; n < 100000; ++n) {
        if (ctx.Cancelled())
            return false;
        QByteArray name = n == 1 ? base : base + '.' + QByteArray::number(n);
        // Keeps the info file name within the limit: with maxName 255 and a 250-byte base at n =
        // 2, the base is cut to 243 bytes and ".2" appended, and 245 plus ".trashinfo" is 255.
        if (name.size() + 10 > maxName) { // room for ".trashinfo"
            const QByteArray suffix = n == 1 ? QByteArray() : '.' + QByteArray::number(n);
            name = base.left(maxName - 10 - suffix.size()) + suffix;
        }
        const QByteArray infoPath = place.Root + "/info/" + name + ".trashinfo";
        const QByteArray filePath = place.Root + "/files/" + name;
        struct stat st;
        // A name already taken in files/, even without an info record, is skipped.
        if (::lstat(filePath.constData(), &st) == 0)
            continue;
        // O_EXCL makes the reservation atomic; EEXIST only moves on to the next number.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            ctx.Fail(path, errno);
            return false;
        }
        int e = ctx.Fault ? ctx.Fault(FaultPoint::Write, infoPath) : 0;
        if (e == 0 && ::write(fd, info.constData(), size_t(info.size())) != info.size())
            e = errno ? errno : EIO;
        if (::close(fd) != 0 && e == 0)
            e = errno;
        if (e == 0)
            e = ctx.Fault ? ctx.Fault(FaultPoint::Rename, path) : 0;
        if (e == 0 && ::rename(path.constData(), filePath.constData()) != 0)
            e = errno;
        // Any failure after the reservation unlinks the info record, so no record remains without
        // its item.
        if (e) {
            ::unlink(infoPath.constData());
            ctx.Fail(path, e);
            return false;
        }
        if (trashedName)
            *trashedName = name;
        if (ctx.Progress)
            ctx.Progress->Items.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    ctx.Fail(path, QStringLiteral("no free name in the trash"));
    return false;
}

} // namespace zev::fileops
