// Remote folders through the one archive service and the file commands: large files and trees
// both ways (checked with cmp and diff), opening with write-back, and copies between a server
// and an archive.

#include "sshd_fixture.h"

#include "archives/archive_path.h"
#include "archives/archive_service.h"
#include "archives/write_back.h"
#include "fileops/operations.h"

#include <zip.h>

#include <gtest/gtest.h>

using namespace zev;
using namespace zev::fileops;
using namespace zev::testing;

namespace {

class RemoteService : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
        ASSERT_TRUE(local.isValid());
        root = local.path() + "/";
        QDir().mkpath(root + "tmp/ex");
        QDir().mkpath(root + "tmp/ps");
        ArchiveServiceSettings s;
        s.TempFolder = root + "tmp/";
        s.Remote = server.Options();
        service = std::make_unique<ArchiveService>(std::move(s));
    }
    ArchiveEnvironment Env() const { return service->Environment(); }
    bool Same(const QString& a, const QString& b, bool tree = false) {
        int code = -1;
        const QByteArray out = tree ? RunTool("diff", {"-r", a, b}, &code) : RunTool("cmp", {a, b}, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        return code == 0;
    }

    TestServer server;
    QTemporaryDir local;
    QString root;
    std::unique_ptr<ArchiveService> service;
};

// Each 64 KiB block carries its number, so a block out of place or twice does not compare equal.
QByteArray Numbered(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; i += 8) {
        const quint64 v = quint64(i / 65536) * 0x9E3779B97F4A7C15ull ^ quint64(i);
        memcpy(data.data() + i, &v, size_t(std::min<qint64>(8, size - i)));
    }
    return data;
}

} // namespace

TEST_F(RemoteService, CopiesA100MegabyteFileBothWays) {
    const qint64 size = 100 * 1024 * 1024 + 12345; // not a whole number of read pieces
    ASSERT_TRUE(WriteText(root + "up/big.bin", Numbered(size)));
    QStringList progress;
    ArchiveEnvironment env = Env();
    env.Progress = [&](const QString& name, int percent) { progress << name + QString::number(percent); };
    ArchiveResult r = service->Add(env, server.Url(), {root + "up/big.bin"});
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    Same(root + "up/big.bin", server.Files + "/big.bin");
    EXPECT_TRUE(progress.contains("big.bin100"));

    QStringList extracted, plain;
    MoveOutOutcome move;
    r = service->ExtractForCopy(env, {server.Url("/big.bin")}, root + "down/", extracted, plain, &move);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    Same(server.Files + "/big.bin", root + "down/big.bin");
    EXPECT_EQ(move.Arrived, QStringList{server.Url("/big.bin")});
    EXPECT_TRUE(QDir(root + "down").entryList(QDir::Files | QDir::Hidden).size() == 1); // no part file left
}

TEST_F(RemoteService, CopiesATreeOfAThousandFilesBothWays) {
    for (int d = 0; d < 10; ++d)
        for (int f = 0; f < 100; ++f)
            ASSERT_TRUE(WriteText(root + QStringLiteral("up/tree/d%1/f%2.txt").arg(d).arg(f),
                                  QByteArray::number(d * 1000 + f).repeated(f + 1)));
    QDir().mkpath(root + "up/tree/empty");
    ArchiveResult r = service->Add(Env(), server.Url(), {root + "up/tree"});
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    Same(root + "up/tree", server.Files + "/tree", true);

    QStringList extracted, plain;
    r = service->ExtractForCopy(Env(), {server.Url("/tree")}, root + "down/", extracted, plain);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    Same(server.Files + "/tree", root + "down/tree", true);

    // And deleted for good on the server.
    QStringList gone;
    r = service->Delete(Env(), {server.Url("/tree")}, &gone);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(gone, QStringList{server.Url("/tree")});
    EXPECT_FALSE(QFileInfo::exists(server.Files + "/tree"));
}

// Opening a remote file makes a copy; an edit goes back to the server when the program ends.
// When the server is gone at that moment, the copy and its edit stay for the next try.
TEST_F(RemoteService, WritesAnEditedCopyBack) {
    for (const bool serverUp : {true, false}) {
        SCOPED_TRACE(serverUp ? "server up" : "server gone");
        ASSERT_TRUE(WriteText(server.Files + "/docs/note.txt", "first"));
        QString tempName;
        ArchiveResult r = service->ExtractForOpen(Env(), server.Url("/docs/"), "note.txt", tempName);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        const QString copy = root + "tmp/" + tempName;
        EXPECT_EQ(ReadAll(copy), "first");
        ASSERT_TRUE(WriteText(copy, "edited on this machine"));
        if (!serverUp)
            server.Stop();
        QStringList reports;
        WriteBackHooks hooks;
        hooks.Ask = [](const QString&) { return true; };
        hooks.Report = [&](const QString& e) { reports << e; };
        WriteBack(*service, hooks).WriteBackCopies(tempName);
        if (serverUp) {
            EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
            EXPECT_EQ(ReadAll(server.Files + "/docs/note.txt"), "edited on this machine");
            EXPECT_FALSE(service->Copies().Find(server.Url("/docs/note.txt")));
        } else {
            EXPECT_EQ(reports.size(), 1);
            EXPECT_EQ(ReadAll(copy), "edited on this machine");
            const std::optional<TempCopy> kept = service->Copies().Find(server.Url("/docs/note.txt"));
            ASSERT_TRUE(kept);
            EXPECT_TRUE(kept->Failed);
        }
    }
}

namespace {

struct Host : OperationHost {
    explicit Host(ArchiveService& s) : service(s) {}
    ArchiveService& service;
    QStringList asked;
    int Ask(int request, const QString& text) override {
        asked << text;
        return request == kRequestYesNo ? kResultOk : kResultYes;
    }
    void ReleaseSelection(const QSet<QString>&) override {}
    ArchiveService& Archives() override { return service; }
};

QByteArray ZipMember(const QString& zip, const QString& member) {
    return RunTool("unzip", {"-p", zip, member});
}

} // namespace

// F5 between a server and a folder inside a ZIP, both ways, through the file commands as the
// window runs them: the service carries each file across the seam.
TEST_F(RemoteService, CopiesBetweenAServerAndAnArchive) {
    ASSERT_TRUE(WriteText(server.Files + "/src/from-server.txt", "remote text"));
    {
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(root + "a.zip").constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        const QByteArray data = "archived text";
        zip_dir_add(z, "in", 0);
        zip_file_add(z, "in/from-zip.txt",
                     zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    Host host(*service);
    OperationInput in;
    in.TempFolder = root + "tmp/";
    in.Sides[0] = {server.Url("/src/"),
                   ArchiveModeRemote,
                   {"from-server.txt"},
                   "from-server.txt",
                   QByteArray("from-server.txt")};
    in.Sides[1] = {
        root + "a.zip/in/", ArchiveModeZip, {"from-zip.txt"}, "from-zip.txt", QByteArray("from-zip.txt")};

    OpContext ctx;
    in.Code = kOpCopyToSide2; // server -> archive
    RunFileOperation(host, ctx, in);
    ASSERT_TRUE(ctx.Errors.empty()) << ctx.Errors.front().Text().toStdString();
    EXPECT_EQ(ZipMember(root + "a.zip", "in/from-server.txt"), "remote text");

    in.Code = kOpMoveToSide1; // archive -> server, the member leaves the archive
    in.ActiveSide = 2;
    RunFileOperation(host, ctx, in);
    ASSERT_TRUE(ctx.Errors.empty()) << ctx.Errors.front().Text().toStdString();
    EXPECT_EQ(ReadAll(server.Files + "/src/from-zip.txt"), "archived text");
    EXPECT_TRUE(ZipMember(root + "a.zip", "in/from-zip.txt").contains("filename not matched"));
    EXPECT_TRUE(QDir(root + "tmp/ex").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // F8 on the server: no trash there, and the question says the file goes for good.
    in.Texts = {{kTextDeleteToTrash, "to the trash"}, {kTextDeleteForGood, "for good"}};
    in.Code = kOpDelete;
    in.ActiveSide = 1;
    host.asked.clear();
    RunFileOperation(host, ctx, in);
    ASSERT_TRUE(ctx.Errors.empty()) << ctx.Errors.front().Text().toStdString();
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_TRUE(host.asked[0].endsWith("for good")) << host.asked[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.Files + "/src/from-server.txt"));
}
