/*
 * Runs RunFileOperation against a scripted FakeHost and checks the questions asked, the files left
 * on disk, the set the host was told to release, and the errors gathered in the OpContext. Each
 * test fills one OperationInput with the two sides, an optional selection and the operation code,
 * then runs it, sometimes twice. The texts are set to "T<number>", so a question reads as its
 * request code and text number, for example "3:T70".
 */
#include "fileops/operations.h"
#include "fs_fixture.h"

#include <deque>

using namespace zev;
using namespace zev::fileops;

namespace {

// Records the questions and answers them from a script (Yes when the script runs out).
struct FakeHost : OperationHost {
    // Scripted replies, taken from the front one per question that is not a plain message.
    std::deque<int> answers;
    // Every question as (request code, text), in the order asked; Messages() formats these.
    std::vector<std::pair<int, QString>> asked;
    // Holds only the set from the latest ReleaseSelection call, because each call replaces it.
    QSet<QString> released;
    // Plain messages never use up a scripted answer. Once the script is empty, a yes/no request
    // gets kResultOk and any other request gets kResultYes, so a second run with no script
    // confirms.
    int Ask(int request, const QString& text) override {
        asked.emplace_back(request, text);
        if (request == kRequestMessage || answers.empty())
            return request == kRequestYesNo ? kResultOk : kResultYes;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ReleaseSelection(const QSet<QString>& done) override { released = done; }
    // A default environment, so archive work uses no external packer.
    ArchiveEnvironment Archives() override { return {}; }
};

struct Operations : FsFixture {
    FakeHost host;
    OperationInput in;
    OpContext ctx;

    void SetUp() override {
        FsFixture::SetUp();
        // Only these text numbers are filled in, and the expected messages below use them.
        for (int t : {70, 71, 72, 73, 74, 75, 76, 164, 165})
            in.Texts[t] = QStringLiteral("T%1").arg(t);
    }
    QString Q(const QByteArray& rel) const { return QFile::decodeName(P(rel)); }
    // side 1 shows folder rel with its cursor on cursorName; side 2 shows target.
    void Sides(const QByteArray& source, const QString& cursorName, const QByteArray& target) {
        // Side paths end with a slash, as the operation expects a folder prefix.
        in.Sides[0].Path = Q(source) + u'/';
        in.Sides[0].CursorName = cursorName;
        in.Sides[0].CursorNative = cursorName.toUtf8();
        in.Sides[1].Path = Q(target) + u'/';
        // Side 2's rows are read from disk when Sides is called, so create target entries before
        // calling it.
        in.Sides[1].RowNames = List(target);
    }
    void Select(const QByteArray& dir, const QString& name) {
        // A selection entry is its folder with a trailing slash, its display name and its native
        // bytes.
        in.Selection.push_back({Q(dir) + u'/', name, name.toUtf8()});
    }
    QStringList Messages() const {
        QStringList out;
        for (const auto& [request, text] : host.asked)
            out << QString::number(request) + u':' + text;
        return out;
    }
};

} // namespace

// Copying or moving "a" into "a" or "a/b" is refused with its own text, while "ab" is accepted.
// The check compares whole path components, not a string prefix. The accepted copy is what leaves
// "ab/a/b" behind.
TEST_F(Operations, FolderIntoItselfIsRefusedComponentWise) {
    const struct {
        int code;
        const char* target;
        const char* message; // empty: copied
    } cases[] = {
        {kOpCopyToSide2, "a", "3:T70"}, {kOpCopyToSide2, "a/b", "3:T71"}, {kOpCopyToSide2, "ab", ""},
        {kOpMoveToSide2, "a", "3:T73"}, {kOpMoveToSide2, "a/b", "3:T74"},
    };
    Dir("a");
    Dir("a/b");
    Dir("ab");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Only the questions are reset between cases; ctx keeps collecting errors, and the final
        // check expects none across all cases.
        host.asked.clear();
        in.Code = c.code;
        Sides("", QStringLiteral("a"), c.target);
        RunFileOperation(host, ctx, in);
        EXPECT_EQ(Messages().join(u'|').toStdString(), c.message);
    }
    EXPECT_TRUE(Exists("ab/a/b"));
    EXPECT_TRUE(Exists("a/b"));
    EXPECT_TRUE(ctx.Errors.empty());
}

TEST_F(Operations, RefusedEntryIsLeftOutAndTheRestIsCopied) {
    Dir("a");
    Write("x.txt", "x");
    Select("", QStringLiteral("a"));
    Select("", QStringLiteral("x.txt"));
    in.Code = kOpCopyToSide2;
    Sides("", {}, "a");
    RunFileOperation(host, ctx, in);
    // One refusal message is shown for "a", and only x.txt counts as done and is released.
    EXPECT_EQ(Messages(), QStringList{"3:T70"});
    EXPECT_EQ(Read("a/x.txt"), "x");
    EXPECT_EQ(host.released, QSet<QString>{Q("x.txt")});
}

// The answer scripts are traced over c1, c2 and c3. With {No, Yes, Closed}, c1 is kept and c2 and
// c3 are overwritten after three questions. With {Yes, NoToAll}, c1 is overwritten and c2 answers
// for c3 as well, so only two questions are asked.
TEST_F(Operations, OverwriteAnswers) {
    const struct {
        std::vector<int> answers;
        int questions;
        const char* copied; // which of c1 c2 c3 got the new content
    } cases[] = {
        {{kResultNoToAll}, 1, "---"},
        {{kResultAll}, 1, "ccc"},
        {{kResultNo, kResultYes, kResultClosed}, 3, "-cc"},
        {{kResultYes, kResultNoToAll}, 2, "c--"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QByteArray base = "run" + QByteArray::number(n++);
        Dir(base);
        Dir(base + "/src");
        Dir(base + "/dst");
        in.Selection.clear();
        for (const char* name : {"c1", "c2", "c3", "fresh"}) {
            Write(base + "/src/" + name, "new");
            if (name[0] == 'c')
                Write(base + "/dst/" + name, "old");
            Select(base + "/src", QString::fromLatin1(name));
        }
        // "FRESH" differs from "fresh" only in case, so it is no collision: "fresh" is written
        // without a question and the question count leaves it out.
        Write(base + "/dst/FRESH", "case differs: no question");
        host.asked.clear();
        host.answers.assign(c.answers.begin(), c.answers.end());
        in.Code = kOpCopyToSide2;
        Sides(base + "/src", {}, base + "/dst");
        RunFileOperation(host, ctx, in);
        EXPECT_EQ(int(host.asked.size()), c.questions);
        // An overwrite question is text 72 followed by four spaces and the entry name.
        EXPECT_EQ(host.asked.front().second, QStringLiteral("T72    c1"));
        QByteArray got;
        for (const char* name : {"c1", "c2", "c3"})
            got += Read(base + "/dst/" + name) == "new" ? 'c' : '-';
        EXPECT_EQ(got, c.copied);
        EXPECT_EQ(Read(base + "/dst/fresh"), "new");
    }
    EXPECT_TRUE(ctx.Errors.empty());
}

// With no selection the cursor entry is the source. The same input is run twice: No leaves both
// files, then Yes finishes the move and removes the source.
TEST_F(Operations, SingleSourceOverwriteNoLeavesTarget) {
    Dir("s");
    Dir("t");
    Write("s/f", "new");
    Write("t/f", "old");
    host.answers = {kResultNo};
    in.Code = kOpMoveToSide2;
    Sides("s", QStringLiteral("f"), "t");
    RunFileOperation(host, ctx, in);
    EXPECT_EQ(Read("t/f"), "old");
    EXPECT_EQ(Read("s/f"), "new");
    host.answers = {kResultYes};
    RunFileOperation(host, ctx, in);
    EXPECT_EQ(Read("t/f"), "new");
    EXPECT_FALSE(Exists("s/f"));
}

TEST_F(Operations, DeleteAsksWithTheCountAndTrashesOrDeletes) {
    // Points the home trash into the fixture, so trashed items land in share/Trash; it is unset at
    // the end.
    qputenv("XDG_DATA_HOME", P("share"));
    Dir("share");
    for (const char* name : {"a", "b", "c"})
        Write(name, name);
    for (const char* name : {"a", "b", "c"})
        Select("", QString::fromLatin1(name));
    in.Code = kOpDelete;
    host.answers = {kResultNo};
    RunFileOperation(host, ctx, in);
    // The question says where the items go: the trash (T164) or for good (T165).
    EXPECT_EQ(Messages(), QStringList{"4:T75  3 T76\nT164"});
    EXPECT_TRUE(Exists("a") && Exists("b") && Exists("c"));
    // The script is now empty, so the default Yes confirms and all three go to the trash.
    RunFileOperation(host, ctx, in);
    EXPECT_FALSE(Exists("a") || Exists("b") || Exists("c"));
    EXPECT_EQ(List("share/Trash/files"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(host.released.size(), 3);

    // Without a selection: the cursor row, asked with its path, removed for good.
    in.Selection.clear();
    host.asked.clear();
    Dir("gone");
    Sides("", QStringLiteral("gone"), "share");
    // Switches the active side for the cursor-only delete that follows.
    in.ActiveSide = 1;
    in.Code = kOpDeleteForGood;
    RunFileOperation(host, ctx, in);
    // With one cursor entry the question names its full path instead of a count, and T165 marks
    // removal for good; the trash still holds only three entries.
    EXPECT_EQ(Messages(), QStringList{"4:T75  " + Q("gone") + "\nT165"});
    EXPECT_FALSE(Exists("gone"));
    EXPECT_EQ(List("share/Trash/files").size(), 3);
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(Operations, FailuresKeepTheEntrySelectedAndTheSource) {
    Dir("s");
    Dir("t");
    Write("s/ok", "1");
    Write("s/bad", "2");
    Select("s", QStringLiteral("ok"));
    Select("s", QStringLiteral("bad"));
    // The fault returns ENOSPC only for writes to t/bad, so the copy of "ok" succeeds.
    ctx.Fault = [&](FaultPoint p, const QByteArray& path) { return p == FaultPoint::Write && path == P("t/bad") ? ENOSPC : 0; };
    in.Code = kOpCopyToSide2;
    Sides("s", {}, "t");
    RunFileOperation(host, ctx, in);
    ASSERT_EQ(ctx.Errors.size(), 1u);
    EXPECT_EQ(ctx.Errors[0].File, P("t/bad"));
    // The failed copy leaves nothing under t/bad, and "bad" is not released, so it stays selected.
    EXPECT_EQ(List("t"), QStringList{"ok"});
    EXPECT_EQ(host.released, QSet<QString>{Q("s/ok")});
}

// The archive routines are called with the member lists; a failing one is reported and the
// sources of a move stay.
TEST_F(Operations, ArchiveTargetsAndSourcesGoThroughTheArchiveRoutines) {
    Dir("t");
    Write("t/a.zip", "not really a zip");
    Write("x.txt", "x");
    Select("", QStringLiteral("x.txt"));
    in.Code = kOpMoveToSide2;
    in.Sides[0].Path = Q("") + u'/';
    // The target side points inside t/a.zip. The file is not a valid ZIP, so the archive routine
    // fails and the error names the archive.
    in.Sides[1].Path = Q("t/a.zip") + QStringLiteral("/sub/");
    in.Sides[1].ArchiveMode = 2;
    RunFileOperation(host, ctx, in);
    ASSERT_EQ(ctx.Errors.size(), 1u);
    EXPECT_EQ(ctx.Errors[0].File, P("t/a.zip"));
    EXPECT_TRUE(Exists("x.txt"));
    EXPECT_TRUE(host.released.isEmpty());
}
