/*
 * Keeps the shared table of temporary copies (inner archives that a path runs through, and members
 * opened for viewing or editing) together with their files in the temp folder. A copy is extracted
 * by ResolveNestedArchive or ExtractForOpen. SnapshotOf then fills in its time, size and hash,
 * WriteCopyRecord stores that on disk beside it, and Add registers it; CopyChanged later compares
 * the file with that snapshot. Each table method holds m_lock only for its own call, while
 * ResolveNestedArchive also holds the resolve lock across its whole loop. ClaimTempFolder runs at
 * start, reads the records back and deletes everything except copies that changed.
 */
#include "archives/temp_copies.h"

#include "archives/archive_ops_internal.h"
#include "archives/archive_path.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <sys/stat.h>

namespace zev {

// The first match wins. The entry is returned by value, so it stays valid after the lock is
// released.
std::optional<TempCopy> TempCopies::Find(const QString& virtualPath) const {
    QMutexLocker lock(&m_lock);
    for (const TempCopy& e : m_entries)
        if (e.VirtualPath.compare(virtualPath, Qt::CaseInsensitive) == 0)
            return e;
    return std::nullopt;
}

// There is no check for an existing entry of the same path. The callers in this file Remove it
// first, and Find would otherwise return the older one.
void TempCopies::Add(const TempCopy& copy) {
    QMutexLocker lock(&m_lock);
    m_entries.push_back(copy);
}

// Replaces the first entry of the path (letter case ignored), or appends when there is none.
void TempCopies::Update(const TempCopy& copy) {
    QMutexLocker lock(&m_lock);
    for (TempCopy& e : m_entries) {
        if (e.VirtualPath.compare(copy.VirtualPath, Qt::CaseInsensitive) == 0) {
            e = copy;
            return;
        }
    }
    m_entries.push_back(copy);
}

void TempCopies::Remove(const QString& virtualPath) {
    QMutexLocker lock(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->VirtualPath.compare(virtualPath, Qt::CaseInsensitive) == 0) {
            m_entries.erase(it);
            return;
        }
    }
}

std::vector<TempCopy> TempCopies::Entries() const {
    QMutexLocker lock(&m_lock);
    return m_entries;
}

int TempCopies::Count() const {
    QMutexLocker lock(&m_lock);
    return int(m_entries.size());
}

// Unlike Find, this compares the whole text exactly, so copyPath must be built as tempFolder +
// TempName with the same spelling of the folder.
QString TempCopies::VirtualPathOfCopy(const QString& tempFolder, const QString& copyPath) const {
    QMutexLocker lock(&m_lock);
    for (const TempCopy& e : m_entries)
        if (tempFolder + e.TempName == copyPath)
            return e.VirtualPath;
    return QString();
}

// Nothing is created, so the name is taken only once a file or an entry uses it. With two entries
// and fileName "b.rar" it tries "3b.rar", then "4b.rar" if the first exists on disk or is some
// entry's TempName.
QString TempCopies::NewInnerName(const QString& tempFolder, const QString& fileName) const {
    QMutexLocker lock(&m_lock);
    for (int n = int(m_entries.size()) + 1;; ++n) {
        const QString name = QString::number(n) + fileName;
        bool taken = QFileInfo::exists(tempFolder + name);
        for (const TempCopy& e : m_entries)
            taken = taken || e.TempName == name;
        if (!taken)
            return name;
    }
}

// Unlike NewInnerName, this creates the folder, so the next call sees it on disk. A number is also
// skipped while any entry's TempName lies below it.
QString TempCopies::NewOpenedFolder(const QString& tempFolder) const {
    QMutexLocker lock(&m_lock);
    for (int n = 1;; ++n) {
        const QString folder = QStringLiteral("ps/") + QString::number(n) + QLatin1Char('/');
        bool taken = QFileInfo::exists(tempFolder + folder);
        for (const TempCopy& e : m_entries)
            taken = taken || e.TempName.startsWith(folder);
        if (!taken && QDir().mkpath(tempFolder + folder))
            return folder;
    }
}

// Seconds and nanoseconds are combined: 1000 s and 5 ns give 1000000000005. A failed stat gives 0,
// which CopyChanged checks against whether the file exists.
qint64 FileWriteTime(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

namespace {

// SHA-1 of the whole content. An empty result (open or read failure) turns off the content check
// in CopyChanged.
QByteArray HashOfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&f))
        return {};
    return hash.result();
}

qint64 SizeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

TempCopy EntryOf(const QString& virtualPath, const QString& tempName) {
    TempCopy e;
    e.VirtualPath = virtualPath;
    e.TempName = tempName;
    return e;
}

QString RecordPath(const QString& tempFolder, const TempCopy& entry) {
    if (!entry.IsOpenedMember())
        return tempFolder + entry.TempName + QStringLiteral(".member"); // "3b.zip" -> "3b.zip.member"
    // "ps/<n>/name" -> "ps/<n>.member"
    return tempFolder + entry.TempName.left(entry.TempName.lastIndexOf(QLatin1Char('/'))) + QStringLiteral(".member");
}

} // namespace

TempCopy SnapshotOf(const QString& tempFolder, TempCopy entry) {
    const QString copy = tempFolder + entry.TempName;
    entry.WriteTime = FileWriteTime(copy);
    entry.Size = SizeOf(copy);
    entry.Hash = HashOfFile(copy);
    return entry;
}

// Cheapest checks first. A copy that is gone counts as unchanged. A different time, or a different
// size when one was recorded, is a change. Only after that is the content hashed, and only when a
// hash was recorded.
bool CopyChanged(const QString& tempFolder, const TempCopy& entry) {
    const QString copy = tempFolder + entry.TempName;
    const qint64 time = FileWriteTime(copy);
    if (time == 0 && !QFileInfo::exists(copy))
        return false;
    if (time != entry.WriteTime || (entry.Size >= 0 && SizeOf(copy) != entry.Size))
        return true;
    return !entry.Hash.isEmpty() && HashOfFile(copy) != entry.Hash;
}

// The fields are written in the order ClaimTempFolder reads them back; Truncate replaces an
// earlier record of the same copy.
bool WriteCopyRecord(const QString& tempFolder, const TempCopy& entry) {
    QFile f(RecordPath(tempFolder, entry));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&f);
    out << entry.VirtualPath << entry.TempName << entry.WriteTime << entry.Size << entry.Hash;
    return out.status() == QDataStream::Ok && f.flush();
}

// rmdir removes ps/<n> only when it is empty, so any other file left in it keeps the folder.
void RemoveCopyFiles(const QString& tempFolder, const TempCopy& entry) {
    QFile::remove(tempFolder + entry.TempName);
    QFile::remove(RecordPath(tempFolder, entry));
    if (entry.IsOpenedMember()) // its own folder ps/<n>/
        QDir(tempFolder).rmdir(entry.TempName.left(entry.TempName.lastIndexOf(QLatin1Char('/'))));
}

namespace {

// The end of the first component after from whose name is an archive's and that is followed by
// "/" (so the text names something inside it), or -1.
qsizetype NextArchiveComponent(const QString& path, qsizetype from) {
    // In "/x/a.zip/in/b.rar/c.txt" starting from 9, "in" is passed over; if ArchiveModeOfName
    // takes "b.rar" for an archive, 17 (the index of its "/") is returned. The last component,
    // with no "/" after it, is never returned, and empty components between two slashes are
    // skipped.
    qsizetype start = from;
    while (start < path.size()) {
        const qsizetype end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            return -1;
        if (end > start && ArchiveModeOfName(path.mid(start, end - start)) != ArchiveModeNone)
            return end;
        start = end + 1;
    }
    return -1;
}

} // namespace

bool ResolveNestedArchive(const ArchiveEnvironment& env, TempCopies& copies, const QString& path, int& consumed,
                          QString& copyPath) {
    const ArchivePath outer = SplitArchivePath(path);
    if (outer.Mode == ArchiveModeNone)
        return false;
    // The outer archive must be followed by "/": a path that ends at the archive itself has
    // nothing inside to resolve.
    qsizetype position = outer.ArchiveFile.size(); // index of the "/" after the current archive
    if (position >= path.size() || path[position] != QLatin1Char('/'))
        return false;
    // Held across all levels, so that another thread resolving the same path waits and then finds
    // the copies registered here.
    QMutexLocker resolving(&copies.ResolveLock());
    QString archive = outer.ArchiveFile;
    bool resolved = false;
    for (;;) {
        const qsizetype end = NextArchiveComponent(path, position + 1);
        if (end < 0)
            break;
        const QString virtualPath = path.left(end);
        QString copy;
        const std::optional<TempCopy> known = copies.Find(virtualPath);
        if (known && QFileInfo::exists(env.TempFolder + known->TempName)) {
            copy = env.TempFolder + known->TempName;
        } else {
            if (known)
                copies.Remove(virtualPath); // its copy was removed behind our back: make it anew
            // The member is the text between the current archive and the next one: for
            // "/x/a.zip/in/b.rar/c.txt" with position 8 and end 17 it is "in/b.rar".
            const QString member = path.mid(position + 1, end - position - 1);
            // "<n>" + the member's file name; ExtractMember adds the file name.
            const QString fileName = LastComponent(member);
            QString name = copies.NewInnerName(env.TempFolder, fileName);
            // NewInnerName gives for example "3b.rar"; chopping leaves "3", and ExtractMember
            // appends "b.rar" again, so name is "3b.rar" by the time the entry is made.
            name.chop(fileName.size());
            // A failed extraction stops the walk. The levels already resolved stay in consumed and
            // copyPath, and the result is true if any level succeeded.
            if (!ExtractMember(env, archive, member, env.TempFolder, name).Ok)
                break;
            const TempCopy entry = SnapshotOf(env.TempFolder, EntryOf(virtualPath, name));
            WriteCopyRecord(env.TempFolder, entry);
            copies.Add(entry);
            copy = env.TempFolder + name;
        }
        consumed = int(end);
        copyPath = copy;
        archive = copy;
        position = end;
        resolved = true;
    }
    return resolved;
}

ArchiveResult ExtractForOpen(const ArchiveEnvironment& env, TempCopies& copies, const QString& name,
                             const QString& folder, QString& tempName, qint64 previewBytes, qint64* fullSize) {
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString virtualPath = dir + name;
    if (const std::optional<TempCopy> known = copies.Find(virtualPath);
        known && QFileInfo::exists(env.TempFolder + known->TempName)) {
        tempName = known->TempName; // opened again: its copy, with the changes made so far
        return ArchiveResult::Success();
    }
    copies.Remove(virtualPath);
    QString source = dir;
    int consumed = 0;
    QString copy;
    if (ResolveNestedArchive(env, copies, dir, consumed, copy))
        source = copy + dir.mid(consumed);
    const ArchivePath split = SplitArchivePath(source);
    if (split.Mode == ArchiveModeNone)
        return ArchiveResult::Failure(virtualPath + QStringLiteral(": not inside an archive"));
    const QString member = split.Inner.isEmpty() ? name : split.Inner + QLatin1Char('/') + name;
    const QString subfolder = copies.NewOpenedFolder(env.TempFolder);
    QString fileName;
    qint64 cutFrom = 0;
    const ArchiveResult r =
        ExtractMember(env, split.ArchiveFile, member, env.TempFolder + subfolder, fileName, previewBytes, &cutFrom);
    if (!r.Ok) {
        QDir(env.TempFolder + subfolder).removeRecursively();
        return r;
    }
    tempName = subfolder + fileName;
    if (fullSize)
        *fullSize = cutFrom;
    if (cutFrom > 0)
        return ArchiveResult::Success(); // a partial copy: never written back
    const TempCopy entry = SnapshotOf(env.TempFolder, EntryOf(virtualPath, tempName));
    WriteCopyRecord(env.TempFolder, entry);
    copies.Add(entry);
    return ArchiveResult::Success();
}

std::unique_ptr<QLockFile> ClaimTempFolder(const QString& tempFolder, std::vector<TempCopy>* changed) {
    QDir().mkpath(tempFolder);
    // The lock lives beside the folder, so that cleaning the folder leaves it alone.
    QString base = tempFolder;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    auto lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // a lock of a process that is gone is stale at once
    // tryLock(0) does not wait. The result is null when another running instance holds the folder,
    // and nothing is deleted then.
    if (!lock->tryLock(0))
        return nullptr;
    QDir dir(tempFolder);
    // Copies that differ from what was extracted (an edit or a change of an inner archive that
    // never went back) are kept: they may be the only place the change exists. Names kept are
    // relative to tempFolder.
    QSet<QString> keep;
    const auto readRecords = [&](const QString& folder, const QString& prefix) {
        for (const QFileInfo& record :
             QDir(tempFolder + folder).entryInfoList({QStringLiteral("*.member")}, QDir::Files | QDir::Hidden)) {
            QFile f(record.filePath());
            TempCopy entry;
            if (f.open(QIODevice::ReadOnly)) {
                QDataStream in(&f);
                in >> entry.VirtualPath >> entry.TempName >> entry.WriteTime >> entry.Size >> entry.Hash;
                // A record names its own copy only: nothing outside the folder, nothing else.
                if (in.status() != QDataStream::Ok || entry.TempName.contains(QLatin1String("..")) ||
                    entry.IsOpenedMember() != !prefix.isEmpty() || RecordPath(tempFolder, entry) != record.filePath())
                    entry = TempCopy();
            }
            // A record that could not be read or was rejected leaves an empty entry and is not
            // kept. The same goes for a copy that is missing, is not a regular file or is
            // unchanged; all of these are deleted below.
            if (entry.VirtualPath.isEmpty() || !QFileInfo(tempFolder + entry.TempName).isFile() ||
                !CopyChanged(tempFolder, entry))
                continue;
            // Names are kept relative to tempFolder. For an opened member they are
            // "ps/<n>.member", "ps" and "ps/<n>"; for an inner archive they are the record and the
            // copy's file name.
            keep.insert(prefix + record.fileName());
            if (entry.IsOpenedMember()) {
                keep.insert(QStringLiteral("ps"));
                keep.insert(entry.TempName.section(QLatin1Char('/'), 0, 1)); // "ps/<n>"
            } else {
                keep.insert(entry.TempName);
            }
            if (changed)
                changed->push_back(entry);
        }
    };
    readRecords(QStringLiteral("ps"), QStringLiteral("ps/"));
    readRecords(QString(), QString());
    const auto clear = [&](const QString& folder, const QString& prefix) {
        for (const QFileInfo& info : QDir(tempFolder + folder)
                                         .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (keep.contains(prefix + info.fileName()))
                continue;
            // A link is deleted as a file and never followed, so nothing outside tempFolder is
            // removed through it.
            if (info.isDir() && !info.isSymLink())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    };
    // ps is cleared entry by entry only when something in it is kept. Otherwise the top-level pass
    // removes all of ps, and it is made again below.
    if (keep.contains(QStringLiteral("ps")))
        clear(QStringLiteral("ps"), QStringLiteral("ps/"));
    clear(QString(), QString());
    dir.mkpath(QStringLiteral("ex"));
    dir.mkpath(QStringLiteral("ps"));
    return lock;
}

} // namespace zev
