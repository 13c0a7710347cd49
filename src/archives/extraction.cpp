// Unpacking: whole archives, chosen members, the Decompression selection and the members that
// copy and move take out of archives. Every format goes through a MemberSource and every file
// through an ExtractTarget, so the rules (nothing outside the target, no links, no partial
// files, nothing removed from the target) hold for all of them.

#include "archives/archive_ops.h"
#include "archives/archive_ops_internal.h"
#include "archives/archive_path.h"
#include "archives/member_source.h"
#include "archives/temp_copies.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace zev {

namespace {

// Where a member goes below the target: its relative path, or nullopt to leave it out.
using Placement = std::function<std::optional<QString>(const QString& name)>;

struct ExtractOutcome {
    QStringList Errors;
    int Written = 0; // members placed (files and folders)
    ExtractReport Report;
    // With a preview size: files larger than it are written only that far (a view of the
    // start of a huge member); the largest such member's full size.
    qint64 PreviewBytes = -1;
    qint64 CutFrom = 0;
};

// Whether a file or link of this name is at target + parts (never following a link).
bool ExistsBelow(const QString& target, const QStringList& parts) {
    struct stat st {};
    const QString path = WithSlash(target) + parts.join(QLatin1Char('/'));
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The process's umask, read without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value);
            }
        }
    }
    return 022;
}

// The member's permission bits on the unpacked file: execute bits kept, never setuid, setgid
// or sticky, and never more than the user's umask allows; 0 when the archive gives none.
int FileModeOf(int mode, mode_t mask) {
    if (mode <= 0)
        return 0;
    return int((mode_t(mode) & 0777 & ~mask) | S_IRUSR | S_IWUSR);
}

void ExtractWith(const ArchiveEnvironment& env, const QString& archive, const QString& target,
                 const Placement& place, ExtractOutcome& outcome) {
    QString error;
    std::unique_ptr<MemberSource> source = OpenMemberSource(archive, &error);
    if (!source) {
        outcome.Errors.append(error);
        return;
    }
    ExtractTarget out(target);
    if (!out.Ok()) {
        outcome.Errors.append(out.Error());
        return;
    }
    out.SetCancel(env.Cancel);
    out.SetTruncateAt(outcome.PreviewBytes);
    const mode_t umask = CurrentUmask();
    const qint64 count = source->Count();
    qint64 index = 0;
    MemberHeader header;
    while (source->Next(header)) {
        ++index;
        if (Cancelled(env)) {
            outcome.Errors.append(QStringLiteral("Cancelled"));
            break;
        }
        const std::optional<QString> relative = place(header.Name);
        if (!relative)
            continue;
        const std::optional<QStringList> parts = ExtractTarget::SafeParts(*relative);
        // "." and "./" (tar -C dir -cf x.tar .) name the target itself: a folder there is it.
        if (parts && parts->isEmpty() && header.IsDirectory)
            continue;
        if (!parts || parts->isEmpty()) {
            outcome.Report.Skipped.append(header.Name);
            outcome.Errors.append(header.Name + QStringLiteral(": unsafe name, not unpacked"));
            continue;
        }
        if (header.IsLink || header.IsSpecial) {
            // Never made: a link could point a later member out of the target.
            outcome.Report.Skipped.append(header.Name);
            continue;
        }
        if (!header.IsDirectory && env.AskOverwrite && ExistsBelow(target, *parts) &&
            !env.AskOverwrite(parts->join(QLatin1Char('/')))) {
            outcome.Report.Skipped.append(header.Name);
            continue;
        }
        ReportProgress(env, header.Name, count > 0 ? int(std::clamp<qint64>(index * 100 / count, 1, 100)) : 50);
        // A member larger than the free space is refused before a byte is written (a small
        // archive can claim gigabytes of zeros).
        const bool cut = outcome.PreviewBytes >= 0 && header.Size > outcome.PreviewBytes;
        if (cut)
            outcome.CutFrom = std::max(outcome.CutFrom, header.Size);
        if (!header.IsDirectory && header.Size > 0) {
            const qint64 free = out.FreeBytes();
            if ((cut ? outcome.PreviewBytes : header.Size) > free) {
                outcome.Errors.append(QStringLiteral("%1: needs %2 MB, only %3 MB are free")
                                          .arg(header.Name)
                                          .arg((header.Size + (1 << 20) - 1) >> 20)
                                          .arg(free >> 20));
                break;
            }
        }
        // A large member reports its own progress as it is written (F3 on a member of gigabytes).
        int shown = 0;
        out.SetProgress([&](qint64 written) {
            const int percent = header.Size > 0 ? int(std::clamp<qint64>(written * 100 / header.Size, 1, 100)) : 0;
            if (percent > shown && header.Size >= (qint64(16) << 20)) {
                shown = percent;
                ReportProgress(env, header.Name, percent);
            }
        });
        // The mode goes onto the file before it takes its name.
        out.SetFileMode(FileModeOf(header.Mode, umask));
        const QString failure = header.IsDirectory ? out.MakeDirectory(*parts) : source->Extract(out, *parts, header);
        if (!failure.isEmpty()) {
            // A damaged member ends the run: the archive cannot be trusted beyond it.
            outcome.Report.Skipped.append(header.Name);
            outcome.Errors.append(failure);
            break;
        }
        if (header.IsDirectory) {
            outcome.Report.Folders.append(header.Name);
        } else {
            outcome.Report.Files.append(header.Name);
        }
        ++outcome.Written;
    }
    if (!source->Error().isEmpty())
        outcome.Errors.append(source->Error());
    // The files written take their names only now, after their data is on the disk.
    if (const QString failed = out.Finish(); !failed.isEmpty())
        outcome.Errors.append(failed);
    ReportProgress(env, QString(), 0);
}

ArchiveResult ResultOf(const ExtractOutcome& outcome) {
    if (outcome.Errors.isEmpty())
        return ArchiveResult::Success();
    return ArchiveResult::Failure(outcome.Errors.join(QLatin1Char('\n')));
}

// The archive's name without its extension (".tar.gz" counts as one): the folder of its own.
QString ArchiveStem(const QString& archive) {
    const QString name = LastComponent(archive);
    static const char* const kSuffixes[] = {".tar.gz", ".tar.xz", ".tar.bz2", ".tar.zst"};
    for (const char* s : kSuffixes)
        if (name.endsWith(QLatin1String(s), Qt::CaseInsensitive))
            return name.left(name.size() - qsizetype(qstrlen(s)));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Members of one archive to unpack, grouped by the pass over the selection.
struct MemberGroup {
    QString Archive;
    QStringList Members;
};

// Splits paths into member groups (by archive, nested archives resolved) and the paths that do
// not run through an archive.
void GroupPaths(const ArchiveEnvironment& env, QStringList paths, std::vector<MemberGroup>& groups,
                QStringList& outside) {
    std::sort(paths.begin(), paths.end());
    for (QString path : paths) {
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (env.Copies) {
            int consumed = 0;
            QString copy;
            if (ResolveNestedArchive(env, *env.Copies, path, consumed, copy))
                path = copy + path.mid(consumed);
        }
        const ArchivePath split = SplitArchivePath(path);
        if (split.Mode == ArchiveModeNone || split.Inner.isEmpty()) {
            outside.append(path);
            continue;
        }
        if (groups.empty() || groups.back().Archive != split.ArchiveFile)
            groups.push_back(MemberGroup{split.ArchiveFile, {}});
        groups.back().Members.append(split.Inner);
    }
}

} // namespace

QString NormalisedMember(const QString& member) {
    QString m = member;
    m.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (m.startsWith(QLatin1Char('/')))
        m.remove(0, 1);
    while (m.endsWith(QLatin1Char('/')))
        m.chop(1);
    return m;
}

ArchiveResult ExtractArchives(const ArchiveEnvironment& env, const QStringList& archives, const QString& target,
                              bool ownFolders) {
    ArchiveBusyScope busy(env.ArchiveBusy);
    ExtractOutcome outcome;
    for (const QString& archive : archives) {
        if (ArchiveModeOfName(archive) == ArchiveModeNone) {
            outcome.Errors.append(archive + QStringLiteral(": not an archive"));
            continue;
        }
        const QString destination = ownFolders ? WithSlash(target) + ArchiveStem(archive) + QLatin1Char('/') : target;
        ExtractWith(env, archive, destination, [](const QString& name) { return std::optional<QString>(name); },
                    outcome);
        if (Cancelled(env))
            break;
    }
    return ResultOf(outcome);
}

ArchiveResult ExtractMembers(const ArchiveEnvironment& env, const QString& archive, const QStringList& members,
                             const QString& baseFolder, const QString& target, ExtractReport* report) {
    (void)baseFolder; // members are placed by their own last folder; nothing is moved afterwards
    ArchiveBusyScope busy(env.ArchiveBusy);
    // Chosen member -> the length of its folder part, which is cut from every name below it.
    QHash<QString, qsizetype> chosen;
    for (const QString& member : members) {
        const QString m = NormalisedMember(member);
        if (!m.isEmpty())
            chosen.insert(m, m.lastIndexOf(QLatin1Char('/')) + 1);
    }
    ExtractOutcome outcome;
    const auto place = [&chosen](const QString& name) -> std::optional<QString> {
        // The member itself or the nearest chosen folder above it.
        QString probe = name;
        for (;;) {
            const auto it = chosen.constFind(probe);
            if (it != chosen.constEnd())
                return name.mid(it.value());
            const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
            if (slash < 0)
                return std::nullopt;
            probe.truncate(slash);
        }
    };
    ExtractWith(env, archive, target, place, outcome);
    if (report)
        *report = outcome.Report;
    if (outcome.Errors.isEmpty() && outcome.Written == 0 && outcome.Report.Skipped.isEmpty() && !chosen.isEmpty())
        outcome.Errors.append(archive + QStringLiteral(": ") + chosen.keys().join(QStringLiteral(", ")) +
                              QStringLiteral(" not found"));
    return ResultOf(outcome);
}

ArchiveResult ExtractSelection(const ArchiveEnvironment& env, const QStringList& paths, const QString& target,
                               bool ownFolders) {
    ArchiveBusyScope busy(env.ArchiveBusy);
    std::vector<MemberGroup> groups;
    QStringList archives;
    GroupPaths(env, paths, groups, archives);
    QStringList errors;
    for (const MemberGroup& group : groups) {
        const ArchiveResult r = ExtractMembers(env, group.Archive, group.Members, QString(), target);
        if (!r.Ok)
            errors.append(r.Error);
    }
    if (!archives.isEmpty()) {
        const ArchiveResult r = ExtractArchives(env, archives, target, ownFolders);
        if (!r.Ok)
            errors.append(r.Error);
    }
    return errors.isEmpty() ? ArchiveResult::Success() : ArchiveResult::Failure(errors.join(QLatin1Char('\n')));
}

ArchiveResult ExtractForCopy(const ArchiveEnvironment& env, const QStringList& sources, QStringList& extracted,
                             const QString& target, QStringList& plain) {
    ArchiveBusyScope busy(env.ArchiveBusy);
    std::vector<MemberGroup> groups;
    QStringList outside;
    GroupPaths(env, sources, groups, outside);
    plain.append(outside);
    const bool intoScratch = !env.TempFolder.isEmpty() &&
                             QDir::cleanPath(target) == QDir::cleanPath(env.TempFolder + QStringLiteral("ex"));
    QStringList errors;
    for (const MemberGroup& group : groups) {
        const ArchiveResult r = ExtractMembers(env, group.Archive, group.Members, QString(), target);
        if (!r.Ok) {
            errors.append(r.Error);
            continue;
        }
        if (intoScratch) {
            for (const QString& member : group.Members) {
                const QString copy = WithSlash(target) + LastComponent(member);
                extracted.append(copy);
                plain.append(copy);
            }
        }
    }
    return errors.isEmpty() ? ArchiveResult::Success() : ArchiveResult::Failure(errors.join(QLatin1Char('\n')));
}

ArchiveResult ExtractMember(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                            const QString& folder, QString& name, qint64 previewBytes, qint64* fullSize) {
    ArchiveBusyScope busy(env.ArchiveBusy);
    const QString wanted = NormalisedMember(member);
    // The exact name first; a RAR packer may have stored the name in other letter case. The
    // copy takes the name the archive has.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        QString fileName;
        ExtractOutcome outcome;
        outcome.PreviewBytes = previewBytes;
        ExtractWith(env, archive, folder,
                    [&](const QString& n) -> std::optional<QString> {
                        if (!fileName.isEmpty() || n.compare(wanted, cs) != 0)
                            return std::nullopt;
                        fileName = name + LastComponent(n);
                        return fileName;
                    },
                    outcome);
        if (!outcome.Errors.isEmpty())
            return ResultOf(outcome);
        if (!fileName.isEmpty()) {
            name = fileName;
            if (fullSize)
                *fullSize = outcome.CutFrom;
            return ArchiveResult::Success();
        }
    }
    return ArchiveResult::Failure(archive + QStringLiteral(": ") + wanted + QStringLiteral(" not found"));
}

} // namespace zev
