#include "archives/archive_path.h"
#include "panels/entry_collector.h"
#include "panels/panel_loader.h"
#include "platform/mime_types.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {
namespace {

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + "/";
    }
    void TearDown() override { SetKeyLocale(QLocale()); }

    void MakeFile(const QString& name, const QByteArray& data = "x", QFile::Permissions extra = {}) {
        QFile f(root + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(data);
        f.close();
        if (extra)
            f.setPermissions(f.permissions() | extra);
    }
    void MakeDir(const QString& name) { ASSERT_TRUE(QDir(root).mkpath(name)); }

    static QStringList RowNames(const LoadedPanel& loaded) {
        QStringList names;
        for (const Finfo& row : loaded.Content.Rows)
            names << row.Name;
        return names;
    }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(LoaderTest, FolderLoadsSortedWithTypesIconsAndCursor) {
    MakeFile("b.txt");
    MakeFile("a.doc");
    MakeFile("c.TXT", "hello");
    MakeFile("tool", "#!/bin/sh\n", QFile::ExeOwner);
    MakeFile(".hidden");
    MakeDir("Zeta");
    MakeDir("alpha");
    ASSERT_EQ(::symlink("alpha", QFile::encodeName(root + "linkdir").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(root + "broken").constData()), 0);

    LoadRequest request;
    request.Location = root + "*.*";
    request.SelectName = "Zeta";
    LoadedPanel loaded = LoadPanelContent(request);
    ASSERT_EQ(loaded.Status, LoadStatus::Loaded) << loaded.Message.toStdString();
    EXPECT_EQ(loaded.Path, root);
    EXPECT_EQ(loaded.WatchDirectory, root);
    EXPECT_EQ(loaded.ArchiveMode, ArchiveModeNone);
    EXPECT_EQ(RowNames(loaded), QStringList({"alpha", "linkdir", "Zeta", "broken", "a.doc", ".hidden", "tool",
                                             "b.txt", "c.TXT"}));
    ASSERT_EQ(loaded.Content.Names.size(), int(loaded.Content.Rows.size()));
    EXPECT_EQ(loaded.Cursor, 3);

    const auto row = [&](const QString& name) -> const Finfo& {
        return loaded.Content.Rows[size_t(RowNames(loaded).indexOf(name))];
    };
    const MimeInfo folder = MimeTypes::ForFolder();
    for (const char* dir : {"alpha", "linkdir", "Zeta"}) {
        EXPECT_EQ(row(dir).IsDirectory, 1) << dir;
        EXPECT_EQ(row(dir).TypeName, folder.TypeName);
        EXPECT_EQ(row(dir).IconName, "folder");
    }
    EXPECT_EQ(row("b.txt").IsDirectory, 0);
    EXPECT_EQ(row("b.txt").IconName, "text-plain");
    EXPECT_EQ(row("c.TXT").TypeName, row("b.txt").TypeName); // extensions compare without case
    EXPECT_FALSE(row("b.txt").TypeName.isEmpty());
    EXPECT_EQ(row("tool").IconName, "application-x-executable");
    EXPECT_EQ(row("a.doc").IconName, "application-msword");

    const Myf& link = loaded.Content.Names.Item(1);
    EXPECT_TRUE(link.Attr & kAttrSymlink);
    EXPECT_TRUE(link.IsDirectory());
    const Myf& hidden = loaded.Content.Names.Item(5);
    EXPECT_TRUE(hidden.Attr & kAttrHidden);
    EXPECT_EQ(loaded.Content.Names.Item(8).Size, 5);

    // Cursor for a file name, a missing name and past the last row.
    EXPECT_EQ(CursorForName(loaded.Content.Names, "b.txt"), 8);
    EXPECT_EQ(CursorForName(loaded.Content.Names, "beta"), 2);   // where a directory "beta" would be
    EXPECT_EQ(CursorForName(loaded.Content.Names, "zzzzzz"), 4); // after Zeta, before the files
    EXPECT_EQ(CursorForName(NameList(), "x"), 1);
}

TEST_F(LoaderTest, EmptyFolderAndExchange) {
    LoadRequest request;
    request.Location = root;
    LoadedPanel loaded = LoadPanelContent(request);
    ASSERT_EQ(loaded.Status, LoadStatus::Loaded);
    EXPECT_TRUE(loaded.Content.Rows.empty());
    EXPECT_EQ(loaded.Cursor, 1);

    for (int i = 0; i < 30; ++i)
        MakeFile(QString("f%1.dat").arg(i, 2, 10, QLatin1Char('0')));
    request.SelectName = "f20.dat";
    LoadedPanel full = LoadPanelContent(request);
    ASSERT_EQ(full.Content.Rows.size(), 30u);
    EXPECT_EQ(full.Cursor, 21);

    FilePanel side;
    side.Path = "/somewhere/else/";
    side.Rows.resize(2);
    side.Rows[0].IconTexture = 42;
    side.First = 7;
    ExchangeContent(side, full, 3, 5, false);
    EXPECT_EQ(side.Path, root);
    EXPECT_EQ(side.Rows.size(), 30u);
    EXPECT_EQ(side.Names.size(), 30);
    EXPECT_EQ(side.Cursor, 21);
    // The window starts one line before the cursor's line: FitWindow from position 17.
    EXPECT_EQ(side.First, 16);
    EXPECT_EQ(side.End, 29);
    EXPECT_EQ(side.TurnAngle, -90);
    // The old rows come back as the spare set, GL names intact for recycling.
    ASSERT_EQ(full.Content.Rows.size(), 2u);
    EXPECT_EQ(full.Content.Rows[0].IconTexture, 42u);
}

TEST_F(LoaderTest, NamesThatAreNotUtf8ShowReplacementCharactersAndKeepTheirBytes) {
    const QByteArray dir = QFile::encodeName(root);
    const QByteArray rawNames[] = {QByteArray("caf\xE9.txt"), QByteArray("caf\xEA.txt"),
                                   QByteArray("ok.txt")};
    for (const QByteArray& raw : rawNames) {
        const int fd = ::open((dir + raw).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, raw.constData(), size_t(raw.size())), ssize_t(raw.size()));
        ::close(fd);
    }
    LoadRequest request;
    request.Location = root;
    LoadedPanel loaded = LoadPanelContent(request);
    ASSERT_EQ(loaded.Status, LoadStatus::Loaded);
    ASSERT_EQ(loaded.Content.Rows.size(), 3u); // two look-alike names stay two rows
    int replaced = 0;
    for (int i = 0; i < loaded.Content.Names.size(); ++i) {
        const Myf& item = loaded.Content.Names.Item(i);
        if (item.Name == "ok.txt") {
            EXPECT_TRUE(item.RawName.isEmpty());
            continue;
        }
        ++replaced;
        EXPECT_EQ(item.Name, QString("caf") + QChar(QChar::ReplacementCharacter) + ".txt");
        EXPECT_EQ(loaded.Content.Rows[size_t(i)].Name, item.Name);
        // The real bytes reach the file: its content is its own name.
        const int fd = ::open((dir + item.NativeName()).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[32] = {};
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        EXPECT_EQ(QByteArray(buffer, int(n)), item.NativeName());
    }
    EXPECT_EQ(replaced, 2);
}

TEST_F(LoaderTest, UnreadableFoldersFailAndSayWhy) {
    MakeFile("plain.txt");
    MakeDir("locked");
    const QByteArray locked = QFile::encodeName(root + "locked");
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const auto load = [](const QString& path) {
        LoadRequest request;
        request.Location = path;
        return LoadPanelContent(request);
    };
    for (const QString& path : {root + "missing/", root + "plain.txt/"}) {
        SCOPED_TRACE(path.toStdString());
        const LoadedPanel loaded = load(path);
        EXPECT_EQ(loaded.Status, LoadStatus::FolderUnreadable);
        EXPECT_FALSE(loaded.Message.isEmpty());
        EXPECT_TRUE(loaded.Content.Rows.empty());
    }
    // Permission bits do not stop root. Then the locked folder is read by a thread whose
    // file-system user is "nobody": the kernel drops the file capabilities of a thread whose
    // fsuid leaves 0, and setfsuid changes the calling thread only.
    LoadedPanel lockedLoad;
    bool dropped = ::geteuid() != 0;
    std::thread reader([&] {
        if (!dropped) {
            ::setfsuid(65534);
            dropped = ::setfsuid(quint32(-1)) == 65534;
        }
        if (dropped)
            lockedLoad = load(root + "locked/");
        if (::geteuid() == 0)
            ::setfsuid(0);
    });
    reader.join();
    ::chmod(locked.constData(), 0755);
    if (!dropped)
        GTEST_SKIP() << "cannot read as an unprivileged user here (running as root without setfsuid)";
    EXPECT_EQ(lockedLoad.Status, LoadStatus::FolderUnreadable);
    EXPECT_FALSE(lockedLoad.Message.isEmpty());
}

TEST_F(LoaderTest, ArchiveFoldersAndFoldersThatLookLikeArchives) {
    const QString fixture = QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/rar/rar5_zip_in_rar.rar");
    ASSERT_TRUE(QFile::copy(fixture, root + "Nested.RAR"));
    LoadRequest request;
    request.Location = root + "Nested.RAR/*.*";
    request.ArchiveFolderTypeName = "Archive folder";
    LoadedPanel top = LoadPanelContent(request);
    ASSERT_EQ(top.Status, LoadStatus::Loaded) << top.Message.toStdString();
    EXPECT_EQ(top.ArchiveMode, ArchiveModeRar);
    EXPECT_EQ(top.WatchDirectory, root);
    ASSERT_TRUE(top.Archive);
    EXPECT_EQ(top.ArchiveTime, top.Archive->ModifiedNs);
    EXPECT_EQ(RowNames(top), QStringList({"payload"}));
    EXPECT_EQ(top.Content.Rows[0].TypeName, "Archive folder");

    request.Location = root + "Nested.RAR/payload/";
    request.SelectName = "real_after.txt";
    LoadedPanel inner = LoadPanelContent(request);
    ASSERT_EQ(inner.Status, LoadStatus::Loaded);
    EXPECT_EQ(RowNames(inner), QStringList({"real_after.txt", "inner.zip"}));
    EXPECT_EQ(inner.Archive, top.Archive); // listed once, from the cache the second time
    EXPECT_EQ(inner.Cursor, 1);
    EXPECT_EQ(inner.Content.Names.Item(0).Size, 21);
    EXPECT_EQ(inner.Content.Rows[1].IconName, MimeTypes::ForExtension("zip").IconName);

    // A folder called like an archive is a folder; a missing archive fails the load.
    MakeDir("my.zip/sub");
    request.Location = root + "my.zip/";
    request.SelectName.clear();
    LoadedPanel folder = LoadPanelContent(request);
    EXPECT_EQ(folder.Status, LoadStatus::Loaded);
    EXPECT_EQ(folder.ArchiveMode, ArchiveModeNone);
    EXPECT_EQ(RowNames(folder), QStringList({"sub"}));
    request.Location = root + "gone.zip/";
    EXPECT_EQ(LoadPanelContent(request).Status, LoadStatus::ArchiveUnreadable);
}

TEST_F(LoaderTest, FilesWithoutExtensionAreTypedByNameAndContent) {
    MakeFile("Makefile", "all:\n\ttrue\n");
    MakeFile("notes", "#!/bin/sh\necho hi\n");
    MakeFile("picture", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    MakeFile("blank", QByteArray(64, '\0'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "pipe").constData(), 0644), 0);
    LoadRequest request;
    request.Location = root + "*.*";
    const LoadedPanel loaded = LoadPanelContent(request); // a FIFO must not hold it up
    ASSERT_EQ(loaded.Status, LoadStatus::Loaded);
    const QString unknown = MimeTypes::ForExtension(QString()).TypeName;
    const struct {
        const char* name;
        const char* mime;
    } cases[] = {
        {"Makefile", "text/x-makefile"},
        {"notes", "application/x-shellscript"},
        {"picture", "image/png"},
    };
    for (const auto& c : cases) {
        const int row = RowNames(loaded).indexOf(c.name);
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(loaded.Content.Rows[size_t(row)].TypeName,
                  QMimeDatabase().mimeTypeForName(c.mime).comment())
            << c.name;
    }
    EXPECT_EQ(loaded.Content.Rows[size_t(RowNames(loaded).indexOf("blank"))].TypeName, unknown);
    EXPECT_EQ(loaded.Content.Rows[size_t(RowNames(loaded).indexOf("pipe"))].TypeName, unknown);
    // Without the folder's bytes (archive members) nothing is read: one shared answer.
    std::vector<Finfo> rows;
    MakeRows(loaded.Content.Names, rows);
    EXPECT_EQ(rows[size_t(RowNames(loaded).indexOf("picture"))].TypeName, unknown);
}

TEST_F(LoaderTest, ChangesAfterTheFolderWasReadAreInTheLoadsWatch) {
    MakeFile("a.txt");
    LoadRequest request;
    request.Location = root + "*.*";
    LoadedPanel loaded = LoadPanelContent(request);
    ASSERT_EQ(loaded.Status, LoadStatus::Loaded);
    ASSERT_TRUE(loaded.Watch && loaded.Watch->IsOpen());
    EXPECT_FALSE(loaded.Watch->Signalled());
    // Made while the side would still be turning, before the lists are exchanged.
    MakeFile("b.txt");
    EXPECT_TRUE(loaded.Watch->Signalled());
    EXPECT_TRUE(loaded.Watch->ChangedEntry("b.txt"));

    request.Location = root + "missing/*.*";
    EXPECT_FALSE(LoadPanelContent(request).Watch);
}

TEST_F(LoaderTest, OutdatedLoadsAreDropped) {
    for (int i = 0; i < 3000; ++i)
        MakeFile(QString("n%1").arg(i));
    auto generation = std::make_shared<LoadGeneration>();
    LoadRequest request;
    request.Location = root;
    request.Generation = generation;
    request.Ticket = generation->Begin();
    generation->Begin(); // a newer navigation
    EXPECT_EQ(LoadPanelContent(request).Status, LoadStatus::Cancelled);

    request.Ticket = generation->Begin();
    QFuture<LoadedPanel> future = StartLoadPanel(request);
    future.waitForFinished();
    LoadedPanel loaded = future.takeResult();
    EXPECT_EQ(loaded.Status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.Content.Rows.size(), 3000u);
}

TEST(DriveList, StartsWithTheRootAndHome) {
    LoadedPanel drives = LoadDrivesContent();
    EXPECT_EQ(drives.Path, kDrivePath);
    ASSERT_GE(drives.Content.Rows.size(), 2u);
    EXPECT_EQ(drives.Content.Rows[0].Name, "/");
    EXPECT_FALSE(drives.Content.Rows[0].TypeName.isEmpty());
    if (QDir::homePath() != "/") {
        EXPECT_TRUE(drives.Content.Names.Contains(QDir::homePath()));
    }

    FilePanel side;
    side.ArchiveMode = ArchiveModeZip;
    side.Cursor = 5;
    ExchangeContent(side, drives, 3, 5, false);
    EXPECT_EQ(side.Path, kDrivePath);
    EXPECT_EQ(side.Cursor, 1);
    EXPECT_EQ(side.ArchiveMode, ArchiveModeZip); // the drive list leaves the archive fields alone
}

} // namespace
} // namespace zev

namespace zev {
namespace {

// A folder of several batches goes through the helper thread that makes and sorts the keys
// while the folder is read: the result must be what the plain sort of the same entries gives,
// every entry once, each with its own stat data and on-disk bytes.
TEST_F(LoaderTest, LargeFolderSortsAsThePlainSortDoes) {
    const int n = 3500;
    const char* const stems[] = {"Report_", "photo-", "notes ", "Ärger", "zeta", "a", "ß"};
    const char* const extensions[] = {"txt", "TXT", "jpg", "", "tar.gz", "c"};
    for (int i = 0; i < n; ++i) {
        const QString stem = QString::fromUtf8(stems[i % 7]) + QString::number((i * 7919) % 100003);
        const QString extension = QString::fromLatin1(extensions[i % 6]);
        if (i % 97 == 0)
            MakeDir(stem);
        else
            MakeFile(extension.isEmpty() ? stem : stem + '.' + extension, QByteArray(i % 50, 'x'));
    }
    // A name that is not UTF-8, in the middle of it all.
    const QByteArray raw = QFile::encodeName(root) + "caf\xE9.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    NameList scanned;
    ASSERT_TRUE(ScanDirectory(QFile::encodeName(root), scanned).Ok);
    ASSERT_EQ(scanned.size(), n + 1);

    NameList reference;
    for (int i = 0; i < scanned.size(); ++i) {
        const Myf& item = scanned.Item(i);
        reference.AppendUnsorted(NameKey(MakeNameKey(item.Name, item.IsDirectory()), item.RawName), item);
    }
    reference.SortAndDeduplicate();
    ASSERT_EQ(reference.size(), scanned.size());
    for (int i = 0; i < scanned.size(); ++i) {
        ASSERT_EQ(scanned.Key(i), reference.Key(i)) << i;
        ASSERT_EQ(scanned.Item(i).RawName, reference.Item(i).RawName) << i;
    }
    EXPECT_TRUE(scanned.IsKeyOrdered());
    // Each item carries its own data: the size written for it, and its bytes where needed.
    int withRaw = 0;
    for (int i = 0; i < scanned.size(); ++i) {
        const Myf& item = scanned.Item(i);
        if (!item.RawName.isEmpty()) {
            ++withRaw;
            EXPECT_EQ(item.RawName, QByteArray("caf\xE9.txt"));
            continue;
        }
        if (item.IsDirectory())
            continue;
        QFileInfo info(root + item.Name);
        ASSERT_TRUE(info.exists()) << item.Name.toStdString();
        EXPECT_EQ(item.Size, info.size()) << item.Name.toStdString();
    }
    EXPECT_EQ(withRaw, 1);

    // Cancelled midway: nothing is returned, and the helper is stopped, not waited for at exit.
    int asks = 0;
    NameList cancelled;
    const ScanResult stopped = ScanDirectory(QFile::encodeName(root), cancelled, [&asks] { return ++asks >= 2; });
    EXPECT_TRUE(stopped.Cancelled);
    EXPECT_TRUE(cancelled.isEmpty());
}

// The collector looks entries up and sorts them on two threads and makes the final list in two
// halves. Every name handed to it twice (as a directory changing while it is read can give
// them) must come out once, also where the halves meet, and names gone before they could be
// looked up must be left out - at the sizes that take the one-thread and the two-thread ways.
TEST_F(LoaderTest, CollectorKeepsEachNameOnceAndLeavesOutTheVanished) {
    for (const int n : {700, 20000}) {
        SCOPED_TRACE(n);
        const QString folder = root + QString::number(n) + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray native = QFile::encodeName(folder);
        std::vector<QByteArray> names;
        for (int i = 0; i < n; ++i) {
            names.push_back((i % 2 ? "img_" : "Notes ") + QByteArray::number((i * 7919) % 100003) +
                            (i % 3 ? ".jpg" : ".txt"));
            const int fd = ::open((native + names.back()).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        NameList reference;
        for (const QByteArray& name : names) {
            Myf item;
            item.Name = QString::fromUtf8(name);
            reference.AppendUnsorted(NameKey(MakeNameKey(item.Name, false)), item);
        }
        reference.SortAndDeduplicate();
        const QByteArray first = reference.Item(0).Name.toUtf8();
        const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd, 0);
        NameList collected;
        {
            EntryCollector collector(dirFd);
            collector.Reserve(size_t(2 * n));
            for (int pass = 0; pass < 2; ++pass) {
                for (const QByteArray& name : names)
                    collector.Add(name.constData(), size_t(name.size()), DT_REG);
                const QByteArray gone = "gone " + QByteArray::number(pass) + ".txt";
                collector.Add(gone.constData(), size_t(gone.size()), DT_REG);
            }
            // The first name a third time: from it on the copies pair up the other way round,
            // so that the middle of the list falls between two copies of one name.
            collector.Add(first.constData(), size_t(first.size()), DT_REG);
            size_t besideWith = 0;
            ASSERT_TRUE(collector.Finish(collected, {}, [&besideWith](size_t total) { besideWith = total; }));
            EXPECT_EQ(besideWith, size_t(2 * n + 3));
        }
        ::close(dirFd);

        ASSERT_EQ(collected.size(), reference.size());
        ASSERT_EQ(collected.size(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(collected.Key(i), reference.Key(i)) << i;
        EXPECT_TRUE(collected.IsKeyOrdered());
        EXPECT_TRUE(S_ISREG(collected.Item(n / 2).Mode));
    }
}

} // namespace
} // namespace zev
