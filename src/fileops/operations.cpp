/*
 * Runs the worker's side of copy, move and delete for the panels' items. RunFileOperation
 * dispatches on the command code to CopyOrMove or Delete. Both turn the selection, or the cursor
 * row when nothing is selected, into SourceItems and refuse archives that cannot be changed before
 * asking any question. The host shows the overwrite and yes/no questions. Plain paths then go to
 * the file engine or the trash, and archive members go through the one ArchiveService. The paths
 * that went through are reported to the host through Gone and ReleaseSelection, and every failure
 * is collected in ctx.Errors.
 */
#include "fileops/operations.h"

#include "archives/archive_path.h"
#include "fileops/trash.h"
#include "panels/panel_model.h"
#include "platform/native_path.h"

#include <QFile>

#include <algorithm>

namespace zev::fileops {

// Adds the slash only when the folder lacks one, so "/a/" or "/a" with "b" both give "/a/b".
QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Only the folder is converted from text; the name's bytes are appended untouched, so a name that
// is not UTF-8 keeps its real bytes.
QByteArray NativePath(const QString& folder, const QByteArray& name) {
    // Paths carry the bytes of names that are not UTF-8 as escapes: zev::NativePath restores them.
    const QByteArray f = zev::NativePath(folder);
    return f.endsWith('/') ? f + name : f + '/' + name;
}

// Judged by the item's full path, not by its folder: a row of search results lies below "/"
// by its name and may still be a member of an archive.
static SourceItem MakeSource(const QString& folder, const QString& name, const QByteArray& nativeName,
                             bool folderInArchive) {
    const QString path = JoinPath(folder, name);
    // A member either because the side is showing an archive or because the joined path itself
    // names a member of one.
    return {path, NativePath(folder, nativeName), folderInArchive || IsArchiveMemberPath(path)};
}

SourceItem SelectedItem::Source() const {
    // Without recorded native bytes, the UTF-8 of the text name stands for them.
    return MakeSource(Dir, Name, NativeName.isEmpty() ? Name.toUtf8() : NativeName, false);
}

// Trailing slashes are dropped but a lone "/" is kept: "/a/b/" gives "b", while "/" gives an empty
// name.
static QString FileNamePart(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

// 0: not refused; else the language entry of the refusal.
static int Refusal(const QString& targetPath, const QString& source, int refusalText) {
    if (targetPath == source + u'/')
        return refusalText;
    // Cuts one component per pass and compares what is left: source "/a/b" with target "/a/b/c/"
    // gives "/a/b/c" and then "/a/b", a match, so the "inside" text (refusalText + 1) is returned.
    QString cut = targetPath;
    for (qsizetype k; (k = cut.lastIndexOf(u'/')) >= 0;) {
        cut.truncate(k);
        if (cut == source)
            return refusalText + 1;
    }
    return 0;
}

// Refused sources get a message each and are left out; a name already among the target's rows
// triggers the overwrite question, whose answer decides whether the source stays in the list.
std::vector<SourceItem> CollectSources(OperationHost& host, const OperationInput& in, int refusalText,
                                       const QString& targetPath, const SourceItem* single,
                                       const QStringList& targetRows) {
    std::vector<SourceItem> list;
    // The target's row names go into a set, so each source's name is checked against them by
    // lookup.
    const QSet<QString> rows(targetRows.begin(), targetRows.end());
    if (single != nullptr) {
        // For the single source, a refusal or a No / No-to-all answer ends the whole operation
        // with an empty list.
        if (const int r = Refusal(targetPath, single->Path, refusalText)) {
            host.Ask(kRequestMessage, in.Text(r));
            return list;
        }
        const QString name = FileNamePart(single->Path);
        if (rows.contains(name)) {
            const int answer =
                host.Ask(kRequestOverwrite, in.Text(kTextOverwrite) + QStringLiteral("    ") + name);
            if (answer == kResultNo || answer == kResultNoToAll)
                return list;
        }
        list.push_back(*single);
        return list;
    }
    list.reserve(in.Selection.size());
    // all is set by an "All" answer and stops further questions; noneMore is set by "No to all"
    // and silently skips every later name that already exists.
    bool all = false, noneMore = false;
    for (const SelectedItem& entry : in.Selection) {
        const SourceItem s = entry.Source();
        if (const int r = Refusal(targetPath, s.Path, refusalText)) {
            host.Ask(kRequestMessage, in.Text(r));
            continue;
        }
        // The name the copy takes: a result row's name is its whole path below "/".
        const QString name = FileNamePart(s.Path);
        if (!all && rows.contains(name)) {
            if (noneMore)
                continue;
            const int answer =
                host.Ask(kRequestOverwrite, in.Text(kTextOverwrite) + QStringLiteral("    ") + name);
            if (answer == kResultNo)
                continue;
            if (answer == kResultNoToAll) {
                noneMore = true;
                continue;
            }
            if (answer == kResultAll)
                all = true;
        }
        list.push_back(s);
    }
    return list;
}

// Records a failure only when the routine reports one, against the given path, with a generic
// reason when the routine gave none.
static void ArchiveFailure(OpContext& ctx, const QString& archive, const ArchiveResult& r) {
    if (!r.Ok)
        ctx.Fail(QFile::encodeName(archive), r.Error.isEmpty() ? QStringLiteral("the archive routine failed") : r.Error);
}

// Members that a move left in their archive, one line each.
static void ReportStayed(OpContext& ctx, const QStringList& stayed) {
    for (const QString& p : stayed)
        ctx.Fail(QFile::encodeName(p), QStringLiteral("not moved (links and special files are not unpacked); it stays "
                                                      "in the archive"));
}

// The first archive among the items that cannot be changed, with the reason; empty when all can.
static QString Unchangeable(ArchiveService& archives, const std::vector<SourceItem>& items, QString* path) {
    // Only archive members are checked, and the first one refused ends the search, with its path
    // in *path.
    for (const SourceItem& s : items) {
        QString why;
        if (s.InArchive && !archives.CanChange(s.Path, &why)) {
            *path = s.Path;
            return why;
        }
    }
    return {};
}

// Plain paths are deleted one at a time as they come, while members are gathered and handed to the
// service in one call afterwards. A cancel stops the loop, but members already gathered are still
// passed on, with the cancel flag in the service's environment.
QSet<QString> DeleteList(OperationHost& host, OpContext& ctx, const std::vector<SourceItem>& list, bool forGood) {
    QSet<QString> done;
    QStringList members;
    for (const SourceItem& s : list) {
        if (ctx.Cancelled())
            break;
        if (s.InArchive) {
            members << s.Path;
            continue;
        }
        const bool ok = forGood ? DeleteItem(ctx, s.Native) : TrashItem(ctx, s.Native);
        if (ok)
            done.insert(s.Path);
    }
    if (!members.isEmpty()) {
        // The service finds the archive that holds each member, at any depth, and writes the
        // change outwards; only what is really gone leaves the selection.
        ArchiveService& archives = host.Archives();
        QStringList gone;
        const ArchiveResult r = archives.Delete(archives.Environment(ctx.Cancel), members, &gone);
        // One call covers every member, so a failure is reported against the first member's path
        // only.
        ArchiveFailure(ctx, members.first(), r);
        for (const QString& p : gone)
            done.insert(p);
    }
    return done;
}

// The sides are numbered 1 and 2 and index in.Sides from 0. The work runs in this order: refusals,
// questions, unpacking of members, copy or move of plain items, and finally the removal of moved
// members from their archives.
void CopyOrMove(OperationHost& host, OpContext& ctx, const OperationInput& in, int sourceSide, int targetSide,
                bool move) {
    const SideSnapshot& source = in.Sides[size_t(sourceSide - 1)];
    const SideSnapshot& target = in.Sides[size_t(targetSide - 1)];
    // The drive list cannot receive items, so nothing happens and nothing is reported.
    if (target.Path == kDrivePath)
        return;
    ArchiveService& archives = host.Archives();
    const bool useSelection = !in.Selection.empty();
    SourceItem single;
    if (!useSelection) {
        // With no selection, the cursor row of the source side is the one source; no row, or the
        // drive list, means there is nothing to do.
        if (source.Path == kDrivePath || source.CursorName.isEmpty())
            return;
        single = MakeSource(source.Path, source.CursorName, source.CursorNative, source.ArchiveMode != 0);
    }
    // What cannot succeed is refused before any question: an archive that cannot be changed
    // as the target, or as the source of a move.
    QString why;
    // A target archive that cannot be changed ends the call before the sources are even gathered.
    if (target.ArchiveMode != 0 && !archives.CanChange(target.Path, &why)) {
        ctx.Fail(QFile::encodeName(target.Path), why);
        return;
    }
    // For a move, every source (selected or the cursor row) is checked too, since a member leaves
    // its archive.
    if (move) {
        std::vector<SourceItem> all;
        if (useSelection) {
            for (const SelectedItem& e : in.Selection)
                all.push_back(e.Source());
        } else {
            all.push_back(single);
        }
        QString path;
        why = Unchangeable(archives, all, &path);
        if (!why.isEmpty()) {
            ctx.Fail(QFile::encodeName(path), why);
            return;
        }
    }
    // The "inside" variant of each refusal text is the next entry, as Refusal assumes.
    const int refusal = move ? kTextMoveIntoSelf : kTextCopyIntoSelf;
    const std::vector<SourceItem> list =
        CollectSources(host, in, refusal, target.Path, useSelection ? nullptr : &single, target.RowNames);
    if (list.empty())
        return;

    std::vector<SourceItem> members, plain;
    for (const SourceItem& s : list)
        (s.InArchive ? members : plain).push_back(s);
    QStringList memberList;
    for (const SourceItem& s : members)
        memberList << s.Path;
    QSet<QString> done;
    QStringList extracted;
    const ArchiveEnvironment env = archives.Environment(ctx.Cancel);
    const bool intoArchive = target.ArchiveMode != 0;
    // A target in archive mode whose chain of archives comes out empty gives up silently.
    if (intoArchive && ArchiveService::ChainOf(target.Path).isEmpty())
        return;

    // Members are unpacked first: into the target folder, or into the temporary folder on
    // their way into another archive.
    MoveOutOutcome outcome;
    bool extractedOk = true;
    if (!memberList.isEmpty()) {
        QStringList rest;
        // Going into another archive, members are unpacked below the temporary folder's "ex/" and
        // then added from there.
        const QString where = intoArchive ? in.TempFolder + QStringLiteral("ex/") : target.Path;
        // The outcome is filled only for a move; it tells which members arrived and which stayed
        // in their archive.
        const ArchiveResult r = archives.ExtractForCopy(env, memberList, where, extracted, rest, move ? &outcome : nullptr);
        ArchiveFailure(ctx, memberList.first(), r);
        extractedOk = r.Ok;
    }

    // Outside archives, each plain item is copied or moved by the engine on its own, so one
    // failure does not stop the rest; a cancel stops before the next item.
    if (!intoArchive) {
        const QByteArray targetNative = zev::NativePath(target.Path);
        for (const SourceItem& s : plain) {
            if (ctx.Cancelled())
                break;
            if (move ? MoveItem(ctx, s.Native, targetNative) : CopyItem(ctx, s.Native, targetNative))
                done.insert(s.Path);
        }
        // For a copy, members count as done only when the whole unpacking succeeded, because its
        // result is not per member.
        if (!move && extractedOk)
            for (const QString& m : memberList)
                done.insert(m);
    } else {
        // Plain paths and unpacked temporary files are added in one call; with nothing to add, the
        // step counts as succeeded.
        QStringList toAdd;
        for (const SourceItem& s : plain)
            toAdd << s.Path;
        toAdd << extracted;
        bool added = toAdd.isEmpty();
        if (!toAdd.isEmpty()) {
            const ArchiveResult r = archives.Add(env, target.Path, toAdd);
            // The failure is reported against the last entry of the target's archive chain.
            ArchiveFailure(ctx, ArchiveService::ChainOf(target.Path).last(), r);
            added = r.Ok;
        }
        // After a successful add, a copy marks its plain sources done, while a move deletes them
        // for good and counts only what that deletion removed.
        if (added) {
            std::vector<SourceItem> plainDone;
            for (const SourceItem& s : plain) {
                if (move)
                    plainDone.push_back(s);
                else
                    done.insert(s.Path);
            }
            if (move)
                done.unite(DeleteList(host, ctx, plainDone, true));
            if (!move && extractedOk)
                for (const QString& m : memberList)
                    done.insert(m);
        } else {
            outcome.Arrived.clear(); // nothing reached the target: every member stays
        }
    }
    if (!extracted.isEmpty())
        DeleteTempFiles(extracted);
    if (move && !outcome.Arrived.isEmpty()) {
        // Only what arrived leaves its archive; a folder with anything left below it stays.
        QStringList gone;
        // A member counts as done only when the service reports it gone; the rest stay selected
        // and are not passed to Gone.
        const ArchiveResult r = archives.Delete(env, outcome.Arrived, &gone);
        ArchiveFailure(ctx, outcome.Arrived.first(), r);
        const QSet<QString> goneSet(gone.begin(), gone.end());
        for (const QString& m : memberList)
            if (goneSet.contains(m))
                done.insert(m);
    }
    // Each member that stayed adds one failure line, even when everything else succeeded.
    ReportStayed(ctx, outcome.Stayed);
    if (move)
        host.Gone(done);
    // The entries that went through stop being selected; a failed one stays for a retry.
    if (useSelection)
        host.ReleaseSelection(done);
}

// The question's second line says whether the items can come back: members of archives and a
// deletion for good cannot, the rest go to the trash.
static QString WhereDeletedGo(const OperationInput& in, const std::vector<SourceItem>& list, bool forGood) {
    // std::all_of is true for an empty list too, so an empty list gets the "for good" line.
    const bool allInArchives =
        std::all_of(list.begin(), list.end(), [](const SourceItem& s) { return s.InArchive; });
    return in.Text(forGood || allInArchives ? kTextDeleteForGood : kTextDeleteToTrash);
}

// With a selection, the whole selection is checked, counted in one question and deleted; without
// one, the active side's cursor row is named in the question and deleted alone.
static void Delete(OperationHost& host, OpContext& ctx, const OperationInput& in, bool forGood) {
    if (!in.Selection.empty()) {
        std::vector<SourceItem> list;
        for (const SelectedItem& e : in.Selection)
            list.push_back(e.Source());
        QString path;
        if (const QString why = Unchangeable(host.Archives(), list, &path); !why.isEmpty()) {
            ctx.Fail(QFile::encodeName(path), why);
            return;
        }
        // The question reads as the question words, two spaces, the count and the closing words,
        // with the line from WhereDeletedGo on a second line.
        const QString question = in.Text(kTextDeleteQuestion) + QStringLiteral("  ") +
                                 QString::number(in.Selection.size()) + u' ' + in.Text(kTextDeleteQuestionEnd) +
                                 u'\n' + WhereDeletedGo(in, list, forGood);
        // Any answer other than Ok, a closed box included, deletes nothing.
        if (host.Ask(kRequestYesNo, question) != kResultOk)
            return;
        // The items are sorted by ascending text path, so deletion proceeds in that order whatever
        // the selection's order was.
        std::sort(list.begin(), list.end(), [](const SourceItem& a, const SourceItem& b) { return a.Path < b.Path; });
        const QSet<QString> done = DeleteList(host, ctx, list, forGood);
        host.Gone(done);
        host.ReleaseSelection(done);
        return;
    }
    const SideSnapshot& side = in.Sides[size_t(in.ActiveSide - 1)];
    if (side.Path == kDrivePath || side.CursorName.isEmpty())
        return;
    const SourceItem s = MakeSource(side.Path, side.CursorName, side.CursorNative, side.ArchiveMode != 0);
    QString path;
    if (const QString why = Unchangeable(host.Archives(), {s}, &path); !why.isEmpty()) {
        ctx.Fail(QFile::encodeName(path), why);
        return;
    }
    if (host.Ask(kRequestYesNo, in.Text(kTextDeleteQuestion) + QStringLiteral("  ") + s.Path + u'\n' +
                                    WhereDeletedGo(in, {s}, forGood)) != kResultOk)
        return;
    // No selection is involved here, so only Gone is told what left.
    host.Gone(DeleteList(host, ctx, {s}, forGood));
}

void RunFileOperation(OperationHost& host, OpContext& ctx, const OperationInput& in) {
    // Codes such as kOpMakeDir, and any unknown code, fall through to the default and do nothing
    // here.
    switch (in.Code) {
    case kOpMoveToSide1:
        CopyOrMove(host, ctx, in, 2, 1, true);
        break;
    case kOpCopyToSide1:
        CopyOrMove(host, ctx, in, 2, 1, false);
        break;
    case kOpCopyToSide2:
        CopyOrMove(host, ctx, in, 1, 2, false);
        break;
    case kOpMoveToSide2:
        CopyOrMove(host, ctx, in, 1, 2, true);
        break;
    case kOpDelete:
        Delete(host, ctx, in, false);
        break;
    case kOpDeleteForGood:
        Delete(host, ctx, in, true);
        break;
    default:
        break;
    }
}

} // namespace zev::fileops
