#include "fileops/file_engine.h"

#include "platform/fault_seam.h"
#include "platform/temp_journal.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev::fileops {

QString OpError::Text() const {
    return QStringLiteral("%1: %2").arg(QFile::decodeName(File), Reason);
}

void OpProgress::SetName(const QByteArray& name) {
    QMutexLocker l(&lock_);
    name_ = name;
}

QString OpProgress::Name() const {
    QMutexLocker l(&lock_);
    return QFile::decodeName(name_);
}

void OpContext::Fail(const QByteArray& file, int err) {
    Errors.push_back({file, QString::fromLocal8Bit(std::strerror(err))});
}

void OpContext::Fail(const QByteArray& file, const QString& reason) {
    Errors.push_back({file, reason});
}

QByteArray BaseName(const QByteArray& path) {
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype k = p.lastIndexOf('/');
    return k < 0 ? p : p.mid(k + 1);
}

QByteArray ParentOf(const QByteArray& path) {
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype k = p.lastIndexOf('/');
    if (k < 0)
        return QByteArrayLiteral(".");
    return k == 0 ? QByteArrayLiteral("/") : p.left(k);
}

static QByteArray Join(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

static QByteArray Resolved(const QByteArray& path) {
    char buf[PATH_MAX];
    if (::realpath(path.constData(), buf) != nullptr)
        return QByteArray(buf);
    return path;
}

bool IsInside(const QByteArray& path, const QByteArray& folder) {
    QByteArray p = Resolved(path), f = Resolved(folder);
    if (!f.endsWith('/'))
        f += '/';
    if (!p.endsWith('/'))
        p += '/';
    return p.startsWith(f);
}

namespace {

// A file descriptor that closes itself.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes now and reports the close's own error (NFS and full disks report late).
    int Close() {
        const int f = fd;
        fd = -1;
        return f >= 0 && ::close(f) != 0 ? errno : 0;
    }
    bool ok() const { return fd >= 0; }
};

class Copier {
public:
    Copier(OpContext& ctx, bool durable)
        : ctx_(ctx), durable_(durable), euid0_(::geteuid() == 0),
          batch_([this](bool sync, const QByteArray& path) {
              return Fault(sync ? FaultPoint::Fsync : FaultPoint::Rename, path);
          }) {}

    // Gives the files written so far their final names (after one sync). False when any failed.
    bool Flush() {
        bool ok = true;
        for (const RenameBatch::Failure& f : batch_.Flush()) {
            ctx_.Fail(f.FinalPath, f.Errno);
            ok = false;
        }
        return ok;
    }

    // Copies srcDir/name (whose lstat is st) to dstDir/dstName.
    bool Entry(int srcDir, const QByteArray& name, const QByteArray& srcPath, int dstDir,
               const QByteArray& dstPath, const struct stat& st) {
        if (ctx_.Cancelled())
            return false;
        if (ctx_.Progress) {
            ctx_.Progress->SetName(srcPath);
            ctx_.Progress->Items.fetch_add(1, std::memory_order_relaxed);
        }
        if (S_ISDIR(st.st_mode))
            return Folder(srcDir, name, srcPath, dstDir, dstPath, st);
        if (S_ISREG(st.st_mode))
            return File(srcDir, name, srcPath, dstDir, dstPath, st);
        if (S_ISLNK(st.st_mode))
            return Link(srcDir, name, srcPath, dstDir, dstPath, st);
        return Special(srcPath, dstDir, dstPath, st);
    }

private:
    // The test seam: the caller's fault function, then the process-wide named points.
    int Fault(FaultPoint point, const QByteArray& path) const {
        if (const int e = ctx_.Fault ? ctx_.Fault(point, path) : 0)
            return e;
        switch (point) {
        case FaultPoint::Write:
            return FaultAt("copy.write", path);
        case FaultPoint::Fsync:
            return FaultAt("copy.fsync", path);
        case FaultPoint::Rename:
            return FaultAt("copy.rename", path);
        default:
            return 0;
        }
    }

    // How an existing target is met: 0 none, 1 replace through a temporary name, -1 refuse.
    int Existing(int dstDir, const QByteArray& dstPath, bool sourceIsDir, struct stat& tst) {
        const QByteArray name = BaseName(dstPath);
        if (::fstatat(dstDir, name.constData(), &tst, AT_SYMLINK_NOFOLLOW) != 0)
            return 0;
        if (S_ISDIR(tst.st_mode) != sourceIsDir) {
            ctx_.Fail(dstPath, sourceIsDir ? QStringLiteral("a file of this name is in the way")
                                           : QStringLiteral("a folder of this name is in the way"));
            return -1;
        }
        return 1;
    }

    void Times(int fd, const struct stat& st) {
        const struct timespec t[2] = {st.st_atim, st.st_mtim};
        ::futimens(fd, t);
        if (euid0_)
            (void)!::fchown(fd, st.st_uid, st.st_gid);
    }

    bool CopyData(int in, int out, const QByteArray& srcPath, const QByteArray& dstPath, qint64 size) {
        // A reflink clone makes the copy instant where the file system shares extents.
        if (size > 0 && cloneWorks_ && !Fault(FaultPoint::Write, dstPath)) {
            if (::ioctl(out, FICLONE, in) == 0) {
                if (ctx_.Progress)
                    ctx_.Progress->Bytes.fetch_add(size, std::memory_order_relaxed);
                return true;
            }
            cloneWorks_ = false;
        }
        // Large steps keep the kernel's copy going (cp asks for everything at once); 64 MB still
        // lets Cancel and the progress figure move several times a second.
        static constexpr size_t kChunk = 64u << 20;
        if (size > qint64(kChunk))
            ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
        bool kernelCopy = true;
        std::vector<char> buffer;
        // Write-back of a large file starts chunk by chunk while the copy goes on, and each
        // chunk waits for the one before it to reach the disk: the sync before the rename then
        // finds little left to write, and the copy never holds more than two chunks of dirty
        // pages (a gigabyte copy would otherwise fill the page cache and stall everything else
        // that writes).
        const bool paceWriteBack = size > qint64(kChunk);
        qint64 written = 0;
        for (;;) {
            if (ctx_.Cancelled())
                return false;
            ssize_t n;
            if (kernelCopy) {
                n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                              errno == EPERM)) {
                    kernelCopy = false;
                    continue;
                }
                if (n < 0) {
                    ctx_.Fail(dstPath, errno);
                    return false;
                }
            } else {
                if (buffer.empty())
                    buffer.resize(1u << 20);
                n = ::read(in, buffer.data(), buffer.size());
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    ctx_.Fail(srcPath, errno);
                    return false;
                }
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        ctx_.Fail(dstPath, errno);
                        return false;
                    }
                    done += w;
                }
            }
            if (n == 0)
                return true;
            if (ctx_.Progress)
                ctx_.Progress->Bytes.fetch_add(n, std::memory_order_relaxed);
            if (paceWriteBack) {
                // Only hints: a file system without them still gets its full sync before the rename.
                (void)::sync_file_range(out, written, n, SYNC_FILE_RANGE_WRITE);
                if (written > 0)
                    (void)::sync_file_range(out, std::max<qint64>(0, written - qint64(kChunk)), qint64(kChunk),
                                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                SYNC_FILE_RANGE_WAIT_AFTER);
            }
            written += n;
            // The seam fires after data went out, so that a failing write leaves a partial file
            // for the cleanup to remove, as a full disk would.
            if (const int e = Fault(FaultPoint::Write, dstPath)) {
                ctx_.Fail(dstPath, e);
                return false;
            }
        }
    }

    bool File(int srcDir, const QByteArray& name, const QByteArray& srcPath, int dstDir,
              const QByteArray& dstPath, const struct stat& st) {
        // O_NONBLOCK: a FIFO swapped in since the lstat must not stop the worker in open().
        Fd in(::openat(srcDir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in.ok()) {
            ctx_.Fail(srcPath, errno);
            return false;
        }
        struct stat ist;
        if (::fstat(in.fd, &ist) != 0 || !S_ISREG(ist.st_mode)) {
            ctx_.Fail(srcPath, QStringLiteral("changed into a special file while being copied"));
            return false;
        }
        ::fcntl(in.fd, F_SETFL, O_RDONLY);
        struct stat tst;
        const int existing = Existing(dstDir, dstPath, false, tst);
        if (existing < 0)
            return false;
        if (const int e = Fault(FaultPoint::Open, dstPath)) {
            ctx_.Fail(dstPath, e);
            return false;
        }
        // Written under a temporary name (recorded in the journal, so that a crash leaves
        // nothing at the next start) and named only once complete and synced: a killed copy
        // never leaves a short file under the real name.
        JournaledTemp temp(dstDir, ParentOf(dstPath));
        Fd out(::openat(dstDir, temp.Name().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0600));
        if (!out.ok()) {
            ctx_.Fail(dstPath, errno);
            temp.Done();
            return false;
        }
        if (!CopyData(in.fd, out.fd, srcPath, dstPath, st.st_size))
            return false; // temp's destructor removes the partial file
        ::fchmod(out.fd, st.st_mode & 07777);
        Times(out.fd, st);
        if (const int e = out.Close()) {
            ctx_.Fail(dstPath, e);
            return false;
        }
        batch_.Add(std::move(temp), dstDir, BaseName(dstPath), dstPath, st.st_size);
        return !batch_.Full() || Flush();
    }

    bool Link(int srcDir, const QByteArray& name, const QByteArray& srcPath, int dstDir,
              const QByteArray& dstPath, const struct stat& st) {
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(srcDir, name.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            ctx_.Fail(srcPath, errno);
            return false;
        }
        target.truncate(n);
        struct stat tst;
        const int existing = Existing(dstDir, dstPath, false, tst);
        if (existing < 0)
            return false;
        const QByteArray finalName = BaseName(dstPath);
        // A new link is whole the moment it exists; one that replaces a file is made beside it.
        JournaledTemp temp;
        if (existing)
            temp = JournaledTemp(dstDir, ParentOf(dstPath));
        const QByteArray writeName = existing ? temp.Name() : finalName;
        int e = Fault(FaultPoint::Open, dstPath);
        if (e == 0 && ::symlinkat(target.constData(), dstDir, writeName.constData()) != 0)
            e = errno;
        if (e) {
            ctx_.Fail(dstPath, e);
            temp.Done();
            return false;
        }
        const struct timespec t[2] = {st.st_atim, st.st_mtim};
        ::utimensat(dstDir, writeName.constData(), t, AT_SYMLINK_NOFOLLOW);
        if (euid0_)
            (void)!::fchownat(dstDir, writeName.constData(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
        if (existing) {
            e = Fault(FaultPoint::Rename, dstPath);
            if (e == 0)
                e = temp.RenameTo(finalName);
            if (e) {
                ctx_.Fail(dstPath, e);
                return false;
            }
        }
        return true;
    }

    // FIFOs, sockets and devices are never opened: they are made anew with the same type, mode
    // and device number (under a temporary name, so that the mode is right before the name
    // shows). Devices need the administrator's rights; without them the failure says so.
    bool Special(const QByteArray& srcPath, int dstDir, const QByteArray& dstPath, const struct stat& st) {
        struct stat tst;
        if (Existing(dstDir, dstPath, false, tst) < 0)
            return false;
        JournaledTemp temp(dstDir, ParentOf(dstPath));
        int e = Fault(FaultPoint::Open, dstPath);
        if (e == 0 &&
            ::mknodat(dstDir, temp.Name().constData(), (st.st_mode & S_IFMT) | 0600, st.st_rdev) != 0)
            e = errno;
        if (e) {
            temp.Done();
            if (e == EPERM && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
                ctx_.Fail(srcPath,
                          QStringLiteral("a device file can be made only with administrator rights"));
            else
                ctx_.Fail(dstPath, e);
            return false;
        }
        // The mode after creation: mknod's mode passes through the umask.
        if (::fchmodat(dstDir, temp.Name().constData(), st.st_mode & 07777, 0) != 0) {
            ctx_.Fail(dstPath, errno);
            return false;
        }
        const struct timespec t[2] = {st.st_atim, st.st_mtim};
        ::utimensat(dstDir, temp.Name().constData(), t, AT_SYMLINK_NOFOLLOW);
        if (euid0_)
            (void)!::fchownat(dstDir, temp.Name().constData(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
        e = Fault(FaultPoint::Rename, dstPath);
        if (e == 0)
            e = temp.RenameTo(BaseName(dstPath));
        if (e) {
            ctx_.Fail(dstPath, e);
            return false;
        }
        return true;
    }

    bool Folder(int srcDir, const QByteArray& name, const QByteArray& srcPath, int dstDir,
                const QByteArray& dstPath, const struct stat& st) {
        struct stat tst;
        const int existing = Existing(dstDir, dstPath, true, tst);
        if (existing < 0)
            return false;
        const QByteArray dstName = BaseName(dstPath);
        if (!existing) {
            int e = Fault(FaultPoint::Mkdir, dstPath);
            if (e == 0 && ::mkdirat(dstDir, dstName.constData(), 0700) != 0)
                e = errno;
            if (e) {
                ctx_.Fail(dstPath, e);
                return false;
            }
        }
        Fd src(::openat(srcDir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!src.ok()) {
            ctx_.Fail(srcPath, errno);
            return false;
        }
        Fd dst(::openat(dstDir, dstName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dst.ok()) {
            ctx_.Fail(dstPath, errno);
            return false;
        }
        DIR* d = ::fdopendir(::dup(src.fd));
        if (d == nullptr) {
            ctx_.Fail(srcPath, errno);
            return false;
        }
        bool ok = true;
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            if (ctx_.Cancelled()) {
                ok = false;
                break;
            }
            const QByteArray child(n);
            const QByteArray childSrc = srcPath + '/' + child;
            struct stat cst;
            if (::fstatat(src.fd, n, &cst, AT_SYMLINK_NOFOLLOW) != 0) {
                ctx_.Fail(childSrc, errno);
                ok = false;
                continue;
            }
            ok = Entry(src.fd, child, childSrc, dst.fd, dstPath + '/' + child, cst) && ok;
        }
        ::closedir(d);
        // Permissions and times come once every file is in (a rename moves a folder's times; a
        // read-only folder takes no new names): see Finish. Deferring them lets one sync cover
        // the files of many folders.
        folders_.push_back({dstPath, st, !existing});
        return ok;
    }

public:
    // Gives the files their names, then the new folders their permissions and times (and,
    // when durable, puts the folders on the disk too). False when anything failed.
    bool Finish() {
        bool ok = Flush();
        bool synced = false;
        for (const NewFolder& f : folders_) {
            Fd fd(::open(f.Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.ok()) {
                ctx_.Fail(f.Path, errno);
                ok = false;
                continue;
            }
            if (f.SetAttributes) {
                ::fchmod(fd.fd, f.Source.st_mode & 07777);
                Times(fd.fd, f.Source);
            }
            if (durable_) {
                int e = Fault(FaultPoint::Fsync, f.Path);
                if (e == 0 && !synced && ::syncfs(fd.fd) != 0)
                    e = errno;
                synced = synced || e == 0;
                if (e) {
                    ctx_.Fail(f.Path, e);
                    ok = false;
                }
            }
        }
        folders_.clear();
        return ok;
    }

private:
    struct NewFolder {
        QByteArray Path;
        struct stat Source;
        bool SetAttributes; // false for a folder that was there (merged into)
    };
    std::vector<NewFolder> folders_;

    OpContext& ctx_;
    bool durable_;
    bool euid0_;
    bool cloneWorks_ = true;
    RenameBatch batch_;
};

bool OpenParent(OpContext& ctx, const QByteArray& path, Fd& fd) {
    fd.fd = ::open(ParentOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd.ok())
        ctx.Fail(path, errno);
    return fd.ok();
}

// Removes dirFd/name (lstat mode known or 0) and everything below it.
bool Remove(OpContext& ctx, int dirFd, const char* name, const QByteArray& path, unsigned char type) {
    if (ctx.Cancelled())
        return false;
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ctx.Fail(path, errno);
            return false;
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (ctx.Progress)
        ctx.Progress->Items.fetch_add(1, std::memory_order_relaxed);
    if (type != DT_DIR) {
        int e = ctx.Fault ? ctx.Fault(FaultPoint::Unlink, path) : 0;
        if (e == 0 && ::unlinkat(dirFd, name, 0) != 0)
            e = errno;
        if (e == EISDIR) // d_type was stale: a folder now stands there
            return Remove(ctx, dirFd, name, path, DT_DIR);
        if (e) {
            ctx.Fail(path, e);
            return false;
        }
        return true;
    }
    if (ctx.Progress)
        ctx.Progress->SetName(path);
    // O_NOFOLLOW: a folder swapped for a link meanwhile is removed as the link, not entered.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return Remove(ctx, dirFd, name, path, DT_REG);
        ctx.Fail(path, errno);
        return false;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ctx.Fail(path, errno);
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        ok = Remove(ctx, fd, n, path + '/' + n, e->d_type) && ok;
        if (ctx.Cancelled())
            break;
    }
    ::closedir(d);
    if (!ok || ctx.Cancelled())
        return false;
    int e = ctx.Fault ? ctx.Fault(FaultPoint::Unlink, path) : 0;
    if (e == 0 && ::unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
        e = errno;
    if (e) {
        ctx.Fail(path, e);
        return false;
    }
    return true;
}

} // namespace

bool CopyItem(OpContext& ctx, const QByteArray& source, const QByteArray& targetFolder, bool durable) {
    const size_t errorsBefore = ctx.Errors.size();
    struct stat st;
    if (::lstat(source.constData(), &st) != 0) {
        ctx.Fail(source, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode) && IsInside(targetFolder, source)) {
        ctx.Fail(source, QStringLiteral("a folder cannot be copied into itself"));
        return false;
    }
    struct stat tst;
    const QByteArray targetPath = Join(targetFolder, BaseName(source));
    if (::lstat(targetPath.constData(), &tst) == 0 && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) {
        ctx.Fail(source, QStringLiteral("source and target are the same file"));
        return false;
    }
    Fd srcDir, dstDir;
    if (!OpenParent(ctx, source, srcDir))
        return false;
    dstDir.fd = ::open(targetFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!dstDir.ok()) {
        ctx.Fail(targetFolder, errno);
        return false;
    }
    const QByteArray name = BaseName(source);
    Copier copier(ctx, durable);
    QByteArray src = source;
    while (src.size() > 1 && src.endsWith('/'))
        src.chop(1);
    // Files complete before a failure or Cancel keep their copies, as they would one by one.
    bool ok = copier.Entry(srcDir.fd, name, src, dstDir.fd, Join(targetFolder, name), st);
    ok = copier.Finish() && ok;
    return ok && ctx.Errors.size() == errorsBefore && !ctx.Cancelled();
}

bool DeleteItem(OpContext& ctx, const QByteArray& path) {
    Fd dir;
    if (!OpenParent(ctx, path, dir))
        return false;
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return Remove(ctx, dir.fd, BaseName(path).constData(), p, DT_UNKNOWN);
}

bool MoveItem(OpContext& ctx, const QByteArray& source, const QByteArray& targetFolder, bool forceCopy) {
    struct stat st;
    if (::lstat(source.constData(), &st) != 0) {
        ctx.Fail(source, errno);
        return false;
    }
    const QByteArray name = BaseName(source);
    const QByteArray target = Join(targetFolder, name);
    if (S_ISDIR(st.st_mode) && IsInside(targetFolder, source)) {
        ctx.Fail(source, QStringLiteral("a folder cannot be moved into itself"));
        return false;
    }
    if (!forceCopy) {
        struct stat tst;
        const bool exists = ::lstat(target.constData(), &tst) == 0;
        if (exists && st.st_dev == tst.st_dev && st.st_ino == tst.st_ino)
            return true; // already there
        if (exists && S_ISDIR(tst.st_mode) && S_ISDIR(st.st_mode) && st.st_dev == tst.st_dev) {
            // Merge into the folder that is there, item by item, then drop the emptied source.
            Fd dir(::open(source.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!dir.ok()) {
                ctx.Fail(source, errno);
                return false;
            }
            std::vector<QByteArray> names;
            if (DIR* d = ::fdopendir(::dup(dir.fd))) {
                while (dirent* e = ::readdir(d))
                    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                        names.emplace_back(e->d_name);
                ::closedir(d);
            }
            bool ok = true;
            for (const QByteArray& n : names)
                ok = MoveItem(ctx, Join(source, n), target, false) && ok;
            if (ok && ::rmdir(source.constData()) != 0) {
                ctx.Fail(source, errno);
                ok = false;
            }
            return ok;
        }
        if (!exists || S_ISDIR(tst.st_mode) == S_ISDIR(st.st_mode)) {
            int e = ctx.Fault ? ctx.Fault(FaultPoint::Rename, target) : 0;
            if (e == 0 && ::rename(source.constData(), target.constData()) == 0)
                return true;
            if (e == 0)
                e = errno;
            if (e != EXDEV) {
                ctx.Fail(source, e);
                return false;
            }
        }
    }
    // Another file system: the source goes only after its copy is complete, closed and flushed.
    if (!CopyItem(ctx, source, targetFolder, true))
        return false;
    return DeleteItem(ctx, source);
}

bool MakeDirectory(OpContext& ctx, const QByteArray& folder, const QByteArray& name) {
    const QByteArray path = Join(folder, name);
    struct stat st;
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    int e = ctx.Fault ? ctx.Fault(FaultPoint::Mkdir, path) : 0;
    if (e == 0 && ::mkdir(path.constData(), 0777) != 0)
        e = errno;
    if (e) {
        ctx.Fail(path, e);
        return false;
    }
    return true;
}

long MaxNameLength(const QByteArray& folder) {
    const long n = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return n > 0 ? n : NAME_MAX;
}

} // namespace zev::fileops
