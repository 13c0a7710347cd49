/*
 * Builds argument vectors for the rar packer and runs it so that an archive changes only through a
 * copy. Each builder puts "--" right before the archive, and RunRarPacker takes the element after
 * the first "--" as the archive. It copies the archive into a journaled temporary file in the same
 * folder, runs RunPackerProcess on that copy, then gives the copy the original's mode, syncs it,
 * renames it over the original and syncs the folder. A failed step returns before the rename, so
 * the original keeps its bytes.
 */
#include "archives/rar_packer.h"

#include "archives/archive_ops_internal.h"
#include "platform/fault_seam.h"
#include "platform/native_path.h"
#include "platform/temp_journal.h"

#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

// An innerFolder that normalises to empty means the root and adds no switch; one that normalises
// to "docs" gives "-apdocs/".
QStringList FolderSwitch(const QString& innerFolder) {
    const QString folder = NormalisedMember(innerFolder);
    if (folder.isEmpty())
        return {};
    return {QStringLiteral("-ap") + folder + QLatin1Char('/')};
}

} // namespace

QStringList RarAddArguments(const QString& archive, const QStringList& files, const QString& innerFolder) {
    QStringList args{QStringLiteral("a"), QStringLiteral("-ep1")};
    args += FolderSwitch(innerFolder);
    args << QStringLiteral("-m4") << QStringLiteral("--") << archive;
    args += files;
    return args;
}

QStringList RarUpdateArguments(const QString& archive, const QString& file, const QString& innerFolder) {
    QStringList args{QStringLiteral("u"), QStringLiteral("-ep1")};
    args += FolderSwitch(innerFolder);
    args << QStringLiteral("-m4") << QStringLiteral("--") << archive << file;
    return args;
}

// Each member name goes through NormalisedMember; delete takes no folder switch.
QStringList RarDeleteArguments(const QString& archive, const QStringList& members) {
    QStringList args{QStringLiteral("d"), QStringLiteral("--"), archive};
    for (const QString& m : members)
        args.append(NormalisedMember(m));
    return args;
}

namespace {

// A negative descriptor is kept and left alone, so a failed open can be wrapped before it is
// checked.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Copies the archive's bytes into the new file out (created by the caller).
int CopyBytes(int in, int out) {
    // 64 KiB on the stack per call.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A read cut short by a signal is retried instead of failing.
        if (n < 0 && errno == EINTR)
            continue;
        // Returns the errno value itself, so 0 means the whole file was copied and callers test
        // for nonzero.
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        // write may take part of the block, so it loops until all n bytes are out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += w;
        }
    }
}

// The message is what, then path, then the system's text for error: "Cannot copy /x/a.rar: No
// space left on device".
ArchiveResult Failure(const QString& what, const QString& path, int error) {
    return ArchiveResult::Failure(what + path + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

// Runs the packer as it is and waits for it.
ArchiveResult RunPackerProcess(const ArchiveEnvironment& env, const QStringList& arguments,
                               const QString& shownName) {
    QProcess packer;
    packer.setProgram(env.WinRAR);
    packer.setArguments(arguments);
    // All three streams go to the null device, so the packer cannot wait for input or block on a
    // full pipe.
    packer.setStandardInputFile(QProcess::nullDevice());
    packer.setStandardOutputFile(QProcess::nullDevice());
    packer.setStandardErrorFile(QProcess::nullDevice());
    packer.start();
    // Waits without a time limit; a program that cannot start is reported as code -1 with Qt's
    // reason.
    if (!packer.waitForStarted(-1))
        return ArchiveResult::Failure(env.PackerFailedText + QStringLiteral("-1 (") + packer.errorString() +
                                      QLatin1Char(')'));
    // The packer gives no progress, so a fixed 50 is shown while it runs.
    ReportProgress(env, shownName, 50);
    // Waking every 200 ms lets a cancel be noticed while the packer runs.
    while (!packer.waitForFinished(200)) {
        if (packer.state() == QProcess::NotRunning)
            break;
        if (Cancelled(env)) {
            packer.kill();
            // Waiting after kill reaps the process before the failure is returned.
            packer.waitForFinished(-1);
            ReportProgress(env, QString(), 0);
            return ArchiveResult::Failure(QStringLiteral("Cancelled"));
        }
    }
    ReportProgress(env, QString(), 0);
    // A crash has no usable exit code, so it is reported as -1.
    if (packer.exitStatus() != QProcess::NormalExit)
        return ArchiveResult::Failure(env.PackerFailedText + QStringLiteral("-1 (") + packer.errorString() +
                                      QLatin1Char(')'));
    if (packer.exitCode() != 0)
        return ArchiveResult::Failure(env.PackerFailedText + QString::number(packer.exitCode()));
    return ArchiveResult::Success();
}

ArchiveResult RunRarPacker(const ArchiveEnvironment& env, const QStringList& arguments) {
    if (env.WinRAR.isEmpty())
        return ArchiveResult::Failure(env.PackerFailedText + QStringLiteral("-1"));
    // indexOf gives -1 when there is no "--", making at 0; at equal to the size means nothing
    // follows it. In ["d", "--", "x.rar"] at is 2.
    const qsizetype at = arguments.indexOf(QStringLiteral("--")) + 1;
    if (at <= 0 || at >= arguments.size())
        return ArchiveResult::Failure(env.PackerFailedText + QStringLiteral("-1"));
    // The packer rewrites an archive in place and leaves its own scratch files beside it: a
    // packer killed (or the program killed) on the way would leave a damaged archive under its
    // name. It works on a copy under a journaled temporary name in the same folder instead;
    // the copy takes the archive's name, synced, only when the packer succeeded. A failure or
    // kill leaves the archive as it was, and the next start sweeps the copy. An archive reached
    // through a link is changed where the link leads.
    QString archive = arguments.at(at);
    // A dangling link keeps its own path, so the packer makes a new archive beside it.
    if (const QFileInfo info(archive); info.isSymLink() && info.exists())
        archive = info.canonicalFilePath();
    const QByteArray native = NativePath(archive);
    const qsizetype slash = native.lastIndexOf('/');
    // A name directly under the root (slash at 0) has "/" as its folder.
    const QByteArray folder = slash <= 0 ? QByteArray("/") : native.left(slash);
    const QByteArray name = native.mid(slash + 1);
    // Every later step goes through this descriptor, so the copy, the reopen and the rename all
    // act in the same folder.
    const FdCloser dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return Failure(QStringLiteral("Cannot open the folder "), PathFromNative(folder), errno);

    // The temporary file lives in the archive's folder, so the rename that replaces the archive
    // stays within one file system.
    JournaledTemp temp(dir.get(), folder);
    struct stat st {};
    // When no archive exists yet nothing is copied, and the packer creates a new archive at the
    // temporary path.
    const bool exists = ::fstatat(dir.get(), name.constData(), &st, 0) == 0;
    if (exists) {
        // O_NONBLOCK keeps the open from hanging on a FIFO, which the fstat check then rejects as
        // not a regular file.
        const FdCloser in(::openat(dir.get(), name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (in.get() < 0)
            return Failure(QStringLiteral("Cannot read "), archive, errno);
        if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return ArchiveResult::Failure(archive + QStringLiteral(": not a regular file"));
        // O_EXCL and O_NOFOLLOW make the open fail if the temporary name already exists or is a
        // link; 0600 keeps the copy private until the mode is restored.
        const FdCloser out(::openat(dir.get(), temp.Name().constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (out.get() < 0)
            return Failure(QStringLiteral("Cannot write into "), PathFromNative(folder), errno);
        if (const int e = CopyBytes(in.get(), out.get()))
            return Failure(QStringLiteral("Cannot copy "), archive, e);
    }

    QStringList args = arguments;
    // Only the archive argument changes; the files and switches reach the packer as given.
    args[at] = PathFromNative(temp.Path());
    const ArchiveResult run = RunPackerProcess(env, args, LastComponent(archive));
    if (!run.Ok)
        return run; // the copy goes with temp

    // Reopened by name, since the packer may have replaced the copy's file.
    const FdCloser done(::openat(dir.get(), temp.Name().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    int e = done.get() < 0 ? errno : 0;
    // Only an archive that existed passes on its mode; a new archive keeps the mode the packer
    // gave it.
    if (e == 0 && exists)
        ::fchmod(done.get(), st.st_mode & 07777); // the packer makes new files with its own mode
    // A nonzero FaultAt result is treated as that step's error number, so each later step runs
    // only while e stays 0.
    if (e == 0)
        e = FaultAt("rar.fsync", native);
    if (e == 0 && ::fsync(done.get()) != 0)
        e = errno;
    if (e == 0)
        e = FaultAt("rar.rename", native);
    // The rename within the folder is the one step that makes the new content appear under the
    // archive's name.
    if (e == 0)
        e = temp.RenameTo(name);
    if (e != 0)
        return Failure(QStringLiteral("Cannot replace "), archive, e);
    ::fsync(dir.get());
    return ArchiveResult::Success();
}

} // namespace zev
