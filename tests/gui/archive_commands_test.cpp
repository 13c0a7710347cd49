#include "app/window/archive_controller.h"
#include "app/window/archive_dialogs.h"
#include "app/window/main_window.h"
#include "app/window/panel_controller.h"
#include "archives/archive_listing.h"
#include "platform/fault_seam.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <zip.h>

#include <memory>

namespace zev {
namespace {

bool WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool MakeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    }
    return zip_close(z) == 0;
}

QStringList Members(const QString& archive) {
    ArchiveListing listing;
    ListZipArchive(archive, listing);
    QStringList names;
    for (qsizetype i = 1; i < listing.size(); ++i)
        names << listing[i].Name + (IsArchiveDirectory(listing[i]) ? "/" : "");
    names.sort();
    return names;
}

template <typename T> T* WaitForChild(QWidget& window, const QString& name) {
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (T* w : window.findChildren<T*>())
                if (w->objectName() == name && w->isVisible())
                    found = w;
            return found != nullptr;
        },
        10000);
    return found;
}

class ArchiveCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        qputenv("ZEV_NO_ERROR_BOXES", "1");
        QFile::remove(SettingsStore::DefaultPath());
        QDir().mkpath(QFileInfo(SettingsStore::DefaultPath()).path());
    }
    void TearDown() override {
        window.reset();
        QFile::remove(SettingsStore::DefaultPath());
    }

    void Start(const QString& left, const QString& right) {
        QFile f(SettingsStore::DefaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QString("[Dirmy]\nOne=%1\nTwo=%2\n").arg(left, right).toUtf8());
        f.close();
        window = std::make_unique<MainWindow>();
        ASSERT_TRUE(window->FormCreate());
        window->ShowAsSaved();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        WaitLoaded(1, left);
        WaitLoaded(2, right);
    }
    void WaitLoaded(int side, const QString& path) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->panels().Side(side).Path == path && !window->panelController()->Loading(side) &&
                       !window->panels().Side(side).Rows.empty();
            },
            15000))
            << path.toStdString();
    }
    void Select(const QString& folder, const QStringList& names) {
        for (const QString& n : names) {
            Sinfo s;
            s.Dir = folder;
            s.Name = n;
            window->panels().Selection.push_back(s);
        }
    }
    bool WaitWork(QSignalSpy& spy) { return QTest::qWaitFor([&] { return spy.count() > 0; }, 20000); }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<MainWindow> window;
};

// Ctrl+F6 with two members of a ZIP selected: the file and the folder (with its content) land
// in the other side, a file already there only after the overwrite question; the window keeps
// drawing while the worker unpacks.
TEST_F(ArchiveCommands, DecompressionUnpacksTheSelectionIntoTheOtherSide) {
    ASSERT_TRUE(MakeZip(root + "a.zip", {{"sub/x.txt", "X"}, {"sub/pics/a.png", "A"}, {"sub/other.txt", "O"}}));
    ASSERT_TRUE(WriteFile(root + "out/keep.txt", "K"));
    ASSERT_TRUE(WriteFile(root + "out/pics/a.png", "old A"));
    Start(root + "a.zip/sub/", root + "out/");
    window->scene().ActiveSide = 1;
    Select(root + "a.zip/sub/", {"x.txt", "pics"});
    window->menuItem("Deompression1")->trigger();
    auto* dialog = WaitForChild<UnpackDialog>(*window, "UnpackDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sEdit1->text(), root + "out/");
    EXPECT_FALSE(dialog->sCheckBox1->isChecked());
    QSignalSpy done(window->archives(), &ArchiveController::workFinished);
    const int frames = window->scene().FrameCounter;
    dialog->accept();
    // A file of the same name is there: the overwrite question comes, and No keeps it.
    auto* overwrite = WaitForChild<QDialog>(*window, "UnpackOverwriteQuestion");
    ASSERT_NE(overwrite, nullptr);
    overwrite->done(7);
    ASSERT_TRUE(WaitWork(done));
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
    EXPECT_EQ(ReadFile(root + "out/x.txt"), "X");
    EXPECT_EQ(ReadFile(root + "out/pics/a.png"), "old A");
    EXPECT_EQ(ReadFile(root + "out/keep.txt"), "K");
    EXPECT_FALSE(QFileInfo::exists(root + "out/other.txt"));
    EXPECT_TRUE(window->panels().Selection.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->scene().FrameCounter > frames + 2; }, 5000));
}

// Ctrl+F5 with a file and a folder: a new ZIP named after the first source in the other side,
// members under their own names; without a rar packer the RAR choice is off.
TEST_F(ArchiveCommands, CompressionPacksAFileAndAFolder) {
    ASSERT_TRUE(WriteFile(root + "work/report.txt", "R"));
    ASSERT_TRUE(WriteFile(root + "work/docs/x/y.txt", "Y"));
    QDir().mkpath(root + "out");
    ASSERT_TRUE(WriteFile(root + "out/placeholder", ""));
    Start(root + "work/", root + "out/");
    window->settings().winRar.clear();
    window->settings().compressionType = 2;
    window->scene().ActiveSide = 1;
    Select(root + "work/", {"report.txt", "docs"});
    window->menuItem("Compression1")->trigger();
    auto* dialog = WaitForChild<PackDialog>(*window, "PackDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sEdit1->text(), root + "out/report.zip");
    EXPECT_TRUE(dialog->sRadioButton1->isChecked());
    EXPECT_FALSE(dialog->sRadioButton2->isEnabled());
    QSignalSpy done(window->archives(), &ArchiveController::workFinished);
    dialog->accept();
    ASSERT_TRUE(WaitWork(done));
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
    EXPECT_EQ(Members(root + "out/report.zip"), (QStringList{"docs/", "docs/x/", "docs/x/y.txt", "report.txt"}));
    EXPECT_EQ(window->settings().compressionType, 1);
}

TEST(ArchiveDialogs, Proposals) {
    const struct {
        const char* target;
        const char* source;
        int type;
        const char* expected;
    } cases[] = {
        {"/out/", "/docs/report.txt", 1, "/out/report.zip"},
        {"/out/", "/docs/report.txt", 2, "/out/report.rar"},
        {"/out/", "/docs/photos/", 1, "/out/photos.zip"},
        {"/out", "/docs/a.b.c", 1, "/out/a.b.zip"},
        {"/o.d/", "/docs/noext", 1, "/o.d/noext.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposeArchiveName(c.target, c.source, c.type), c.expected) << c.source;
    EXPECT_EQ(WithArchiveExtension("/out/report.zip", 2), "/out/report.rar");
}

// A member two archives deep, changed through its copy: the question comes on the GUI thread
// while the worker waits, the member goes into the inner archive and that one into the outer,
// innermost first; the window draws meanwhile.
TEST_F(ArchiveCommands, WriteBackThroughTwoLevelsAsksOnTheGuiThread) {
    ASSERT_TRUE(MakeZip(root + "c.zip", {{"d/y.txt", "old"}}));
    QDir().mkpath(root + "x");
    ASSERT_TRUE(MakeZip(root + "x/a.zip", {{"in/c.zip", ReadFile(root + "c.zip")}}));
    ASSERT_TRUE(WriteFile(root + "out/placeholder", ""));
    Start(root + "x/a.zip/in/c.zip/d/", root + "out/");
    ASSERT_EQ(window->panels().Side(1).Rows.front().Name, "y.txt");
    ArchiveController* archives = window->archives();
    QString copy, tempName;
    ASSERT_TRUE(archives->ExtractForOpen(root + "x/a.zip/in/c.zip/d/", "y.txt", copy, tempName).Ok);
    ASSERT_TRUE(WriteFile(copy, "edited"));
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    archives->WriteBackCopies(tempName); // the editor ended
    auto* question = WaitForChild<QMessageBox>(*window, "WriteBackQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().endsWith(root + "x/a.zip/in/c.zip/d/y.txt")) << question->text().toStdString();
    const int frames = window->scene().FrameCounter;
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->scene().FrameCounter > frames + 2; }, 5000));
    question->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return archives->Copies().Count() == 1 && !archives->Working(); }, 10000));

    // The inner archive's copy went into the outer archive with the member: when the side
    // leaves, it goes without a second question.
    window->panelController()->LoadPanel(root + "x/*.*", 1, QString());
    WaitLoaded(1, root + "x/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return archives->Copies().Count() == 0 && !archives->Working(); }, 10000));
    EXPECT_EQ(window->findChild<QMessageBox*>("WriteBackQuestion"), nullptr);

    // Another program finds the change in the outer archive.
    QTemporaryDir check;
    QProcess unzip;
    unzip.start("sh", {"-c", QString("cd '%1' && unzip -q '%2' && unzip -q in/c.zip && cat d/y.txt")
                                 .arg(check.path(), root + "x/a.zip")});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.readAllStandardOutput(), "edited");
}

// Closing while a member is still open in its program: inner archives are settled first, then
// the user is asked; Cancel keeps the window, OK closes it.
TEST_F(ArchiveCommands, CloseAsksWhileOpenedMembersRemain) {
    QDir().mkpath(root + "x");
    ASSERT_TRUE(MakeZip(root + "c.zip", {{"d/y.txt", "old"}}));
    ASSERT_TRUE(MakeZip(root + "x/a.zip", {{"in/c.zip", ReadFile(root + "c.zip")}}));
    ASSERT_TRUE(WriteFile(root + "out/placeholder", ""));
    Start(root + "x/a.zip/in/c.zip/d/", root + "out/");
    QString copy, tempName;
    ASSERT_TRUE(window->archives()->ExtractForOpen(root + "x/a.zip/in/c.zip/d/", "y.txt", copy, tempName).Ok);
    ASSERT_EQ(window->archives()->Copies().Count(), 2); // the inner archive and the member
    for (const auto button : {QMessageBox::Cancel, QMessageBox::Ok}) {
        EXPECT_FALSE(window->close());
        auto* question = WaitForChild<QMessageBox>(*window, "CloseQuestion");
        ASSERT_NE(question, nullptr);
        // The inner archive stays too: a member inside it is still open.
        EXPECT_EQ(window->archives()->Copies().Count(), 2);
        question->button(button)->click();
        if (button == QMessageBox::Cancel) {
            QTest::qWait(50); // a close that must not come
            EXPECT_TRUE(window->isVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(copy)); // its program still has it
}


// A ZIP write stuck in a system call (a network file system that went away), stood in for by a
// fault hook that blocks until released: the worker cannot see its cancel flag.
QSemaphore stuckEntered;
QSemaphore stuckGate;
int BlockInZipWrite(const char* point, const QByteArray&) {
    if (qstrcmp(point, "zip.write") == 0) {
        stuckEntered.release();
        stuckGate.acquire();
        stuckGate.release();
    }
    return 0;
}

// File > Exit while packing hangs: the close cancels, waits a bounded time, leaves the worker
// behind with a message and the window goes; no archive appears under its final name.
TEST_F(ArchiveCommands, ExitWhilePackingIsStuckClosesWithinTheBound) {
    ASSERT_TRUE(WriteFile(root + "work/report.txt", "R"));
    ASSERT_TRUE(WriteFile(root + "out/placeholder", ""));
    Start(root + "work/", root + "out/");
    window->scene().ActiveSide = 1;
    Select(root + "work/", {"report.txt"});
    SetFaultHook(&BlockInZipWrite);
    window->menuItem("Compression1")->trigger();
    auto* dialog = WaitForChild<PackDialog>(*window, "PackDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([] { return stuckEntered.tryAcquire(); }, 10000));

    QElapsedTimer closing;
    closing.start();
    window->menuItem("Exit1")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_LT(closing.elapsed(), 8000);
    EXPECT_TRUE(window->archives()->Abandoned());
    EXPECT_TRUE(window->WorkAbandoned());
    EXPECT_TRUE(window->statusPanel(2)->text().contains("abandoned")) << window->statusPanel(2)->text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "out/report.zip"));

    // Let the worker go, so that the window's teardown finds it ended.
    stuckGate.release();
    window.reset();
    SetFaultHook(nullptr);
    stuckGate.acquire();
}

} // namespace
} // namespace zev
