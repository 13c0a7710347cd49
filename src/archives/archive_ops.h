#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace zev {

class TempCopies;

// What the archive routines need from the program around them. Workers fill one and pass it
// by reference; nothing here touches widgets or GL.
struct ArchiveEnvironment {
    QString TempFolder;      // ends in "/"; holds "ex/" and "ps/"
    QString WinRAR;          // path of the external rar packer; empty: not configured
    bool use_WinRAR = false; // RAR packing is available when WinRAR is set and this is on
    QString OemCodepage;     // "rus", "EE" or "WE": decodes RAR 4 names not flagged as Unicode
    // Progress of the member being processed (percent 1..100; 0 = idle). May be called on any
    // thread; the receiver hands it to the status bar.
    std::function<void(const QString& name, int percent)> Progress;
    // Set by the user's Cancel; routines stop at the next member and report it.
    const std::atomic<bool>* Cancel = nullptr;
    // Held for the whole routine so that the change check leaves archive sides alone.
    std::atomic<bool>* ArchiveBusy = nullptr;
    // The table of temporary copies: paths through archives inside archives are resolved
    // through it (null: such paths are not resolved).
    TempCopies* Copies = nullptr;
    // Asked before an unpacked file replaces a file of its name in the target (path relative to
    // the target); false leaves the member out. Unset: existing files are replaced.
    std::function<bool(const QString& relativePath)> AskOverwrite;
    // The text put before the exit code when the rar packer fails (language entry 64).
    QString PackerFailedText = QStringLiteral("The rar packer failed with exit code ");
    bool RarPackingAvailable() const { return use_WinRAR && !WinRAR.isEmpty(); }
};

// Outcome of an archive routine: Ok, or the reason for people (member and cause).
struct ArchiveResult {
    bool Ok = false;
    QString Error;
    static ArchiveResult Success() { return {true, {}}; }
    static ArchiveResult Failure(const QString& why) { return {false, why}; }
};

// Unpacks whole archives into target; with ownFolders each into target + its base name + "/".
ArchiveResult ExtractArchives(const ArchiveEnvironment& env, const QStringList& archives,
                              const QString& target, bool ownFolders);
// What an unpacking run did, member by member (names inside the archive).
struct ExtractReport {
    QStringList Files;   // written whole
    QStringList Folders; // made
    QStringList Skipped; // left out: links, unsafe names, answered No, failed
};
// Unpacks members (paths inside the archive, files or folders) of one archive so that each
// lands directly in target; baseFolder is the folder inside the archive they are taken from.
ArchiveResult ExtractMembers(const ArchiveEnvironment& env, const QString& archive,
                             const QStringList& members, const QString& baseFolder,
                             const QString& target, ExtractReport* report = nullptr);
// The Decompression worker: members grouped by archive, whole archives as they are.
ArchiveResult ExtractSelection(const ArchiveEnvironment& env, const QStringList& paths,
                               const QString& target, bool ownFolders);
// For copy and move: unpacks the archive members among sources (pseudo-paths through an
// archive) into target and returns the other sources in plain; when target is
// TempFolder + "ex/" the copies made are listed in extracted and added to plain.
ArchiveResult ExtractForCopy(const ArchiveEnvironment& env, const QStringList& sources,
                             QStringList& extracted, const QString& target, QStringList& plain);
// Adds files and folders (full paths) under innerFolder ("" = root, else "a/b").
ArchiveResult AddToArchive(const ArchiveEnvironment& env, const QString& archive,
                           const QStringList& files, const QString& innerFolder);
// Removes members (paths inside the archive, files or folders).
ArchiveResult DeleteMembers(const ArchiveEnvironment& env, const QString& archive,
                            const QStringList& members);
// Replaces the member named by its pseudo-path (through the archive file) by file.
ArchiveResult UpdateMember(const ArchiveEnvironment& env, const QString& memberPath,
                           const QString& file);
// Renames a member (file or folder with everything below it) inside a ZIP archive; newName is
// the full new path inside the archive.
ArchiveResult RenameMember(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                           const QString& newName);
// Deletes temporary copies.
void DeleteTempFiles(const QStringList& files);
// Appends every file and folder below folder (full paths, depth first) to list.
void ListFolderTree(const QString& folder, QStringList& list);

} // namespace zev
