#include "fileops/operations.h"

#include "archives/archive_path.h"
#include "fileops/trash.h"
#include "panels/panel_model.h"
#include "platform/native_path.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace zev::fileops {

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QByteArray NativePath(const QString& folder, const QByteArray& name) {
    // Paths carry the bytes of names that are not UTF-8 as escapes: zev::NativePath restores them.
    const QByteArray f = zev::NativePath(folder);
    return f.endsWith('/') ? f + name : f + '/' + name;
}

static bool InArchive(const QString& dir) {
    return SplitArchivePath(dir).Mode != ArchiveModeNone;
}

SourceItem SelectedItem::Source() const {
    return {JoinPath(Dir, Name), NativePath(Dir, NativeName.isEmpty() ? Name.toUtf8() : NativeName),
            InArchive(Dir)};
}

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
    QString cut = targetPath;
    for (qsizetype k; (k = cut.lastIndexOf(u'/')) >= 0;) {
        cut.truncate(k);
        if (cut == source)
            return refusalText + 1;
    }
    return 0;
}

std::vector<SourceItem> CollectSources(OperationHost& host, const OperationInput& in, int refusalText,
                                       const QString& targetPath, const SourceItem* single,
                                       const QStringList& targetRows) {
    std::vector<SourceItem> list;
    const QSet<QString> rows(targetRows.begin(), targetRows.end());
    if (single != nullptr) {
        if (const int r = Refusal(targetPath, single->Path, refusalText)) {
            host.Ask(kRequestMessage, in.Text(r));
            return list;
        }
        const QString name = FileNamePart(single->Path);
        if (rows.contains(name)) {
            const int answer = host.Ask(kRequestOverwrite, in.Text(kTextOverwrite) + QStringLiteral("    ") + name);
            if (answer == kResultNo || answer == kResultNoToAll)
                return list;
        }
        list.push_back(*single);
        return list;
    }
    list.reserve(in.Selection.size());
    bool all = false, noneMore = false;
    for (const SelectedItem& entry : in.Selection) {
        const SourceItem s = entry.Source();
        if (const int r = Refusal(targetPath, s.Path, refusalText)) {
            host.Ask(kRequestMessage, in.Text(r));
            continue;
        }
        if (!all && rows.contains(entry.Name)) {
            if (noneMore)
                continue;
            const int answer =
                host.Ask(kRequestOverwrite, in.Text(kTextOverwrite) + QStringLiteral("    ") + entry.Name);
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

static void ArchiveFailure(OpContext& ctx, const QString& archive, const ArchiveResult& r) {
    if (!r.Ok)
        ctx.Fail(QFile::encodeName(archive), r.Error.isEmpty() ? QStringLiteral("the archive routine failed") : r.Error);
}

QSet<QString> DeleteList(OperationHost& host, OpContext& ctx, const std::vector<SourceItem>& list, bool forGood) {
    QSet<QString> done;
    // Members grouped by archive, in sorted order, one call per archive.
    std::map<QString, QStringList> members;
    std::map<QString, QStringList> memberPaths;
    for (const SourceItem& s : list) {
        if (ctx.Cancelled())
            break;
        if (s.InArchive) {
            const QString dir = s.Path.left(s.Path.lastIndexOf(u'/') + 1);
            const ArchivePath ap = SplitArchivePath(dir);
            const QString member = ap.Inner.isEmpty() ? FileNamePart(s.Path) : ap.Inner + u'/' + FileNamePart(s.Path);
            members[ap.ArchiveFile] << member;
            memberPaths[ap.ArchiveFile] << s.Path;
            continue;
        }
        const bool ok = forGood ? DeleteItem(ctx, s.Native) : TrashItem(ctx, s.Native);
        if (ok)
            done.insert(s.Path);
    }
    if (!members.empty()) {
        const ArchiveEnvironment env = host.Archives();
        for (auto& [archive, names] : members) {
            names.sort();
            const ArchiveResult r = DeleteMembers(env, archive, names);
            ArchiveFailure(ctx, archive, r);
            if (r.Ok)
                for (const QString& p : memberPaths[archive])
                    done.insert(p);
        }
    }
    return done;
}

void CopyOrMove(OperationHost& host, OpContext& ctx, const OperationInput& in, int sourceSide, int targetSide,
                bool move) {
    const SideSnapshot& source = in.Sides[size_t(sourceSide - 1)];
    const SideSnapshot& target = in.Sides[size_t(targetSide - 1)];
    if (target.Path == kDrivePath)
        return;
    const bool useSelection = !in.Selection.empty();
    SourceItem single;
    if (!useSelection) {
        if (source.Path == kDrivePath || source.CursorName.isEmpty())
            return;
        single = {JoinPath(source.Path, source.CursorName), NativePath(source.Path, source.CursorNative),
                  source.ArchiveMode != 0};
    }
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

    if (target.ArchiveMode == 0) {
        const QByteArray targetNative = zev::NativePath(target.Path);
        bool extractedOk = true;
        if (!memberList.isEmpty()) {
            QStringList rest;
            const ArchiveResult r = ExtractForCopy(host.Archives(), memberList, extracted, target.Path, rest);
            ArchiveFailure(ctx, memberList.first(), r);
            extractedOk = r.Ok;
        }
        for (const SourceItem& s : plain) {
            if (ctx.Cancelled())
                break;
            if (move ? MoveItem(ctx, s.Native, targetNative) : CopyItem(ctx, s.Native, targetNative))
                done.insert(s.Path);
        }
        if (!extracted.isEmpty())
            DeleteTempFiles(extracted);
        if (extractedOk && !members.empty()) {
            if (move)
                done.unite(DeleteList(host, ctx, members, true));
        }
        // The entries that went through stop being selected; a failed one stays for a retry.
        if (useSelection && !plain.empty())
            host.ReleaseSelection(done);
        return;
    }

    // Into an archive: members are unpacked to the temporary folder first, then everything is added.
    const ArchivePath ap = SplitArchivePath(target.Path);
    if (ap.ArchiveFile.isEmpty())
        return;
    QStringList toAdd;
    for (const SourceItem& s : plain)
        toAdd << s.Path;
    bool ok = true;
    if (!memberList.isEmpty()) {
        QStringList unpacked;
        const ArchiveResult r = ExtractForCopy(host.Archives(), memberList, extracted, in.TempFolder + QStringLiteral("ex/"), unpacked);
        ArchiveFailure(ctx, memberList.first(), r);
        ok = r.Ok;
        toAdd << extracted;
    }
    if (ok) {
        const ArchiveResult r = AddToArchive(host.Archives(), ap.ArchiveFile, toAdd, ap.Inner);
        ArchiveFailure(ctx, ap.ArchiveFile, r);
        if (r.Ok && move)
            DeleteList(host, ctx, list, true);
    }
    if (!extracted.isEmpty())
        DeleteTempFiles(extracted);
}

// The question's second line says whether the items can come back: members of archives and a
// deletion for good cannot, the rest go to the trash.
static QString WhereDeletedGo(const OperationInput& in, const std::vector<SourceItem>& list, bool forGood) {
    const bool allInArchives =
        std::all_of(list.begin(), list.end(), [](const SourceItem& s) { return s.InArchive; });
    return in.Text(forGood || allInArchives ? kTextDeleteForGood : kTextDeleteToTrash);
}

static void Delete(OperationHost& host, OpContext& ctx, const OperationInput& in, bool forGood) {
    if (!in.Selection.empty()) {
        std::vector<SourceItem> list;
        for (const SelectedItem& e : in.Selection)
            list.push_back(e.Source());
        const QString question = in.Text(kTextDeleteQuestion) + QStringLiteral("  ") +
                                 QString::number(in.Selection.size()) + u' ' + in.Text(kTextDeleteQuestionEnd) +
                                 u'\n' + WhereDeletedGo(in, list, forGood);
        if (host.Ask(kRequestYesNo, question) != kResultOk)
            return;
        std::sort(list.begin(), list.end(), [](const SourceItem& a, const SourceItem& b) { return a.Path < b.Path; });
        host.ReleaseSelection(DeleteList(host, ctx, list, forGood));
        return;
    }
    const SideSnapshot& side = in.Sides[size_t(in.ActiveSide - 1)];
    if (side.Path == kDrivePath || side.CursorName.isEmpty())
        return;
    const SourceItem s{JoinPath(side.Path, side.CursorName), NativePath(side.Path, side.CursorNative),
                       side.ArchiveMode != 0};
    if (host.Ask(kRequestYesNo, in.Text(kTextDeleteQuestion) + QStringLiteral("  ") + s.Path + u'\n' +
                                    WhereDeletedGo(in, {s}, forGood)) != kResultOk)
        return;
    DeleteList(host, ctx, {s}, forGood);
}

void RunFileOperation(OperationHost& host, OpContext& ctx, const OperationInput& in) {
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
