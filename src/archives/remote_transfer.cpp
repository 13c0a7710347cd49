// The remote halves of the archive service's commands: copies from a server are written like
// unpacked members (ExtractTarget: temporary names, never outside the target), copies to a
// server go file by file through RemoteFiles::Upload (temporary name, then rename).

#include "archives/archive_ops_internal.h"
#include "archives/archive_path.h"
#include "archives/archive_service.h"
#include "archives/extract_target.h"
#include "platform/native_path.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>

namespace zev {

namespace {

// Strips trailing slashes (keeping a lone "/") and returns the text after the last one:
// "/home/u/pics//" gives "pics", "name" gives "name" because lastIndexOf returns -1, and "/" gives
// an empty string.
QString LastPart(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Maps a remote result to an archive result, keeping the remote error text when it failed; a
// successful result comes back as success.
ArchiveResult Failed(const remote::RemoteResult& r) {
    return r.Ok() ? ArchiveResult::Success() : ArchiveResult::Failure(r.Error);
}

// Percent is done * 100 / total, clamped to 1..100 so that a started transfer never shows 0: 5 of
// 1000 bytes gives 0, which is reported as 1. Nothing is reported without a callback or when total
// is 0 or less.
void Report(const ArchiveEnvironment& env, const QString& name, qint64 done, qint64 total) {
    if (env.Progress && total > 0)
        env.Progress(name, int(std::clamp<qint64>(done * 100 / total, 1, 100)));
}

// Copies the remote file or folder source into target (a plain folder) below parts.
struct Downloader {
    const ArchiveEnvironment& Env;
    remote::RemoteFiles& Remote;
    ExtractTarget& Target;
    QStringList Errors;
    bool Whole = true; // everything below arrived (no link to a folder, special file or failure)

    // A null Cancel means the transfer cannot be cancelled.
    bool Cancelled() const { return Env.Cancel && Env.Cancel->load(); }

    // Streams one remote file into the target: WriteFile hands a sink to the callback, every block
    // that Remote.Read delivers goes into it, and the callback returns the remote error or an
    // empty string. The -1 asks for the whole file, unlike the preview limit in
    // RemoteExtractForOpen. Any error from either side is recorded, and the copy then counts as
    // not whole.
    void File(const QString& source, const QStringList& parts, const remote::RemoteEntry& entry) {
        const QString name = parts.last();
        const QString error = Target.WriteFile(parts, entry.MTime, [&](const ExtractTarget::Sink& sink) {
            const remote::RemoteResult r = Remote.Read(
                source, [&](const char* data, qint64 size) { return sink(data, size); }, Env.Cancel, -1,
                [&](qint64 done, qint64 total) { Report(Env, name, done, total); });
            return r.Ok() ? QString() : r.Error;
        });
        if (!error.isEmpty()) {
            Errors.append(error);
            Whole = false;
        }
    }

    // Depth-first walk in which parts is the path below the target, growing by one name per level.
    // Cancellation adds no error here; RemoteDownload adds "cancelled" when nothing else failed.
    void Tree(const QString& source, const QStringList& parts, const remote::RemoteEntry& entry) {
        if (Cancelled()) {
            Whole = false;
            return;
        }
        if (entry.IsSpecial || (entry.IsLink && entry.IsDirectory)) {
            // Links to folders are not followed (they may lead in a circle); devices are not read.
            Errors.append(source + QStringLiteral(": a link to a folder or a special file; not copied"));
            Whole = false;
            return;
        }
        if (!entry.IsDirectory) {
            File(source, parts, entry);
            return;
        }
        // The folder is made before it is listed, so an empty remote folder arrives as an empty
        // folder.
        if (const QString error = Target.MakeDirectory(parts); !error.isEmpty()) {
            Errors.append(error);
            Whole = false;
            return;
        }
        std::vector<remote::RemoteEntry> entries;
        // A folder that cannot be listed is skipped with its error, and its siblings are still
        // copied.
        if (const remote::RemoteResult r = Remote.List(source, entries, Env.Cancel); !r.Ok()) {
            Errors.append(r.Error);
            Whole = false;
            return;
        }
        for (const remote::RemoteEntry& e : entries)
            Tree(remote::RemoteJoin(source, e.Name), parts + QStringList{e.Name}, e);
    }
};

// Uploads the local file or folder path (text path) into the remote folder.
struct Uploader {
    const ArchiveEnvironment& Env;
    remote::RemoteFiles& Remote;
    QStringList Errors;

    bool Cancelled() const { return Env.Cancel && Env.Cancel->load(); }

    // lstat looks at path itself, and a link is then replaced by what it points to. So a link to a
    // file is uploaded as that file, and a link to a folder given at the top is walked like a
    // folder; only children found inside a folder are refused when they link to folders.
    // Cancellation returns without an error, and RemoteAdd reports it.
    void Tree(const QString& path, const QString& folder) {
        if (Cancelled())
            return;
        const QByteArray native = NativePath(path);
        const QString name = LastPart(path);
        const QString target = remote::RemoteJoin(folder, name);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            Errors.append(path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        if (S_ISLNK(st.st_mode) && ::stat(native.constData(), &st) != 0) {
            Errors.append(path + QStringLiteral(": a dangling link; not copied"));
            return;
        }
        if (S_ISREG(st.st_mode)) {
            const remote::RemoteResult r =
                Remote.Upload(native, target, Env.Cancel,
                              [&](qint64 done, qint64 total) { Report(Env, name, done, total); });
            if (!r.Ok())
                Errors.append(r.Error);
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            Errors.append(path + QStringLiteral(": a special file; not copied"));
            return;
        }
        remote::RemoteEntry existing;
        // A failed Stat counts as "not there". An existing remote folder is reused so that files
        // are added into it; otherwise MakeDirectory is tried, and its error stops this branch.
        if (!Remote.Stat(target, existing, Env.Cancel).Ok() || !existing.IsDirectory) {
            if (const remote::RemoteResult r = Remote.MakeDirectory(target, Env.Cancel); !r.Ok()) {
                Errors.append(r.Error);
                return;
            }
        }
        // Links to folders are not followed here either.
        QDir dir(path);
        for (const QFileInfo& child : dir.entryInfoList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            if (child.isSymLink() && child.isDir()) {
                Errors.append(child.filePath() + QStringLiteral(": a link to a folder; not copied"));
                continue;
            }
            Tree(child.filePath(), target);
        }
    }
};

} // namespace

bool ArchiveService::IsRemote(const QString& path) {
    return remote::IsRemotePath(path);
}

// An empty name, a name with a slash, "." and ".." are refused before any folder is touched, so
// the new folder is always a direct child of folder. Local folders use QDir::mkdir, which also
// fails when the name already exists.
ArchiveResult ArchiveService::MakeFolder(const ArchiveEnvironment& env, const QString& folder,
                                         const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return ArchiveResult::Failure(QStringLiteral("\"%1\" is not a valid folder name").arg(name));
    if (!IsRemote(folder))
        return QDir(folder).mkdir(name)
                   ? ArchiveResult::Success()
                   : ArchiveResult::Failure(WithSlash(folder) + name + QStringLiteral(": cannot be made"));
    return Failed(m_remote->MakeDirectory(remote::RemoteJoin(folder, name), env.Cancel));
}

ArchiveResult ArchiveService::RemoteAdd(const ArchiveEnvironment& env, const QString& folder,
                                        const QStringList& files) {
    // Keeps the archive marked busy for the whole upload; the guard below resets the progress
    // display on every return.
    ArchiveBusyScope busy(env.ArchiveBusy);
    const auto idle = qScopeGuard([&env] { ReportProgress(env, QString(), 0); });
    Uploader up{env, *m_remote, {}};
    for (const QString& f : files) {
        // A remote source is refused with its own error while the other files still go up.
        if (IsRemote(f)) {
            up.Errors.append(f + QStringLiteral(": copied from server to server through a local copy only"));
            continue;
        }
        up.Tree(f, folder);
    }
    // A cancel with no other errors gives the "cancelled" failure; when there are errors, those
    // are reported instead.
    if (up.Cancelled() && up.Errors.isEmpty())
        return ArchiveResult::Failure(QStringLiteral("cancelled"));
    return up.Errors.isEmpty() ? ArchiveResult::Success()
                               : ArchiveResult::Failure(up.Errors.join(QLatin1Char('\n')));
}

// *whole is cleared first so that every early return reports an incomplete copy; it becomes true
// only when the walk and Finish both end without any error.
ArchiveResult ArchiveService::RemoteDownload(const ArchiveEnvironment& env, const QString& source,
                                             const QString& target, bool* whole) {
    *whole = false;
    const auto idle = qScopeGuard([&env] { ReportProgress(env, QString(), 0); });
    remote::RemoteEntry entry;
    if (const remote::RemoteResult r = m_remote->Stat(source, entry, env.Cancel, true); !r.Ok())
        return Failed(r);
    if (entry.IsLink) { // a link to a file is copied as the file; one to a folder is refused below
        remote::RemoteEntry followed;
        // If this second Stat fails, the entry keeps what the first one gave.
        if (m_remote->Stat(source, followed, env.Cancel).Ok()) {
            entry.IsDirectory = followed.IsDirectory;
            entry.Size = followed.Size;
        }
    }
    // The copy goes through ExtractTarget like an unpacked member. Finish must run after the walk,
    // and its error makes the result a failure.
    ExtractTarget out(target);
    if (!out.Ok())
        return ArchiveResult::Failure(out.Error());
    out.SetCancel(env.Cancel);
    Downloader down{env, *m_remote, out, {}, true};
    // parts starts with the source's own name, so the copy lands as target/<name>.
    down.Tree(source, {remote::RemoteName(source)}, entry);
    if (const QString error = out.Finish(); !error.isEmpty()) {
        down.Errors.append(error);
        down.Whole = false;
    }
    if (down.Cancelled()) {
        down.Whole = false;
        if (down.Errors.isEmpty())
            down.Errors.append(QStringLiteral("cancelled"));
    }
    *whole = down.Whole && down.Errors.isEmpty();
    return down.Errors.isEmpty() ? ArchiveResult::Success()
                                 : ArchiveResult::Failure(down.Errors.join(QLatin1Char('\n')));
}

ArchiveResult ArchiveService::RemoteExtractForOpen(const ArchiveEnvironment& env, const QString& folder,
                                                   const QString& name, QString& tempName,
                                                   qint64 previewBytes, qint64* fullSize) {
    const QString virtualPath = WithSlash(folder) + name;
    if (const std::optional<TempCopy> known = m_copies.Find(virtualPath);
        known && QFileInfo::exists(env.TempFolder + known->TempName)) {
        tempName = known->TempName; // opened again: its copy, with the changes made so far
        return ArchiveResult::Success();
    }
    // An entry whose copy file is gone is dropped before a new copy is made.
    m_copies.Remove(virtualPath);
    const auto idle = qScopeGuard([&env] { ReportProgress(env, QString(), 0); });
    remote::RemoteEntry entry;
    if (const remote::RemoteResult r = m_remote->Stat(virtualPath, entry, env.Cancel); !r.Ok())
        return Failed(r);
    if (entry.IsDirectory || entry.IsSpecial)
        return ArchiveResult::Failure(virtualPath + QStringLiteral(": not a regular file"));
    const QString subfolder = m_copies.NewOpenedFolder(env.TempFolder);
    ExtractTarget out(env.TempFolder + subfolder);
    if (!out.Ok())
        return ArchiveResult::Failure(out.Error());
    out.SetCancel(env.Cancel);
    // A view that shows only the start of a file reads only that much of it.
    const bool partial = previewBytes >= 0 && entry.Size > previewBytes;
    const QString error = out.WriteFile({name}, entry.MTime, [&](const ExtractTarget::Sink& sink) {
        const remote::RemoteResult r = m_remote->Read(
            virtualPath, [&](const char* data, qint64 size) { return sink(data, size); }, env.Cancel,
            partial ? previewBytes : -1, [&](qint64 done, qint64 total) { Report(env, name, done, total); });
        return r.Ok() ? QString() : r.Error;
    });
    // Finish runs only after a successful write. On either error the whole ps/<n>/ folder is
    // removed, so no half copy is left behind or reused later.
    const QString finish = error.isEmpty() ? out.Finish() : QString();
    if (!error.isEmpty() || !finish.isEmpty()) {
        QDir(env.TempFolder + subfolder).removeRecursively();
        return ArchiveResult::Failure(error.isEmpty() ? finish : error);
    }
    tempName = subfolder + name;
    if (fullSize)
        *fullSize = partial ? entry.Size : 0;
    if (partial)
        return ArchiveResult::Success(); // never written back
    // A whole copy is registered with its time, size and hash, and its record is written to disk,
    // so that changes can be detected now and after a restart.
    TempCopy copy;
    copy.VirtualPath = virtualPath;
    copy.TempName = tempName;
    const TempCopy snapshot = SnapshotOf(env.TempFolder, copy);
    WriteCopyRecord(env.TempFolder, snapshot);
    m_copies.Add(snapshot);
    return ArchiveResult::Success();
}

} // namespace zev
