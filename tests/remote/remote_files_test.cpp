// The remote file operations against a real sshd: listing, host keys, logins, time limits,
// Cancel, reconnecting and the temporary names of uploads.

#include "sshd_fixture.h"

#include "archives/archive_path.h"
#include "panels/panel_loader.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace zev;
using namespace zev::remote;
using namespace zev::testing;

namespace {

class RemoteFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    }
    TestServer server;
};

const RemoteEntry* Find(const std::vector<RemoteEntry>& entries, const QString& name) {
    for (const RemoteEntry& e : entries)
        if (e.Name == name)
            return &e;
    return nullptr;
}

} // namespace

TEST_F(RemoteFilesTest, ListsSizesTimesModesAndLinks) {
    ASSERT_TRUE(WriteText(server.Files + "/d/a.txt", "hello"));
    ::chmod(QFile::encodeName(server.Files + "/d/a.txt").constData(), 0640);
    QDir().mkpath(server.Files + "/d/sub");
    QFile::link(server.Files + "/d/sub", server.Files + "/d/to-sub");
    QFile::link(server.Files + "/d/a.txt", server.Files + "/d/to-a");
    QFile::link(server.Files + "/d/gone", server.Files + "/d/dangling");
    ASSERT_TRUE(WriteText(server.Files + "/d/.zev-up-123", "a part file")); // an upload under way
    RemoteFiles files(server.Options());
    std::vector<RemoteEntry> entries;
    const RemoteResult r = files.List(server.Url("/d"), entries, nullptr);
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    ASSERT_EQ(entries.size(), 5u);
    const RemoteEntry* a = Find(entries, "a.txt");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Size, 5);
    EXPECT_EQ(a->Permissions & 0777, 0640u);
    EXPECT_EQ(a->MTime, QFileInfo(server.Files + "/d/a.txt").lastModified().toSecsSinceEpoch());
    EXPECT_FALSE(a->IsDirectory);
    EXPECT_TRUE(Find(entries, "sub")->IsDirectory);
    EXPECT_TRUE(Find(entries, "to-sub")->IsLink);
    EXPECT_TRUE(Find(entries, "to-sub")->IsDirectory); // entered like what it points to
    EXPECT_TRUE(Find(entries, "to-a")->IsLink);
    EXPECT_EQ(Find(entries, "to-a")->Size, 5);
    EXPECT_TRUE(Find(entries, "dangling")->IsLink);

    const RemoteResult missing = files.List(server.Url("/nothing"), entries, nullptr);
    EXPECT_EQ(missing.Kind, ErrorKind::Remote);
    EXPECT_TRUE(missing.Error.contains("no such file")) << missing.Error.toStdString();
    // The connection was kept and reused for the second listing.
    EXPECT_EQ(files.IdleCount(), 1);
}

TEST_F(RemoteFilesTest, HostKeys) {
    // Unknown: asked with the fingerprint; accepting writes known_hosts, the next connection
    // does not ask again. Refusing connects to nothing and writes nothing.
    ConnectOptions options = server.Options(false);
    QFile::remove(options.KnownHostsFile);
    int asked = 0;
    HostKeyQuestion question;
    bool accept = false;
    options.AcceptUnknownHost = [&](const HostKeyQuestion& q) {
        ++asked;
        question = q;
        return accept;
    };
    {
        RemoteFiles files(options);
        std::vector<RemoteEntry> entries;
        const RemoteResult r = files.List(server.Url(), entries, nullptr);
        EXPECT_EQ(r.Kind, ErrorKind::HostKeyRefused);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(question.Fingerprint, server.HostKeyFingerprint());
        EXPECT_EQ(question.KeyType, "ssh-ed25519");
        EXPECT_EQ(question.Port, server.Port);
        EXPECT_TRUE(ReadAll(options.KnownHostsFile).isEmpty());
    }
    accept = true;
    {
        RemoteFiles files(options);
        std::vector<RemoteEntry> entries;
        EXPECT_TRUE(files.List(server.Url(), entries, nullptr).Ok());
        EXPECT_EQ(asked, 2);
        EXPECT_TRUE(
            ReadAll(options.KnownHostsFile).contains("[127.0.0.1]:" + QByteArray::number(server.Port)));
        files.DropIdle();
        EXPECT_TRUE(files.List(server.Url(), entries, nullptr).Ok());
        EXPECT_EQ(asked, 2);
    }
    // Changed: another key is on file for this host. Refused with a clear message, and never
    // asked (a question would invite a click-through).
    QTemporaryDir other;
    RunTool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", other.path() + "/k"});
    const QList<QByteArray> pub = ReadAll(other.path() + "/k.pub").split(' ');
    WriteText(options.KnownHostsFile,
              "[127.0.0.1]:" + QByteArray::number(server.Port) + ' ' + pub[0] + ' ' + pub[1] + '\n');
    RemoteFiles files(options);
    std::vector<RemoteEntry> entries;
    const RemoteResult r = files.List(server.Url(), entries, nullptr);
    EXPECT_EQ(r.Kind, ErrorKind::HostKeyChanged);
    EXPECT_TRUE(r.Error.contains("CHANGED")) << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains(server.HostKeyFingerprint())) << r.Error.toStdString();
    EXPECT_EQ(asked, 2);
}

// Without a key the password is asked for (and a cancelled box is a cancel, not a failure).
TEST_F(RemoteFilesTest, AsksForThePasswordWhenNoKeyWorks) {
    ConnectOptions options = server.Options();
    QFile::remove(server.ClientSsh + "/id_ed25519");
    QStringList prompts;
    options.AskSecret = [&](const QString& prompt, bool) -> std::optional<QByteArray> {
        prompts << prompt;
        return std::nullopt;
    };
    RemoteFiles files(options);
    std::vector<RemoteEntry> entries;
    const RemoteResult r = files.List(server.Url(), entries, nullptr);
    EXPECT_EQ(r.Kind, ErrorKind::Cancelled) << r.Error.toStdString();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains("127.0.0.1")) << prompts[0].toStdString();
}

// A server that takes the connection and then never says a word: the call ends at the time
// limit (or at once on Cancel) on its worker, and the event loop of the calling thread runs on.
TEST(RemoteDeadServer, TimesOutAndCancelsWithoutHoldingTheCaller) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 8), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const QString url = "sftp://127.0.0.1:" + QString::number(ntohs(a.sin_port)) + "/";
    QTemporaryDir ssh;
    ConnectOptions options;
    options.SshFolder = ssh.path();
    options.GlobalKnownHostsFile.clear();
    options.GlobalConfigFile.clear();

    struct Case {
        const char* Name;
        int TimeoutMs;
        int CancelAfterMs; // -1: never
        ErrorKind Expected;
    } cases[] = {{"time limit", 700, -1, ErrorKind::Timeout}, {"cancel", 60000, 300, ErrorKind::Cancelled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        options.TimeoutMs = c.TimeoutMs;
        RemoteFiles files(options);
        std::atomic<bool> cancel{false};
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        if (c.CancelAfterMs >= 0)
            QTimer::singleShot(c.CancelAfterMs, [&] { cancel = true; });
        QElapsedTimer clock;
        clock.start();
        // A thread of its own (not the thread pool), so that nothing but atomics passes between.
        std::atomic<bool> finished{false};
        RemoteResult result;
        std::thread worker([&] {
            std::vector<RemoteEntry> entries;
            result = files.List(url, entries, &cancel);
            finished = true;
        });
        const bool ended = QTest::qWaitFor([&] { return finished.load(); }, 15000);
        worker.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(result.Kind, c.Expected) << result.Error.toStdString();
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_GT(ticks, 5); // the caller's loop went on while the worker waited
    }
    ::close(s);
}

// A connection the server dropped while it lay idle: the next command connects again.
TEST_F(RemoteFilesTest, ReconnectsAfterTheServerDroppedTheConnection) {
    ASSERT_TRUE(WriteText(server.Files + "/x", "1"));
    const auto openFiles = [] {
        return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size();
    };
    {
        // Libraries that open a file of their own once (the random source) do so here.
        RemoteFiles warm(server.Options());
        std::vector<RemoteEntry> entries;
        ASSERT_TRUE(warm.List(server.Url(), entries, nullptr).Ok());
    }
    const qsizetype before = openFiles();
    {
        RemoteFiles files(server.Options());
        std::vector<RemoteEntry> entries;
        ASSERT_TRUE(files.List(server.Url(), entries, nullptr).Ok());
        ASSERT_EQ(files.IdleCount(), 1);
        server.Stop();
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
        const RemoteResult r = files.List(server.Url(), entries, nullptr);
        EXPECT_TRUE(r.Ok()) << r.Error.toStdString();
        EXPECT_EQ(entries.size(), 1u);
    }
    // The broken connection and the new one left no socket behind.
    EXPECT_EQ(openFiles(), before);
}

// An upload is written under a temporary name: the final name is either missing or the old
// file until the new one is complete; Cancel leaves neither a final nor a temporary file.
TEST_F(RemoteFilesTest, UploadsUnderATemporaryNameAndRenames) {
    QTemporaryDir local;
    const QByteArray data(3 * 1024 * 1024, 'n');
    ASSERT_TRUE(WriteText(local.path() + "/big", data));
    ::chmod(QFile::encodeName(local.path() + "/big").constData(), 0751);
    RemoteFiles files(server.Options());
    const QByteArray native = QFile::encodeName(local.path() + "/big");
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing" : "new");
        QFile::remove(server.Files + "/big");
        if (existing) {
            WriteText(server.Files + "/big", "old");
            ::chmod(QFile::encodeName(server.Files + "/big").constData(), 0604);
        }
        int checks = 0;
        const RemoteResult r = files.Upload(native, server.Url("/big"), nullptr, [&](qint64 done, qint64) {
            if (done >= qint64(data.size()))
                return;
            ++checks;
            EXPECT_EQ(ReadAll(server.Files + "/big"), existing ? QByteArray("old") : QByteArray());
            EXPECT_EQ(QDir(server.Files).entryList({".zev-up-*"}, QDir::Files | QDir::Hidden).size(), 1);
        });
        ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
        EXPECT_GT(checks, 0);
        EXPECT_EQ(ReadAll(server.Files + "/big"), data);
        // The mode of the file it replaces, else the local file's.
        struct stat st {};
        ::stat(QFile::encodeName(server.Files + "/big").constData(), &st);
        EXPECT_EQ(st.st_mode & 0777, existing ? 0604u : 0751u);
        EXPECT_TRUE(QDir(server.Files).entryList({".zev-up-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    // Cancel half-way.
    QFile::remove(server.Files + "/big");
    std::atomic<bool> cancel{false};
    const RemoteResult r = files.Upload(native, server.Url("/big"), &cancel, [&](qint64 done, qint64) {
        if (done >= 1024 * 1024)
            cancel = true;
    });
    EXPECT_EQ(r.Kind, ErrorKind::Cancelled);
    EXPECT_FALSE(QFile::exists(server.Files + "/big"));
    EXPECT_TRUE(
        QDir(server.Files).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A side loads a server's folder on a worker like a folder of this machine; the server the
// pool connected to gets a card beside the drives.
TEST_F(RemoteFilesTest, LoadsASideAndOffersTheServerAsACard) {
    ASSERT_TRUE(WriteText(server.Files + "/side/b.txt", "bb"));
    QDir().mkpath(server.Files + "/side/a-folder");
    RemoteFiles files(server.Options());
    LoadRequest request;
    request.Location = server.Url("/side/*.*");
    request.SelectName = "b.txt";
    request.Remote = &files;
    QFuture<LoadedPanel> f = StartLoadPanel(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 20000));
    LoadedPanel loaded = f.takeResult();
    ASSERT_EQ(loaded.Status, LoadStatus::Loaded) << loaded.Message.toStdString();
    EXPECT_EQ(loaded.Path, server.Url("/side/"));
    EXPECT_EQ(loaded.ArchiveMode, ArchiveModeRemote);
    ASSERT_EQ(loaded.Content.Names.size(), 2);
    EXPECT_EQ(loaded.Content.Names.Item(0).Name, "a-folder"); // folders first
    EXPECT_TRUE(loaded.Content.Names.Item(0).IsDirectory());
    EXPECT_EQ(loaded.Content.Names.Item(1).Size, 2);
    EXPECT_EQ(loaded.Cursor, 2);

    const QString card = "sftp://127.0.0.1:" + QString::number(server.Port) + "/";
    EXPECT_EQ(files.RecentHosts(), QStringList{card});
    const LoadedPanel drives = LoadDrivesContent(files.RecentHosts());
    bool found = false;
    for (int i = 0; i < drives.Content.Names.size(); ++i)
        found = found || drives.Content.Names.Item(i).Name == card;
    EXPECT_TRUE(found);

    request.Location = server.Url("/missing/*.*");
    EXPECT_EQ(LoadPanelContent(request).Status, LoadStatus::FolderUnreadable);
}

// The cards of servers used in earlier runs come back from the settings: addresses only, each
// once, the newest first, at most eight; a server used now goes to the front.
TEST(RemoteRecentHosts, SavedListComesBackCleaned) {
    RemoteFiles files;
    QStringList saved = {"sftp://ann@nas:2222/photos/", "not-a-server", "/home/ann/",
                         "sftp://ann@nas:2222/", "sftp://build/"};
    for (int i = 0; i < 10; ++i)
        saved.append("sftp://host" + QString::number(i) + "/");
    files.SetRecentHosts(saved);
    const QStringList kept = files.RecentHosts();
    ASSERT_EQ(kept.size(), 8);
    EXPECT_EQ(kept.at(0), "sftp://ann@nas:2222/");
    EXPECT_EQ(kept.at(1), "sftp://build/");
    EXPECT_EQ(kept.at(2), "sftp://host0/");
}
