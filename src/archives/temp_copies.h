#pragma once

// Temporary copies of archive members: inner archives that a path runs through and members
// opened in a program or the viewer. The table is shared by the GUI thread, the loaders and
// the file-operation worker, so every access is locked.

#include "archives/archive_ops.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLockFile;

namespace zev {

struct TempCopy {
    QString VirtualPath; // the member's path through its archive(s): /x/a.zip/in/b.rar
    QString TempName;    // relative to TempFolder: "3b.rar" (inner archive), "ps/2/x.txt" (opened member)
    qint64 WriteTime = 0; // modification time of the copy when it was made, ns since the epoch
    // Size and content hash when it was made (or last written back): a program that saves and
    // exits at once, or keeps the time, is still caught as a change.
    qint64 Size = -1;
    QByteArray Hash;
    // Writing it back failed: it stays (with its entry) until the user's next try or the close.
    bool Failed = false;
    bool IsOpenedMember() const { return TempName.startsWith(QLatin1String("ps/")); }
};

// entry with WriteTime, Size and Hash of its copy (TempFolder + TempName) as it is now.
TempCopy SnapshotOf(const QString& tempFolder, TempCopy entry);
// Whether the copy differs from what entry recorded (size, time, then content); false when
// the copy is gone.
bool CopyChanged(const QString& tempFolder, const TempCopy& entry);
// A copy's record (what was extracted), read at the next start: beside an opened member's
// folder ("ps/<n>.member") or beside an inner archive's copy ("3b.zip.member").
bool WriteCopyRecord(const QString& tempFolder, const TempCopy& entry);
// Removes an opened member's or inner archive's copy (its folder and record too).
void RemoveCopyFiles(const QString& tempFolder, const TempCopy& entry);

class TempCopies {
public:
    // The entry of virtualPath (letter case ignored), if any.
    std::optional<TempCopy> Find(const QString& virtualPath) const;
    void Add(const TempCopy& copy);
    // Replaces the entry of copy.VirtualPath (added when missing).
    void Update(const TempCopy& copy);
    void Remove(const QString& virtualPath);
    std::vector<TempCopy> Entries() const;
    int Count() const;
    // The virtual path whose copy is the file TempFolder + tempName (for the panels, which
    // show a copy under its path through the outer archive); empty when none.
    QString VirtualPathOfCopy(const QString& tempFolder, const QString& copyPath) const;

    // A name "<n><fileName>" for a new inner-archive copy: n starts at the table's size + 1
    // and grows until neither a registered copy nor a file in tempFolder has the name.
    QString NewInnerName(const QString& tempFolder, const QString& fileName) const;
    // A new, empty folder "ps/<n>/" for an opened member, so that members of the same name
    // from different places never share a copy. Relative to tempFolder.
    QString NewOpenedFolder(const QString& tempFolder) const;

    // Held by ResolveNestedArchive for its whole run, so that two threads resolving the same
    // path do not both extract the inner archive.
    QRecursiveMutex& ResolveLock() { return m_resolveLock; }

private:
    mutable QMutex m_lock;
    QRecursiveMutex m_resolveLock;
    std::vector<TempCopy> m_entries;
};

// Modification time of a file in ns since the epoch; 0 when it does not exist.
qint64 FileWriteTime(const QString& path);

// When path runs through an archive stored inside another archive (at any depth): extracts
// each inner archive once into env.TempFolder (registered in copies, reused afterwards), sets
// copyPath to the copy of the innermost one and consumed to the length of that archive's
// virtual path, and returns true; copyPath + path.mid(consumed) then runs through one archive
// only. False (copyPath unchanged) for a path through no archive or one; also when the first
// inner archive cannot be extracted.
bool ResolveNestedArchive(const ArchiveEnvironment& env, TempCopies& copies, const QString& path, int& consumed,
                          QString& copyPath);

// Extracts member (a path inside archive, with or without a leading "/") into folder as
// name + the member's file name; name is extended by that file name on success. With
// previewBytes, a member larger than that is written only that far and *fullSize (when given)
// is set to its full size (0 when it was written whole).
ArchiveResult ExtractMember(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                            const QString& folder, QString& name, qint64 previewBytes = -1,
                            qint64* fullSize = nullptr);

// Makes (or finds) the copy of the member folder + name, folder being a side's Path inside an
// archive; tempName is the copy relative to env.TempFolder ("ps/<n>/name"). With previewBytes,
// a member larger than that is copied only that far, for a view that shows no more: such a
// copy is not registered (it never goes back) and *fullSize tells the member's size.
ArchiveResult ExtractForOpen(const ArchiveEnvironment& env, TempCopies& copies, const QString& name,
                             const QString& folder, QString& tempName, qint64 previewBytes = -1,
                             qint64* fullSize = nullptr);

// Removes the leftovers of earlier runs from tempFolder (and makes "ex/" and "ps/") unless
// another running instance holds the folder. Copies that differ from what was extracted (edits
// of opened members or changes of inner archives that never went back, e.g. after a crash)
// stay and are listed in changed; only unchanged ones go. The returned lock keeps this instance's claim on the folder until
// it is destroyed; null when another instance holds it.
std::unique_ptr<QLockFile> ClaimTempFolder(const QString& tempFolder, std::vector<TempCopy>* changed = nullptr);

} // namespace zev
