// The file commands through archives, as the file-operation worker runs them: every command
// at every depth, each result read back member by member with programs that share no code
// with ours (unzip, and for RAR a stand-in packer that keeps a list of what it was told).

#include "fileops/operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>

using namespace zev;
using namespace zev::fileops;

namespace {

const QString kFixtures = QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/");

bool WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Entry {
    QString Name; // ending in "/": a folder
    QByteArray Data;
    bool Symlink = false;
};

bool MakeZip(const QString& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const Entry& e : entries) {
        const QByteArray name = e.Name.toUtf8();
        zip_int64_t index;
        if (e.Name.endsWith('/')) {
            index = zip_dir_add(z, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(z, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
            index = zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0) {
            zip_discard(z);
            return false;
        }
        if (e.Symlink)
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    return zip_close(z) == 0;
}

QByteArray Exec(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// unzip's own view of an archive: its member names, sorted.
QStringList UnzipNames(const QString& zip) {
    QStringList names = QString::fromUtf8(Exec("unzip", {"-Z1", zip})).split('\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QByteArray UnzipMember(const QString& zip, const QString& member) {
    return Exec("unzip", {"-p", zip, member});
}

// Records the questions and answers them from a script (Yes when the script runs out).
struct FakeHost : OperationHost {
    explicit FakeHost(ArchiveServiceSettings s) : service(std::move(s)) {}
    std::deque<int> answers;
    std::vector<std::pair<int, QString>> asked;
    QSet<QString> released;
    ArchiveService service;
    int Ask(int request, const QString& text) override {
        asked.emplace_back(request, text);
        if (request == kRequestMessage || answers.empty())
            return request == kRequestYesNo ? kResultOk : kResultYes;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ReleaseSelection(const QSet<QString>& done) override { released = done; }
    ArchiveService& Archives() override { return service; }
};

// One place a command acts in: a folder inside it holding k.txt, and how to read it back.
struct Place {
    const char* Name;
    // Makes the archives below root; returns the folder (virtual path, ending in "/").
    std::function<QString(const QString& root)> Make;
    // The members of the archive that holds the folder, by an independent reader.
    std::function<QStringList(const QString& root)> Members;
    // The content of a member of that archive.
    std::function<QByteArray(const QString& root, const QString& member)> Content;
    // What else must be exactly as it was (the outer archive around a nested one).
    std::function<QStringList(const QString& root)> Around;
    QStringList AroundExpected;
};

class ArchiveCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        // A stand-in for the rar packer: records its calls and keeps the archive's member list
        // in "r.rar.members" beside it, changed as the packer would change the archive (it is
        // handed a copy of r.rar under a temporary name, the one RAR these tests change).
        ASSERT_TRUE(WriteFile(root + "rar",
                              "#!/bin/sh\n"
                              "d=$(dirname \"$0\")\n"
                              "printf '%s\\n' \"$*\" >> \"$d/calls\"\n"
                              "cmd=$1; shift; ap=\n"
                              "while [ \"$1\" != -- ]; do case $1 in -ap*) ap=${1#-ap};; esac; shift; done\n"
                              "shift; m=\"$(dirname \"$1\")/r.rar.members\"; shift\n"
                              "case $cmd in\n"
                              "a|u) for f in \"$@\"; do n=\"$ap$(basename \"$f\")\"; grep -qxF \"$n\" \"$m\" || "
                              "echo \"$n\" >> \"$m\"; cp \"$f\" \"$m.last\"; done;;\n"
                              "d) for f in \"$@\"; do grep -vxF \"$f\" \"$m\" | grep -v \"^$f/\" > \"$m.new\"; "
                              "mv \"$m.new\" \"$m\"; done;;\n"
                              "esac\n"
                              "exit 0\n"));
        QFile(root + "rar").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ArchiveServiceSettings s;
        s.TempFolder = root + "temp/";
        s.WinRAR = root + "rar";
        s.use_WinRAR = true;
        host = std::make_unique<FakeHost>(s);
        QDir().mkpath(root + "temp/ex");
        QDir().mkpath(root + "temp/ps");
        in.TempFolder = root + "temp/";
        for (int t : {70, 71, 72, 73, 74, 75, 76})
            in.Texts[t] = QStringLiteral("T%1").arg(t);
    }
    void Side(int side, const QString& folder, const QString& cursor) {
        SideSnapshot& s = in.Sides[size_t(side - 1)];
        s.Path = folder;
        s.ArchiveMode = ArchiveService::ChainOf(folder).isEmpty() ? 0 : 2;
        s.CursorName = cursor;
        s.CursorNative = cursor.toUtf8();
    }
    void Run(int code) {
        in.Code = code;
        RunFileOperation(*host, ctx, in);
    }
    QString Errors() const {
        QStringList out;
        for (const OpError& e : ctx.Errors)
            out << e.Text();
        return out.join('\n');
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<FakeHost> host;
    OperationInput in;
    OpContext ctx;
};

QStringList RarMembers(const QString& root) {
    QStringList names = QString::fromUtf8(ReadFile(root + "r.rar.members")).split('\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

std::vector<Place> Places() {
    return {
        {"plain",
         [](const QString& root) {
             WriteFile(root + "p/in/k.txt", "k");
             return root + "p/in/";
         },
         [](const QString& root) {
             QStringList names = QDir(root + "p/in").entryList(QDir::Files);
             for (QString& n : names)
                 n.prepend("in/");
             return names;
         },
         [](const QString& root, const QString& m) { return ReadFile(root + "p/" + m); }, nullptr, {}},
        {"ZIP",
         [](const QString& root) {
             MakeZip(root + "a.zip", {{"in/", {}}, {"in/k.txt", "k"}, {"other.txt", "o"}});
             return root + "a.zip/in/";
         },
         [](const QString& root) { return UnzipNames(root + "a.zip"); },
         [](const QString& root, const QString& m) { return UnzipMember(root + "a.zip", m); }, nullptr, {}},
        {"ZIP in ZIP",
         [](const QString& root) {
             MakeZip(root + "b.zip", {{"in/", {}}, {"in/k.txt", "k"}, {"other.txt", "o"}});
             MakeZip(root + "n.zip", {{"in/", {}}, {"in/b.zip", ReadFile(root + "b.zip")}, {"z.txt", "z"}});
             QFile::remove(root + "b.zip");
             return root + "n.zip/in/b.zip/in/";
         },
         [](const QString& root) {
             WriteFile(root + "check.zip", UnzipMember(root + "n.zip", "in/b.zip"));
             return UnzipNames(root + "check.zip");
         },
         [](const QString& root, const QString& m) {
             WriteFile(root + "check.zip", UnzipMember(root + "n.zip", "in/b.zip"));
             return UnzipMember(root + "check.zip", m);
         },
         [](const QString& root) { return UnzipNames(root + "n.zip"); },
         {"in/", "in/b.zip", "z.txt"}},
        {"RAR",
         [](const QString& root) {
             QFile::copy(kFixtures + "rar/rar4_basic.rar", root + "r.rar");
             // What the archive holds, read by bsdtar, not by us.
             QStringList names = QString::fromUtf8(Exec("bsdtar", {"-tf", root + "r.rar"})).split('\n', Qt::SkipEmptyParts);
             WriteFile(root + "r.rar.members", names.join('\n').toUtf8() + '\n');
             return root + "r.rar/testdir/";
         },
         RarMembers,
         [](const QString& root, const QString& m) {
             // The packer was handed a file of the member's name: its content is what went in.
             return RarMembers(root).contains(m) ? ReadFile(root + "r.rar.members.last") : QByteArray("<missing>");
         },
         nullptr, {}},
    };
}

} // namespace

// Copy in, move in, copy out, move out, delete and update at every depth: the archive that
// holds the folder changes exactly as asked, and an outer archive only by its inner one.
TEST_F(ArchiveCommands, EveryCommandAtEveryDepth) {
    enum Command { CopyIn, MoveIn, CopyOut, MoveOut, Delete, Update };
    const char* commandNames[] = {"copy in", "move in", "copy out", "move out", "delete", "update"};
    const OperationInput fresh = in;
    for (const Place& place : Places()) {
        for (const Command command : {CopyIn, MoveIn, CopyOut, MoveOut, Delete, Update}) {
            if (command == Update && place.Name == std::string("plain"))
                continue; // nothing to update outside archives
            in = fresh;
            SCOPED_TRACE(std::string(place.Name) + ": " + commandNames[command]);
            QTemporaryDir caseDir;
            ASSERT_TRUE(caseDir.isValid());
            const QString base = caseDir.path() + "/";
            // The stand-in packer and the temporary folder stay in the fixture's folder.
            const QString folder = place.Make(base);
            const QString member = place.Name == std::string("RAR") ? "testdir/test.txt" : "in/k.txt";
            const QString memberName = member.mid(member.lastIndexOf('/') + 1);
            const QString inside = place.Name == std::string("RAR") ? "testdir/" : "in/";
            QStringList before = place.Members(base);
            ctx = OpContext();
            host->asked.clear();
            ASSERT_TRUE(WriteFile(base + "src/new.txt", "new"));
            QDir().mkpath(base + "out");
            QStringList expected = before;
            switch (command) {
            case CopyIn:
            case MoveIn:
                Side(1, base + "src/", "new.txt");
                Side(2, folder, {});
                Run(command == CopyIn ? kOpCopyToSide2 : kOpMoveToSide2);
                expected << inside + "new.txt";
                EXPECT_EQ(QFileInfo::exists(base + "src/new.txt"), command == CopyIn);
                break;
            case CopyOut:
            case MoveOut:
                Side(1, folder, memberName);
                Side(2, base + "out/", {});
                Run(command == CopyOut ? kOpCopyToSide2 : kOpMoveToSide2);
                EXPECT_FALSE(ReadFile(base + "out/" + memberName).startsWith("<missing>"));
                if (command == MoveOut)
                    expected.removeAll(member);
                break;
            case Delete:
                Side(1, folder, memberName);
                in.ActiveSide = 1;
                Run(kOpDeleteForGood);
                expected.removeAll(member);
                break;
            case Update: {
                ASSERT_TRUE(WriteFile(base + "edit/" + memberName, "updated"));
                ArchiveService& s = host->service;
                const ArchiveResult r = s.Update(s.Environment(), folder + memberName, base + "edit/" + memberName);
                EXPECT_TRUE(r.Ok) << r.Error.toStdString();
                EXPECT_EQ(place.Content(base, member), "updated");
                break;
            }
            }
            EXPECT_EQ(Errors().toStdString(), "");
            expected.removeDuplicates();
            expected.sort();
            EXPECT_EQ(place.Members(base), expected);
            if (command == CopyIn || command == MoveIn) {
                EXPECT_EQ(place.Content(base, inside + "new.txt"), "new");
            }
            if (place.Around) {
                EXPECT_EQ(place.Around(base), place.AroundExpected);
            }
        }
    }
}

// A folder moved out of an archive with a link in it: the files arrive and leave the archive;
// the link cannot be unpacked, is reported, and stays with its folder.
TEST_F(ArchiveCommands, MoveOutLeavesWhatDidNotArrive) {
    ASSERT_TRUE(MakeZip(root + "a.zip", {{"d/", {}}, {"d/f.txt", "f"}, {"d/sub/", {}}, {"d/sub/g.txt", "g"},
                                         {"d/l", "f.txt", true}, {"e.txt", "e"}}));
    QDir().mkpath(root + "out");
    Side(1, root + "a.zip/", "d");
    Side(2, root + "out/", {});
    Run(kOpMoveToSide2);
    EXPECT_EQ(ReadFile(root + "out/d/f.txt"), "f");
    EXPECT_EQ(ReadFile(root + "out/d/sub/g.txt"), "g");
    EXPECT_EQ(UnzipNames(root + "a.zip"), (QStringList{"d/", "d/l", "e.txt"}));
    EXPECT_TRUE(Errors().contains("a.zip/d/l")) << Errors().toStdString();
}

// A command that cannot succeed asks nothing: copying into an archive that cannot be changed
// refuses before the overwrite question, and so does moving or deleting out of one.
TEST_F(ArchiveCommands, UnchangeableArchivesRefuseBeforeAnyQuestion) {
    ASSERT_TRUE(WriteFile(root + "src/k.txt", "k"));
    QFile::copy(kFixtures + "rar/rar4_basic.rar", root + "r.rar");
    ASSERT_EQ(Exec("bsdtar", {"-cf", root + "t.tar", "-C", root + "src", "k.txt"}), QByteArray());
    const QByteArray tarBefore = ReadFile(root + "t.tar");
    ArchiveServiceSettings noPacker;
    noPacker.TempFolder = root + "temp/";
    host->service.Configure(noPacker);
    const struct {
        const char* what;
        int code;
        QString from, cursor, to;
        QStringList targetRows;
    } cases[] = {
        {"copy into a tar", kOpCopyToSide2, root + "src/", "k.txt", root + "t.tar/", {"k.txt"}},
        {"copy into a RAR without the packer", kOpCopyToSide2, root + "src/", "k.txt", root + "r.rar/", {"k.txt"}},
        {"move out of a tar", kOpMoveToSide2, root + "t.tar/", "k.txt", root + "src/", {"k.txt"}},
        {"delete in a RAR without the packer", kOpDeleteForGood, root + "r.rar/", "test.txt", root + "src/", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx = OpContext();
        host->asked.clear();
        Side(1, c.from, c.cursor);
        Side(2, c.to, {});
        in.Sides[1].RowNames = c.targetRows;
        in.ActiveSide = 1;
        Run(c.code);
        EXPECT_TRUE(host->asked.empty()) << host->asked.front().second.toStdString();
        EXPECT_FALSE(ctx.Errors.empty());
    }
    EXPECT_EQ(ReadFile(root + "t.tar"), tarBefore);
    EXPECT_EQ(ReadFile(root + "src/k.txt"), "k");
    EXPECT_FALSE(QFileInfo::exists(root + "calls"));
}

// Rows of search results name their files by their whole paths below "/": a member of an
// archive among them is copied, moved and deleted through its archive, at any depth, from the
// cursor row as from a selection; the overwrite question asks about the name the copy takes.
TEST_F(ArchiveCommands, SearchResultRowsInsideArchives) {
    enum Command { CopyOut, MoveOut, Delete };
    const struct {
        const char* what;
        const char* place; // index into Places() by name
        Command command;
        bool selected;
    } cases[] = {
        {"copy out of a ZIP", "ZIP", CopyOut, false},
        {"move out of a ZIP", "ZIP", MoveOut, false},
        {"delete in a ZIP", "ZIP", Delete, false},
        {"copy out of a ZIP in a ZIP, selected", "ZIP in ZIP", CopyOut, true},
        {"move out of a ZIP in a ZIP", "ZIP in ZIP", MoveOut, false},
        {"delete in a ZIP in a ZIP, selected", "ZIP in ZIP", Delete, true},
    };
    const OperationInput fresh = in;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in = fresh;
        ctx = OpContext();
        host->asked.clear();
        QTemporaryDir caseDir;
        ASSERT_TRUE(caseDir.isValid());
        const QString base = caseDir.path() + "/";
        const std::vector<Place> places = Places();
        const auto place = std::find_if(places.begin(), places.end(),
                                        [&](const Place& p) { return std::string(p.Name) == c.place; });
        ASSERT_NE(place, places.end());
        const QString folder = place->Make(base);
        const QString row = (folder + "k.txt").mid(1); // the results side's row: the path below "/"
        QStringList expected = place->Members(base);
        QDir().mkpath(base + "out");
        Side(1, "/", c.selected ? QString() : row);
        in.Sides[0].ArchiveMode = 0;
        if (c.selected)
            in.Selection.push_back({"/", row, row.toUtf8()});
        Side(2, base + "out/", {});
        in.ActiveSide = 1;
        Run(c.command == CopyOut ? kOpCopyToSide2 : c.command == MoveOut ? kOpMoveToSide2 : kOpDeleteForGood);
        EXPECT_EQ(Errors().toStdString(), "");
        EXPECT_EQ(ReadFile(base + "out/k.txt"), c.command == Delete ? "<missing>" : "k");
        if (c.command != CopyOut)
            expected.removeAll("in/k.txt");
        EXPECT_EQ(place->Members(base), expected);
        if (place->Around) {
            EXPECT_EQ(place->Around(base), place->AroundExpected);
        }
        if (c.selected) {
            EXPECT_TRUE(host->released.contains(folder + "k.txt"));
        }
    }

    // A selection of results, one in an archive and one on disk, into a folder that holds a file
    // of the member's name: one question, about "k.txt"; "No" keeps the old file there.
    in = fresh;
    ctx = OpContext();
    host->asked.clear();
    host->answers = {kResultNo};
    ASSERT_TRUE(MakeZip(root + "s.zip", {{"in/", {}}, {"in/k.txt", "member"}}));
    ASSERT_TRUE(WriteFile(root + "disk/d.txt", "d"));
    ASSERT_TRUE(WriteFile(root + "dst/k.txt", "old"));
    Side(1, "/", {});
    in.Sides[0].ArchiveMode = 0;
    for (const QString& row : {(root + "s.zip/in/k.txt").mid(1), (root + "disk/d.txt").mid(1)})
        in.Selection.push_back({"/", row, row.toUtf8()});
    Side(2, root + "dst/", {});
    in.Sides[1].RowNames = {"k.txt"};
    Run(kOpCopyToSide2);
    ASSERT_EQ(host->asked.size(), 1u);
    EXPECT_EQ(host->asked.front().second, "T72    k.txt");
    EXPECT_EQ(ReadFile(root + "dst/k.txt"), "old");
    EXPECT_EQ(ReadFile(root + "dst/d.txt"), "d");
    EXPECT_EQ(Errors().toStdString(), "");
}
