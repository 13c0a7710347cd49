#pragma once

// Copy, move and delete of the panels' items: the worker's side of the commands. The questions
// (overwrite, yes/no, messages) go through OperationHost, which shows them on the GUI thread
// while the worker waits. Plain files go to the engine; archive members to the archive routines.

#include "archives/archive_ops.h"
#include "archives/archive_service.h"
#include "fileops/file_engine.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace zev::fileops {

// What PendingOperation holds.
enum OperationCode : int {
    kOpNone = 0,
    kOpMoveToSide1 = 1,
    kOpCopyToSide1 = 2,
    kOpDelete = 6, // to the trash
    kOpMakeDir = 7,
    kOpCopyToSide2 = 8,
    kOpMoveToSide2 = 9,
    kOpDeleteForGood = 10,
};

// The questions the worker asks, and the answers of the boxes.
enum Request : int { kRequestMakeDir = 1, kRequestOverwrite = 2, kRequestMessage = 3, kRequestYesNo = 4 };
enum BoxResult : int {
    kResultOk = 1, // YesNoBox "Yes", MakeFolderBox/NoticeBox OK
    kResultClosed = 2,
    kResultYes = 6,
    kResultNo = 7,
    kResultNoToAll = 9,
    kResultAll = 10,
};

// Language entries this code uses.
enum OperationText : int {
    kTextCaption = 26,
    kTextNotSupported = 27,
    kTextCannotMakeDir = 66,
    kTextCopyIntoSelf = 70,
    kTextCopyIntoInside = 71,
    kTextOverwrite = 72,
    kTextMoveIntoSelf = 73,
    kTextMoveIntoInside = 74,
    kTextDeleteQuestion = 75,
    kTextDeleteQuestionEnd = 76,
    kTextNewFolder = 78,
    kTextDeleteToTrash = 164,   // the delete question's second line: where the items go
    kTextDeleteForGood = 165,
};

// A file or folder to act on: its text path (for questions, archives and the selection) and
// its native bytes (for the file system).
struct SourceItem {
    QString Path;
    QByteArray Native;
    bool InArchive = false;
};

struct SideSnapshot {
    QString Path; // ends in "/", or "Drive"
    int ArchiveMode = 0;
    QStringList RowNames;
    QString CursorName; // empty: no row under the cursor
    QByteArray CursorNative;
};

struct SelectedItem {
    QString Dir;
    QString Name;
    QByteArray NativeName;
    SourceItem Source() const;
};

// Everything the worker needs, taken on the GUI thread when the command starts, so that the
// worker never reads panels the GUI thread changes meanwhile.
struct OperationInput {
    int Code = kOpNone;
    int ActiveSide = 1;
    std::array<SideSnapshot, 2> Sides;
    std::vector<SelectedItem> Selection;
    QHash<int, QString> Texts; // language entries used by questions
    QString TempFolder;        // ends in "/"
    QString Text(int i) const { return Texts.value(i); }
};

// The GUI's side of a running operation. Called on the worker thread.
class OperationHost {
public:
    virtual ~OperationHost() = default;
    // Shows a box and waits for its result (kRequestOverwrite, kRequestMessage, kRequestYesNo).
    virtual int Ask(int request, const QString& text) = 0;
    // Removes the selection entries whose full paths (Dir + Name) are in done.
    virtual void ReleaseSelection(const QSet<QString>& done) = 0;
    // The program's one archive service: every archive is read and changed through it.
    virtual ArchiveService& Archives() = 0;
    // The items (text paths) a delete or a move took away, members of archives included: the
    // search results that name them go (nothing watches the inside of an archive for them).
    virtual void Gone(const QSet<QString>& paths) { Q_UNUSED(paths); }
};

// The sources that survive the refusals and the overwrite question. refusalText is
// kTextCopyIntoSelf or kTextMoveIntoSelf (the "inside" text is the next entry). With
// selection empty, single is the one source.
std::vector<SourceItem> CollectSources(OperationHost& host, const OperationInput& in, int refusalText,
                                       const QString& targetPath, const SourceItem* single,
                                       const QStringList& targetRows);
// Deletes plain paths (to the trash unless forGood) and archive members (from their archives).
// Returns the paths that were deleted.
QSet<QString> DeleteList(OperationHost& host, OpContext& ctx, const std::vector<SourceItem>& list, bool forGood);
// Copy or move into the other side.
void CopyOrMove(OperationHost& host, OpContext& ctx, const OperationInput& in, int sourceSide,
                int targetSide, bool move);
// The worker body: dispatches on in.Code. Failures end up in ctx.Errors.
void RunFileOperation(OperationHost& host, OpContext& ctx, const OperationInput& in);

// Full path of a side's item.
QString JoinPath(const QString& folder, const QString& name);
// Native form of a text path whose last component has the native bytes name.
QByteArray NativePath(const QString& folder, const QByteArray& name);

} // namespace zev::fileops
