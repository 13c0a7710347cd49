/*
 * Carries out archive changes and reads for paths that may run through archives nested inside
 * archives. ChainOf lists the archives a path passes through, and Locate turns that chain into the
 * real file to work on, which is a temporary copy from m_copies for an inner archive. A change
 * runs in this order: CanChange, LockWriter on the outermost file, ArchiveBusyScope, Locate, then
 * the routine on the innermost real file with Copies cleared, and finally WriteOutward, which puts
 * each changed copy back into its parent. Settings are guarded by m_settingsLock and copied into a
 * fresh ArchiveEnvironment for each call, while m_copies and the writer locks are shared by all
 * calls. Remote paths go to RemoteFiles or the Remote* helpers.
 */
#include "archives/archive_service.h"

#include "archives/archive_ops_internal.h"
#include "archives/archive_path.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace zev {

namespace {

// A lone "/" is kept so the root is not emptied; "a/b//" becomes "a/b".
QString WithoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// True when name is member or lies below it.
bool AtOrBelow(const QString& name, const QString& member) {
    // The check for "/" at the boundary keeps "a/bc" from counting as below "a/b".
    return name == member || (name.startsWith(member) && name.size() > member.size() &&
                              name[member.size()] == QLatin1Char('/'));
}

} // namespace

ArchiveService::ArchiveService(ArchiveServiceSettings settings)
    : m_remote(std::make_unique<remote::RemoteFiles>(settings.Remote)), m_settings(std::move(settings)) {}

// The remote side is reconfigured outside the lock; the settings are swapped under m_settingsLock
// so that Environment and TempFolder see either the old set or the new set whole.
void ArchiveService::Configure(ArchiveServiceSettings settings) {
    m_remote->Configure(settings.Remote);
    QMutexLocker lock(&m_settingsLock);
    m_settings = std::move(settings);
}

QString ArchiveService::TempFolder() const {
    QMutexLocker lock(&m_settingsLock);
    return m_settings.TempFolder;
}

// The cancel flag belongs to the caller's call, whereas Copies always points at this service's own
// table.
ArchiveEnvironment ArchiveService::Environment(const std::atomic<bool>* cancel) const {
    QMutexLocker lock(&m_settingsLock);
    ArchiveEnvironment env;
    env.TempFolder = m_settings.TempFolder;
    env.WinRAR = m_settings.WinRAR;
    env.use_WinRAR = m_settings.use_WinRAR;
    env.OemCodepage = m_settings.OemCodepage;
    env.PackerFailedText = m_settings.PackerFailedText;
    env.Progress = m_settings.Progress;
    env.ArchiveBusy = m_settings.ArchiveBusy;
    env.Cancel = cancel;
    env.Copies = &m_copies;
    return env;
}

// Trace of "/h/a.zip/in/b.rar/x.txt": the chain is "/h/a.zip" and then "/h/a.zip/in/b.rar",
// because "x.txt" has no "/" after it and the loop stops there. For the same reason,
// "/h/a.zip/b.rar" yields only the outer archive.
QStringList ArchiveService::ChainOf(const QString& path) {
    if (IsRemote(path)) {
        const std::optional<remote::RemoteUrl> url = remote::ParseRemoteUrl(path);
        // A remote path has a chain of one entry, its server root, or no entry when the URL does
        // not parse.
        return url ? QStringList{url->Root()} : QStringList{};
    }
    const ArchivePath outer = SplitArchivePath(path);
    if (outer.Mode == ArchiveModeNone)
        return {};
    QStringList chain{outer.ArchiveFile};
    // Inner archives: components with an archive's name followed by "/" (the same rule the
    // resolution of nested paths follows).
    qsizetype start = outer.ArchiveFile.size() + 1;
    while (start < path.size()) {
        const qsizetype end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            break;
        if (end > start && ArchiveModeOfName(path.mid(start, end - start)) != ArchiveModeNone)
            chain.append(path.left(end));
        start = end + 1;
    }
    return chain;
}

// Every archive on the chain must be changeable; the first one that is not supplies the reason.
// ZIP always passes, RAR passes only when the rar packer is set up, and any other format is
// refused as read-only.
bool ArchiveService::CanChange(const QString& path, QString* why) const {
    const ArchiveEnvironment env = Environment();
    if (IsRemote(path))
        return true; // the server says no per file, with its reason
    for (const QString& archive : ChainOf(path)) {
        QString reason;
        switch (ArchiveModeOfName(archive)) {
        case ArchiveModeZip:
            continue;
        case ArchiveModeRar:
            if (env.RarPackingAvailable())
                continue;
            reason = LastComponent(archive) +
                     QStringLiteral(": RAR archives are changed by the rar packer, which is not set up "
                                    "(see the configuration)");
            break;
        default:
            reason = ReadOnlyRefusal(archive);
            break;
        }
        if (why)
            *why = reason;
        return false;
    }
    return true;
}

bool ArchiveService::Locate(const ArchiveEnvironment& env, const QString& path, ArchiveLocation& location,
                            QString* error) const {
    // A plain path comes back with an empty chain and the whole path as Member.
    location = ArchiveLocation();
    const QStringList chain = ChainOf(path);
    if (chain.isEmpty()) {
        location.Member = path;
        return true;
    }
    location.Chain = chain;
    location.Outermost = chain.first();
    location.Archive = chain.first();
    if (IsRemote(path)) {
        // The chain of a remote path is non-empty only when its URL parsed, so the optional holds
        // a value here.
        location.Member = NormalisedMember(remote::ParseRemoteUrl(path)->Path);
        return true;
    }
    if (chain.size() > 1) {
        // The caller's env may carry no copy table; nested resolution always goes through
        // m_copies.
        ArchiveEnvironment withCopies = env;
        withCopies.Copies = &m_copies;
        int consumed = 0;
        QString copy;
        if (!ResolveNestedArchive(withCopies, *withCopies.Copies, path, consumed, copy) ||
            consumed != chain.last().size()) {
            if (error)
                *error = path + QStringLiteral(": an archive on the way cannot be opened");
            return false;
        }
        location.Archive = copy;
    }
    // For "/h/a.zip/in/b.rar/x.txt", Member is "x.txt", the part after the innermost chain entry,
    // with its slashes trimmed.
    location.Member = NormalisedMember(path.mid(chain.last().size()));
    return true;
}

// The key is the canonical path of the outermost file, so every spelling of one archive shares a
// single mutex. A file that does not exist yet is keyed by its canonical folder plus its name, or
// by its absolute path if that also fails. The mutex is recursive, so a thread that already holds
// it can take it again.
ArchiveService::WriterLock ArchiveService::LockWriter(const QString& path) {
    const QStringList chain = ChainOf(path);
    const QString file = chain.isEmpty() ? path : chain.first();
    // One lock per file, however it is reached (links, "..", another spelling).
    QString key = QFileInfo(file).canonicalFilePath();
    if (key.isEmpty()) {
        const QFileInfo info(file);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        key = (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    }
    std::shared_ptr<QRecursiveMutex> mutex;
    {
        QMutexLocker lock(&m_locksLock);
        // operator[] creates an empty slot for a new key, which is filled on first use.
        std::shared_ptr<QRecursiveMutex>& slot = m_writerLocks[key];
        if (!slot)
            slot = std::make_shared<QRecursiveMutex>();
        mutex = slot;
    }
    return WriterLock(std::move(mutex));
}

// archive is already a real file, so the pseudo-path archive + "/" + member is not resolved again
// by UpdateMember.
ArchiveResult ArchiveService::ReplaceMember(const ArchiveEnvironment& env, const QString& archive,
                                            const QString& member, const QString& file) {
    ArchiveEnvironment flat = env;
    flat.Copies = nullptr; // archive is a real file: nothing to resolve
    return UpdateMember(flat, archive + QLatin1Char('/') + member, file);
}

// Walks the chain from the innermost archive outward. Example chain: A.zip, A.zip/in/b.rar,
// A.zip/in/b.rar/c.zip. First c.zip's copy replaces member "c.zip" in b.rar's copy, then b.rar's
// copy replaces member "in/b.rar" in A.zip itself. The parent is the real outermost file only at
// the last step, and a temporary copy at every step before it.
ArchiveResult ArchiveService::WriteOutward(const ArchiveEnvironment& env, const ArchiveLocation& location) {
    for (qsizetype i = location.Chain.size() - 1; i >= 1; --i) {
        const QString& child = location.Chain[i];
        const QString& parent = location.Chain[i - 1];
        const std::optional<TempCopy> entry = m_copies.Find(child);
        if (!entry)
            return ArchiveResult::Failure(child + QStringLiteral(": its temporary copy is gone; ") +
                                          LastComponent(location.Outermost) + QStringLiteral(" was left as it was."));
        QString parentFile = location.Outermost;
        if (i - 1 > 0) {
            const std::optional<TempCopy> parentEntry = m_copies.Find(parent);
            if (!parentEntry)
                return ArchiveResult::Failure(parent + QStringLiteral(": its temporary copy is gone"));
            parentFile = env.TempFolder + parentEntry->TempName;
        }
        const QString copy = env.TempFolder + entry->TempName;
        // The member name is the child's path after its parent's path and the separating "/".
        const ArchiveResult r = ReplaceMember(env, parentFile, child.mid(parent.size() + 1), copy);
        if (!r.Ok)
            return ArchiveResult::Failure(r.Error + QStringLiteral("\nThe change is kept in ") + copy +
                                          QStringLiteral("; ") + LastComponent(location.Outermost) +
                                          QStringLiteral(" was left as it was."));
        // The copy and its parent agree again: nothing for a later write-back to ask about.
        const TempCopy agreed = SnapshotOf(env.TempFolder, *entry);
        m_copies.Update(agreed);
        WriteCopyRecord(env.TempFolder, agreed);
    }
    return ArchiveResult::Success();
}

ArchiveResult ArchiveService::Add(const ArchiveEnvironment& env, const QString& folder, const QStringList& files) {
    if (IsRemote(folder))
        return RemoteAdd(env, folder, files);
    QString why;
    if (!CanChange(folder, &why))
        return ArchiveResult::Failure(why);
    // The lock is taken before Locate, so temporary copies are resolved and written back by one
    // writer at a time.
    const WriterLock lock = LockWriter(folder);
    ArchiveBusyScope busy(env.ArchiveBusy);
    ArchiveLocation location;
    if (!Locate(env, folder, location, &why))
        return ArchiveResult::Failure(why);
    if (location.IsPlain())
        return ArchiveResult::Failure(folder + QStringLiteral(": not inside an archive"));
    ArchiveEnvironment flat = env;
    flat.Copies = nullptr;
    // location.Member is the folder inside the innermost archive that receives the files; an empty
    // Member means its root.
    const ArchiveResult r = AddToArchive(flat, location.Archive, files, location.Member);
    if (!r.Ok)
        return r;
    return WriteOutward(env, location);
}

ArchiveResult ArchiveService::Delete(const ArchiveEnvironment& env, const QStringList& members, QStringList* deleted) {
    // Grouped by the outermost archive (one lock each), then by the archive that holds them.
    std::map<QString, QStringList> byOutermost;
    QStringList errors;
    for (const QString& m : members) {
        if (IsRemote(m)) {
            // No trash on a server: gone for good (the question said so).
            const remote::RemoteResult r = m_remote->Remove(WithoutSlash(m), env.Cancel);
            if (!r.Ok())
                errors.append(r.Error);
            else if (deleted)
                deleted->append(WithoutSlash(m));
            continue;
        }
        const QStringList chain = ChainOf(WithoutSlash(m));
        if (chain.isEmpty()) {
            errors.append(m + QStringLiteral(": not a member of an archive"));
            continue;
        }
        // Members are grouped by outermost archive so that each group takes one writer lock.
        byOutermost[chain.first()].append(WithoutSlash(m));
    }
    for (auto& [outermost, paths] : byOutermost) {
        QString why;
        if (!CanChange(paths.first(), &why)) {
            errors.append(why);
            continue;
        }
        const WriterLock lock = LockWriter(outermost);
        ArchiveBusyScope busy(env.ArchiveBusy);
        struct Group {
            ArchiveLocation Location;
            QStringList Names;
            QStringList Paths;
        };
        std::map<QString, Group> groups;
        for (const QString& path : paths) {
            ArchiveLocation location;
            if (!Locate(env, path, location, &why)) {
                errors.append(why);
                continue;
            }
            if (location.Member.isEmpty()) {
                errors.append(path + QStringLiteral(": not a member of an archive"));
                continue;
            }
            // Inside one outermost archive, members are grouped again by the real file that holds
            // them, so each inner archive is rewritten once.
            Group& g = groups[location.Archive];
            g.Location = location;
            g.Names.append(location.Member);
            g.Paths.append(path);
        }
        for (auto& [archive, g] : groups) {
            ArchiveEnvironment flat = env;
            flat.Copies = nullptr;
            g.Names.sort();
            // WriteOutward runs only if the delete succeeded; a failed group is logged and the
            // remaining groups still run.
            ArchiveResult r = DeleteMembers(flat, archive, g.Names);
            if (r.Ok)
                r = WriteOutward(env, g.Location);
            if (!r.Ok) {
                errors.append(r.Error);
                continue;
            }
            if (deleted)
                deleted->append(g.Paths);
            // Copies of inner archives that were deleted are of no use any more.
            for (const TempCopy& e : m_copies.Entries()) {
                if (e.IsOpenedMember())
                    continue;
                for (const QString& p : g.Paths) {
                    if (AtOrBelow(e.VirtualPath, p)) {
                        m_copies.Remove(e.VirtualPath);
                        RemoveCopyFiles(env.TempFolder, e);
                        break;
                    }
                }
            }
        }
    }
    // A single failure anywhere makes the whole call a Failure, with one line per error, even
    // though the other members are gone.
    return errors.isEmpty() ? ArchiveResult::Success() : ArchiveResult::Failure(errors.join(QLatin1Char('\n')));
}

ArchiveResult ArchiveService::Update(const ArchiveEnvironment& env, const QString& memberPath, const QString& file) {
    if (IsRemote(memberPath)) {
        // The local file name goes to the uploader in the file system's 8-bit encoding.
        const remote::RemoteResult r = m_remote->Upload(QFile::encodeName(file), memberPath, env.Cancel);
        return r.Ok() ? ArchiveResult::Success() : ArchiveResult::Failure(r.Error);
    }
    QString why;
    if (!CanChange(memberPath, &why))
        return ArchiveResult::Failure(why);
    const WriterLock lock = LockWriter(memberPath);
    ArchiveBusyScope busy(env.ArchiveBusy);
    ArchiveLocation location;
    if (!Locate(env, memberPath, location, &why))
        return ArchiveResult::Failure(why);
    // An empty Member means the path names an archive itself, and a whole archive is not replaced
    // this way.
    if (location.IsPlain() || location.Member.isEmpty())
        return ArchiveResult::Failure(memberPath + QStringLiteral(": not a member of an archive"));
    const ArchiveResult r = ReplaceMember(env, location.Archive, location.Member, file);
    if (!r.Ok)
        return r;
    return WriteOutward(env, location);
}

ArchiveResult ArchiveService::Pack(const ArchiveEnvironment& env, const QString& archive, const QStringList& sources) {
    // Only an archive in a plain folder can be packed: "/h/a.zip/new.zip" has a chain of one entry
    // but an Inner of "new.zip", so it is refused.
    if (ChainOf(archive).size() != 1 || !SplitArchivePath(archive).Inner.isEmpty())
        return ArchiveResult::Failure(archive + QStringLiteral(": archives are made in plain folders only"));
    QString why;
    if (!CanChange(archive, &why))
        return ArchiveResult::Failure(why);
    QStringList plain, left;
    for (const QString& s : sources)
        (ChainOf(s).isEmpty() ? plain : left).append(s);
    ArchiveResult r = ArchiveResult::Success();
    if (!plain.isEmpty()) {
        const WriterLock lock = LockWriter(archive);
        ArchiveEnvironment flat = env;
        flat.Copies = nullptr;
        r = AddToArchive(flat, archive, plain, QString());
    }
    if (!left.isEmpty()) {
        QStringList names;
        for (const QString& s : left)
            names << LastComponent(s);
        const QString note = QStringLiteral("Left out (files inside archives are not packed again): ") +
                             names.join(QStringLiteral(", "));
        // Leaving any source out turns the result into a Failure, even when packing the plain
        // sources succeeded.
        return ArchiveResult::Failure(r.Ok ? note : r.Error + QLatin1Char('\n') + note);
    }
    return r;
}

ArchiveResult ArchiveService::ExtractForCopy(const ArchiveEnvironment& env, const QStringList& sources,
                                             const QString& target, QStringList& extracted, QStringList& plain,
                                             MoveOutOutcome* move) {
    ArchiveBusyScope busy(env.ArchiveBusy);
    struct Group {
        QString Base; // virtual path of the archive that holds the members
        QStringList Members;
    };
    std::map<QString, Group> groups; // by the real file of that archive
    QStringList errors;
    QStringList sorted = sources;
    // Sorting puts the members of one archive together and puts a folder ahead of the paths below
    // it.
    sorted.sort();
    for (const QString& source : sorted) {
        const QString path = WithoutSlash(source);
        ArchiveLocation location;
        QString why;
        if (IsRemote(path)) {
            bool whole = false;
            const ArchiveResult r = RemoteDownload(env, path, target, &whole);
            if (!r.Ok)
                errors.append(r.Error);
            const QString copy = WithSlash(target) + remote::RemoteName(path);
            // cleanPath lets "tmp/ex/" and "tmp/ex" compare equal; a downloaded copy is listed
            // only when it exists.
            if (QDir::cleanPath(target) == QDir::cleanPath(env.TempFolder + QStringLiteral("ex")) &&
                QFileInfo::exists(copy)) {
                extracted.append(copy);
                plain.append(copy);
            }
            // A remote source counts as moved out only when it was downloaded whole.
            if (move)
                (r.Ok && whole ? move->Arrived : move->Stayed).append(path);
            continue;
        }
        if (ChainOf(path).isEmpty()) {
            plain.append(path);
            continue;
        }
        if (!Locate(env, path, location, &why)) {
            errors.append(why);
            if (move)
                move->Stayed.append(path);
            continue;
        }
        // A path that ends at an archive file has an empty Member and is copied as an ordinary
        // file.
        if (location.Member.isEmpty()) { // an archive file itself, taken as a file
            plain.append(path);
            continue;
        }
        Group& g = groups[location.Archive];
        g.Base = location.Chain.last();
        g.Members.append(location.Member);
    }
    const bool intoScratch = QDir::cleanPath(target) == QDir::cleanPath(env.TempFolder + QStringLiteral("ex"));
    ArchiveEnvironment flat = env;
    flat.Copies = nullptr;
    for (const auto& [archive, g] : groups) {
        ExtractReport report;
        // The base folder is empty, so each member lands in target under its last name component.
        const ArchiveResult r = ExtractMembers(flat, archive, g.Members, QString(), target, &report);
        if (!r.Ok)
            errors.append(r.Error);
        if (intoScratch) {
            for (const QString& member : g.Members) {
                // Lists each copy by its member's last name, and only when that file exists.
                const QString copy = WithSlash(target) + LastComponent(member);
                if (QFileInfo(copy).exists()) {
                    extracted.append(copy);
                    plain.append(copy);
                }
            }
        }
        if (!move)
            continue;
        // A member goes from the archive only when it arrived: a chosen member whose every
        // member below arrived goes whole; otherwise its files that arrived go one by one (and
        // its folders below that nothing stays in), and what stays is reported.
        for (const QString& m : g.Members) {
            QStringList stayed;
            for (const QString& s : report.Skipped)
                if (AtOrBelow(s, m))
                    stayed.append(s);
            QStringList files, folders;
            for (const QString& f : report.Files)
                if (AtOrBelow(f, m))
                    files.append(f);
            for (const QString& f : report.Folders)
                if (AtOrBelow(f, m))
                    folders.append(f);
            for (const QString& s : stayed)
                move->Stayed.append(g.Base + QLatin1Char('/') + s);
            // A member leaves whole only when the run succeeded, nothing below it was skipped, and
            // at least one file or folder below it arrived.
            if (r.Ok && stayed.isEmpty() && (!files.isEmpty() || !folders.isEmpty())) {
                move->Arrived.append(g.Base + QLatin1Char('/') + m);
                continue;
            }
            for (const QString& f : files)
                move->Arrived.append(g.Base + QLatin1Char('/') + f);
            if (!r.Ok)
                continue; // members after the failure were never reached: their folders stay
            for (const QString& folder : folders) {
                bool empty = true;
                // A folder may leave only when no skipped path lies at or below it.
                for (const QString& s : stayed)
                    empty = empty && !AtOrBelow(s, folder);
                if (empty && folder != m)
                    move->Arrived.append(g.Base + QLatin1Char('/') + folder);
            }
        }
    }
    return errors.isEmpty() ? ArchiveResult::Success() : ArchiveResult::Failure(errors.join(QLatin1Char('\n')));
}

ArchiveResult ArchiveService::ReadMembers(const ArchiveEnvironment& env, const QString& archive,
                                          const MemberVisit& visit) const {
    ArchiveLocation location;
    QString why;
    if (IsRemote(archive))
        return ArchiveResult::Failure(archive + QStringLiteral(": not an archive"));
    if (!Locate(env, WithoutSlash(archive), location, &why))
        return ArchiveResult::Failure(why);
    // Only an archive itself can be read: the path must go through an archive and leave no member.
    if (!location.Member.isEmpty() || location.IsPlain())
        return ArchiveResult::Failure(archive + QStringLiteral(": not an archive"));
    // The innermost archive's real file has the name of its format (the temporary copies keep
    // the member's name), so the reader is chosen the way a listing chooses it.
    std::unique_ptr<MemberSource> source = OpenMemberSource(location.Archive, &why);
    if (!source)
        return ArchiveResult::Failure(archive + QStringLiteral(": ") + why);
    MemberHeader header;
    // The visitor fills the sink to ask for a member's data, and returning false stops the walk.
    // Directories, links and special members are never read, and a cancel stops the walk between
    // members. Stopping early still counts as Success.
    while (source->Next(header)) {
        if (env.Cancel && env.Cancel->load())
            break;
        MemberSource::DataSink sink;
        const bool more = visit(header, sink);
        if (sink && !header.IsDirectory && !header.IsLink && !header.IsSpecial)
            source->Read(sink); // a member that fails to read holds nothing to find
        if (!more)
            break;
    }
    return ArchiveResult::Success();
}

ArchiveResult ArchiveService::ExtractSelection(const ArchiveEnvironment& env, const QStringList& paths,
                                               const QString& target, bool ownFolders) {
    // A single remote path refuses the whole selection before anything is unpacked.
    for (const QString& p : paths)
        if (IsRemote(p))
            return ArchiveResult::Failure(
                p + QStringLiteral(": archives on a server are unpacked after copying them here"));
    ArchiveEnvironment withCopies = env;
    withCopies.Copies = &m_copies;
    return zev::ExtractSelection(withCopies, paths, target, ownFolders);
}

ArchiveResult ArchiveService::ExtractForOpen(const ArchiveEnvironment& env, const QString& folder, const QString& name,
                                             QString& tempName, qint64 previewBytes, qint64* fullSize) {
    // Remote files are handled by the remote helper; everything else is resolved through this
    // service's copy table.
    if (IsRemote(folder))
        return RemoteExtractForOpen(env, folder, name, tempName, previewBytes, fullSize);
    ArchiveEnvironment withCopies = env;
    withCopies.Copies = &m_copies;
    return zev::ExtractForOpen(withCopies, m_copies, name, folder, tempName, previewBytes, fullSize);
}

} // namespace zev
