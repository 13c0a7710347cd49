// Kill-point tests: an operation runs in a child process that stops itself with SIGKILL at a
// named point of its writes (copying, extraction, ZIP commits, the journal). Afterwards: the
// source is intact, every file under a final name is whole (old or new content, never a
// part), an archive is byte-identical or fully updated, and once the next start swept the
// journal no temporary file is left anywhere.

#include "archives/archive_ops.h"
#include "fs_fixture.h"
#include "platform/temp_journal.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>

#include <zip.h>

using namespace zev;

namespace {

struct KillCase {
    const char* point;
    int nth;
};

// Every entry below folder by relative path: a file's content, "<dir>" or "<link>".
QMap<QString, QByteArray> Tree(const QString& folder) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(folder.size() + 1);
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            tree[rel] = "<link>";
        else if (info.isDir())
            tree[rel] = "<dir>";
        else {
            QFile f(path);
            tree[rel] = f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>";
        }
    }
    return tree;
}

QStringList TempNamesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (IsTempName(QFile::encodeName(it.fileName())))
            found << it.filePath();
    }
    return found;
}

// The members of a ZIP read back with the consistency checks on; nullopt when it is damaged.
std::optional<QMap<QString, QByteArray>> ZipMembers(const QString& archive) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z)
        return std::nullopt;
    QMap<QString, QByteArray> members;
    bool ok = true;
    for (zip_int64_t i = 0; ok && i < zip_get_num_entries(z, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        QByteArray data;
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            char buf[65536];
            zip_int64_t n;
            while ((n = zip_fread(f, buf, sizeof buf)) > 0)
                data.append(buf, qsizetype(n));
            ok = n == 0;
            zip_fclose(f);
        } else {
            ok = false;
        }
        members[name] = data;
    }
    zip_discard(z);
    if (!ok)
        return std::nullopt;
    return members;
}

struct KillPoints : FsFixture {
    QString journal;

    void SetUp() override {
        FsFixture::SetUp();
        journal = QFile::decodeName(P("journal"));
        Dir("journal");
    }
    QString Q(const QByteArray& rel) const { return QFile::decodeName(P(rel)); }

    // A tree of a few files, one of them larger than a copy step of the buffered path.
    void MakeTree(const QByteArray& rel) {
        Dir(rel);
        Dir(rel + "/sub");
        Write(rel + "/a", QByteArray(100000, 'a'));
        Write(rel + "/sub/b", QByteArray(3 << 20, 'b'));
        Write(rel + "/sub/c", "c");
    }

    // Runs the child; true when it was killed at the point (a point never reached fails).
    void RunKilled(const KillCase& c, const QStringList& args) {
        QProcess child;
        child.start(QStringLiteral(KILL_CHILD), QStringList{journal, c.point, QString::number(c.nth)} + args);
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "not killed at " << c.point << " #" << c.nth << ": exit " << child.exitCode() << " "
            << child.readAllStandardError().toStdString();
    }

    // What the next start does: the dead child's journal names its leftovers.
    void SweepAndExpectNoLeftovers() {
        TempJournal::Sweep(QFile::encodeName(journal));
        EXPECT_EQ(TempNamesBelow(Q("")), QStringList());
        EXPECT_EQ(QDir(journal).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

// Every file under a final name in target is whole: the source's content or, where a file was
// there before, its old content.
void ExpectWholeFiles(const QMap<QString, QByteArray>& target, const QMap<QString, QByteArray>& source,
                      const QMap<QString, QByteArray>& before) {
    for (auto it = target.constBegin(); it != target.constEnd(); ++it) {
        if (IsTempName(QFile::encodeName(it.key().section('/', -1))))
            continue;
        const bool asSource = source.contains(it.key()) && source[it.key()] == it.value();
        const bool asBefore = before.contains(it.key()) && before[it.key()] == it.value();
        EXPECT_TRUE(asSource || asBefore)
            << it.key().toStdString() << " holds " << it.value().size() << " bytes";
    }
}

} // namespace

TEST_F(KillPoints, CopyAndMoveLeaveWholeFilesAndTheSource) {
    const KillCase cases[] = {{"copy.write", 1},  {"copy.write", 2},  {"copy.fsync", 1},
                              {"copy.rename", 1}, {"copy.rename", 2}, {"journal.clear", 1}};
    for (const char* op : {"copy", "move"}) {
        for (const KillCase& c : cases) {
            SCOPED_TRACE(std::string(op) + " " + c.point + " #" + std::to_string(c.nth));
            const QByteArray base = QByteArray(op) + '-' + c.point + QByteArray::number(c.nth);
            Dir(base);
            MakeTree(base + "/tree");
            Dir(base + "/dst");
            Dir(base + "/dst/tree");
            Write(base + "/dst/tree/a", "old a"); // a file the copy replaces
            const auto source = Tree(Q(base + "/tree"));
            const auto before = Tree(Q(base + "/dst/tree"));
            RunKilled(c, {op, Q(base + "/tree"), Q(base + "/dst")});
            EXPECT_EQ(Tree(Q(base + "/tree")), source);
            ExpectWholeFiles(Tree(Q(base + "/dst/tree")), source, before);
        }
    }
    SweepAndExpectNoLeftovers();
}

TEST_F(KillPoints, ExtractionLeavesWholeFilesOnly) {
    MakeTree("tree");
    const QString zip = Q("t.zip");
    ASSERT_TRUE(AddToArchive({}, zip, {Q("tree")}, QString()).Ok);
    const auto source = Tree(Q("tree"));
    const KillCase cases[] = {{"extract.write", 1},  {"extract.write", 3},  {"extract.fsync", 2},
                              {"extract.rename", 1}, {"extract.rename", 3}, {"journal.clear", 2}};
    for (const KillCase& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " #" + std::to_string(c.nth));
        const QByteArray out = QByteArray("out-") + c.point + QByteArray::number(c.nth);
        Dir(out);
        Dir(out + "/tree");
        Write(out + "/tree/a", "old a");
        const auto before = Tree(Q(out + "/tree"));
        RunKilled(c, {"extract", zip, Q(out)});
        ExpectWholeFiles(Tree(Q(out + "/tree")), source, before);
    }
    SweepAndExpectNoLeftovers();
}

TEST_F(KillPoints, ZipChangesLeaveTheOldArchiveOrTheWholeNewOne) {
    MakeTree("tree");
    Write("new", QByteArray(1 << 20, 'n'));
    const QString original = Q("orig.zip");
    ASSERT_TRUE(AddToArchive({}, original, {Q("tree")}, QString()).Ok);
    QFile f(original);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = f.readAll();
    const auto oldMembers = ZipMembers(original);
    ASSERT_TRUE(oldMembers);
    auto added = *oldMembers;
    added["new"] = QByteArray(1 << 20, 'n');
    auto deleted = *oldMembers;
    for (const QString& m : deleted.keys())
        if (m.startsWith("tree/sub"))
            deleted.remove(m);

    const struct {
        const char* op;
        KillCase kill;
    } cases[] = {
        {"zipadd", {"zip.write", 1}},  {"zipadd", {"zip.write", 6}},     {"zipadd", {"zip.fsync", 1}},
        {"zipadd", {"zip.rename", 1}}, {"zipadd", {"journal.clear", 1}}, {"zipdel", {"zip.write", 2}},
        {"zipdel", {"zip.rename", 1}}, {"zipdel", {"journal.clear", 1}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.kill.point + " #" + std::to_string(c.kill.nth));
        const QString zip = Q("z" + QByteArray::number(n++) + ".zip");
        ASSERT_TRUE(QFile::copy(original, zip));
        const bool add = QByteArrayView(c.op) == "zipadd";
        RunKilled(c.kill, {c.op, zip, add ? Q("new") : QStringLiteral("tree/sub")});
        QFile z(zip);
        ASSERT_TRUE(z.open(QIODevice::ReadOnly));
        if (z.readAll() == originalBytes)
            continue;
        const auto members = ZipMembers(zip);
        ASSERT_TRUE(members) << "a damaged archive under the archive's name";
        EXPECT_EQ(*members, add ? added : deleted);
    }
    SweepAndExpectNoLeftovers();
}

// A RAR change through the packer, killed while the packer rewrites (the stand-in packer kills
// the program half-way) or around the replacement: the archive keeps its old bytes or holds the
// packer's whole result, and the packer's copy is swept.
TEST_F(KillPoints, RarChangesLeaveTheOldArchiveOrThePackersWholeResult) {
    Write("rar", "#!/bin/sh\n"
                 "while [ \"$1\" != -- ]; do shift; done\n"
                 "printf 'half' >> \"$2\"\n"
                 "[ -e \"$(dirname \"$0\")/die\" ] && kill -9 $PPID\n"
                 "printf 'done' >> \"$2\"\n");
    QFile(Q("rar")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const KillCase cases[] = {{"none", 1}, {"rar.fsync", 1}, {"rar.rename", 1}, {"journal.clear", 1}};
    int n = 0;
    for (const KillCase& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " #" + std::to_string(c.nth));
        const bool inPacker = QByteArrayView(c.point) == "none";
        if (inPacker)
            Write("die", "");
        else
            QFile::remove(Q("die"));
        const QString rar = Q("r" + QByteArray::number(n++) + ".rar");
        Write(QFile::encodeName(rar.section('/', -1)), "old");
        RunKilled(c, {"rardel", Q("rar"), rar, "a.txt"});
        QFile r(rar);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly));
        const QByteArray bytes = r.readAll();
        EXPECT_TRUE(bytes == "old" || bytes == "oldhalfdone") << bytes.toStdString();
        if (QByteArrayView(c.point) != "journal.clear") {
            EXPECT_EQ(bytes, "old");
        }
    }
    SweepAndExpectNoLeftovers();
}

// The journal removes only what it names, and only the program's own temporary names: a
// journal damaged or edited to name a user's file leaves that file alone.
TEST_F(KillPoints, SweepRemovesOnlyTheTemporaryFilesItNames) {
    Write("keep", "mine");
    Write(".zev-tmp-unrecorded", "not in any journal");
    Write(".zev-tmp-x-1", "left by a crash");
    Write("journal/dead.journal", "+" + P("keep") + "\n+" + P(".zev-tmp-x-1") + "\n+" + P(".zev-tmp-x-2") +
                                      "\n-" + P(".zev-tmp-x-2") + "\n");
    // A running instance's journal (locked) is left as it is, with its files.
    ASSERT_TRUE(TempJournal::Start(QFile::encodeName(journal)));
    Write(".zev-tmp-live", "in flight");
    TempJournal::Record(P(".zev-tmp-live"));
    const QList<QByteArray> removed = TempJournal::Sweep(QFile::encodeName(journal));
    EXPECT_EQ(removed, QList<QByteArray>{P(".zev-tmp-x-1")});
    EXPECT_EQ(Read("keep"), "mine");
    EXPECT_TRUE(Exists(".zev-tmp-unrecorded"));
    EXPECT_TRUE(Exists(".zev-tmp-live"));
    EXPECT_FALSE(Exists("journal/dead.journal"));
    // A clean exit removes what is still in flight, and its journal.
    TempJournal::Stop();
    EXPECT_FALSE(Exists(".zev-tmp-live"));
    EXPECT_EQ(List("journal"), QStringList());
}

// A whole-file write (the Lister's save) goes through a link to the file it names and keeps
// that file's permissions; nothing else is left in the folder.
TEST_F(KillPoints, WholeFileWritesKeepLinksAndPermissions) {
    Dir("real");
    Write("real/text.txt", "old", 0640);
    Link("real/text.txt", "link.txt");
    EXPECT_EQ(WriteWholeFile(Q("link.txt"), "new"), QString());
    EXPECT_TRUE(S_ISLNK(Stat("link.txt").st_mode));
    EXPECT_EQ(Read("real/text.txt"), "new");
    EXPECT_EQ(Stat("real/text.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(List("real"), QStringList{"text.txt"});
    EXPECT_FALSE(WriteWholeFile(Q("missing/x.txt"), "x").isEmpty());
}
