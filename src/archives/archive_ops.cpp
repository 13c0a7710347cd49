// The routines that change archives: which back end does what (libzip for ZIP, the rar packer
// for RAR, nothing for the read-only formats), and the small helpers around them.

#include "archives/archive_ops.h"

#include "archives/archive_ops_internal.h"
#include "archives/archive_path.h"
#include "archives/rar_packer.h"
#include "archives/temp_copies.h"
#include "archives/zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace zev {

// Only the last component of the archive path appears in the message.
QString ReadOnlyRefusal(const QString& archive) {
    return LastComponent(archive) +
           QStringLiteral(": archives of this kind can be browsed and unpacked, but not changed");
}

namespace {

ArchiveResult RarUnavailable(const QString& archive) {
    return ArchiveResult::Failure(LastComponent(archive) +
                                  QStringLiteral(": RAR archives are changed by the rar packer, which is not set up "
                                                 "(see the configuration)"));
}

// Which back end changes archive; a failure result when none does.
std::optional<ArchiveResult> RefuseChange(const ArchiveEnvironment& env, const QString& archive) {
    // The mode comes from the name alone. nullopt means a back end exists and the change may go
    // ahead.
    switch (ArchiveModeOfName(archive)) {
    case ArchiveModeZip:
        return std::nullopt;
    case ArchiveModeRar:
        if (env.RarPackingAvailable())
            return std::nullopt;
        return RarUnavailable(archive);
    case ArchiveModeReadOnly:
        return ArchiveResult::Failure(ReadOnlyRefusal(archive));
    default:
        return ArchiveResult::Failure(archive + QStringLiteral(": not an archive"));
    }
}

} // namespace

ArchiveResult AddToArchive(const ArchiveEnvironment& env, const QString& archive, const QStringList& files,
                           const QString& innerFolder) {
    if (auto refused = RefuseChange(env, archive))
        return *refused;
    // The busy scope is taken only after the refusal check, so a refused change returns before it
    // exists.
    ArchiveBusyScope busy(env.ArchiveBusy);
    if (ArchiveModeOfName(archive) == ArchiveModeZip)
        return ZipAdd(env, archive, files, innerFolder);
    return RunRarPacker(env, RarAddArguments(archive, files, innerFolder));
}

ArchiveResult DeleteMembers(const ArchiveEnvironment& env, const QString& archive, const QStringList& members) {
    if (auto refused = RefuseChange(env, archive))
        return *refused;
    ArchiveBusyScope busy(env.ArchiveBusy);
    if (ArchiveModeOfName(archive) == ArchiveModeZip)
        return ZipDelete(env, archive, members);
    return RunRarPacker(env, RarDeleteArguments(archive, members));
}

ArchiveResult RenameMember(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                           const QString& newName) {
    // RefuseChange is not used here: every non-ZIP name, RAR included, is refused whatever the
    // packer setup.
    if (ArchiveModeOfName(archive) != ArchiveModeZip)
        return ArchiveResult::Failure(LastComponent(archive) + QStringLiteral(": members are renamed in ZIP archives only"));
    ArchiveBusyScope busy(env.ArchiveBusy);
    return ZipRename(env, archive, member, newName);
}

ArchiveResult UpdateMember(const ArchiveEnvironment& env, const QString& memberPath, const QString& file) {
    // Here the scope is taken before any check, so it also covers a failed resolve or a refusal.
    ArchiveBusyScope busy(env.ArchiveBusy);
    QString path = memberPath;
    // With a temporary-copy registry, a nested archive in the path is resolved to a local copy.
    // path becomes that copy followed by whatever comes after the consumed characters.
    if (env.Copies) {
        int consumed = 0;
        QString copy;
        if (ResolveNestedArchive(env, *env.Copies, path, consumed, copy))
            path = copy + path.mid(consumed);
    }
    const ArchivePath split = SplitArchivePath(path);
    // A plain file, or the archive root itself, has no member to update.
    if (split.Mode == ArchiveModeNone || split.Inner.isEmpty())
        return ArchiveResult::Failure(memberPath + QStringLiteral(": not a member of an archive"));
    if (auto refused = RefuseChange(env, split.ArchiveFile))
        return *refused;
    if (split.Mode == ArchiveModeZip)
        return ZipReplace(env, split.ArchiveFile, split.Inner, file);
    // The packer takes the member's name from the file: give it that name when it differs.
    const QString memberName = LastComponent(split.Inner);
    // The member's parent inside the archive, empty for a top-level member: "docs/a.txt" gives
    // "docs".
    const qsizetype slash = split.Inner.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : split.Inner.left(slash);
    QString source = file;
    // The folder is created so that QTemporaryDir can make its own folder in it; the template is
    // appended to TempFolder as it stands.
    if (!env.TempFolder.isEmpty())
        QDir().mkpath(env.TempFolder);
    QTemporaryDir renamed(env.TempFolder.isEmpty() ? QDir::tempPath() + QStringLiteral("/zev-XXXXXX")
                                                   : env.TempFolder + QStringLiteral("up-XXXXXX"));
    // When the names already match, the file is passed as it is and the temporary folder stays
    // unused. Otherwise the copy and its folder are removed when renamed goes out of scope, after
    // the packer has run.
    if (LastComponent(file) != memberName) {
        source = renamed.path() + QLatin1Char('/') + memberName;
        if (!renamed.isValid() || !QFile::copy(file, source))
            return ArchiveResult::Failure(file + QStringLiteral(": cannot be copied for the update"));
    }
    return RunRarPacker(env, RarUpdateArguments(split.ArchiveFile, source, folder));
}

void DeleteTempFiles(const QStringList& files) {
    for (const QString& f : files) {
        const QFileInfo info(f);
        // A symbolic link to a folder is removed as a link only, so the files of its target are
        // kept.
        if (info.isDir() && !info.isSymLink())
            QDir(f).removeRecursively();
        else
            QFile::remove(f);
    }
}

void ListFolderTree(const QString& folder, QStringList& list) {
    // Appends to list without clearing it. It covers every entry at any depth, hidden and system
    // ones included; without FollowSymlinks, linked folders are not descended into.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) list.append(it.next());
}

} // namespace zev
