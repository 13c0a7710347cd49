// Files leaving and entering the window: the default application started on Enter, drops onto
// the sides, and the clipboard commands.
#include "app/window/archive_controller.h"
#include "app/window/exchange_controller.h"
#include "panels/selection.h"
#include "app/window/input_controller.h"
#include "platform/file_lists.h"
#include "scene_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

namespace zev::test {
namespace {

class ExchangeTest : public SceneWindowTest {
protected:
    void SetUp() override {
        SceneWindowTest::SetUp();
        ASSERT_TRUE(xdg_.isValid());
        savedData_ = qgetenv("XDG_DATA_HOME");
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        SceneWindowTest::TearDown();
        Restore("XDG_DATA_HOME", savedData_);
        Restore("XDG_CONFIG_HOME", savedConfig_);
    }
    static void Restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // A default application for text files that writes its arguments, NUL-separated, to a file.
    // extraScript runs after that (with the file as $2).
    QString InstallRecorder(const QByteArray& extraScript = {}) {
        const QString home = xdg_.path();
        QDir().mkpath(home + "/data/applications");
        QDir().mkpath(home + "/config");
        const QString log = home + "/args.bin";
        const QString script = home + "/record.sh";
        QFile s(script);
        EXPECT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > \"" + log.toUtf8() + ".tmp\"\nmv \"" + log.toUtf8() +
                ".tmp\" \"" + log.toUtf8() + "\"\n" + extraScript);
        s.close();
        ::chmod(QFile::encodeName(script).constData(), 0755);
        QFile d(home + "/data/applications/zev-recorder.desktop");
        EXPECT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + script.toUtf8() +
                "\" --opened %f\nMimeType=text/plain;\n");
        d.close();
        QFile m(home + "/config/mimeapps.list");
        EXPECT_TRUE(m.open(QIODevice::WriteOnly));
        m.write("[Default Applications]\ntext/plain=zev-recorder.desktop\n");
        m.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config"));
        QDir().mkpath(QFileInfo(SettingsStore::DefaultPath()).path());
        return log;
    }

    static QList<QByteArray> ReadArgs(const QString& log) {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> args = f.readAll().split('\0');
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        return args;
    }

    int RowOf(int s, const QString& name) {
        for (size_t i = 0; i < side(s).Rows.size(); ++i)
            if (side(s).Rows[i].Name == name)
                return int(i) + 1;
        return 0;
    }

    QTemporaryDir xdg_;
    QByteArray savedData_, savedConfig_;
};

TEST_F(ExchangeTest, EnterStartsTheDefaultApplicationWithTheNameIntact) {
    const QString log = InstallRecorder();
    const QStringList names{"plain.txt", "with space \"and\" 'quotes'.txt", "-rf.txt", "new\nline.txt"};
    MakeFolder("docs", names);
    Start(Root() + "docs/");
    for (const QString& name : names) {
        QFile::remove(log);
        const int row = RowOf(1, name);
        ASSERT_GT(row, 0) << name.toStdString();
        side(1).Cursor = row;
        Key(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 10000)) << name.toStdString();
        const QList<QByteArray> args = ReadArgs(log);
        ASSERT_EQ(args.size(), 3) << name.toStdString();
        EXPECT_EQ(args[0], QFile::encodeName(Root() + "docs"));  // started in the file's folder
        EXPECT_EQ(args[1], "--opened");
        EXPECT_EQ(args[2], QFile::encodeName(Root() + "docs/" + name));
    }
}

TEST_F(ExchangeTest, DropsLandWhereThePointerIs) {
    MakeFolder("left/sub");
    MakeFolder("left", {"file.txt"});
    MakeFolder("right");
    MakeFolder("outside", {"a.txt"});
    Start(Root() + "left/", Root() + "right/");
    struct Transfer {
        QList<QByteArray> files;
        QString folder;
        bool move = false;
    };
    std::vector<Transfer> got;
    window_->exchange()->transferInto = [&](const QList<QByteArray>& f, const QString& folder, bool move) {
        got.push_back({f, folder, move});
    };
    const QList<QByteArray> files{QFile::encodeName(Root() + "outside/a.txt")};
    auto drop = [&](QPoint at, Qt::KeyboardModifiers mods, Qt::DropActions allowed) {
        auto data = MakeFileListData(files);
        // Drags arrive at the native window the scene is presented in, as the platform sends them.
        QDragEnterEvent enter(at, allowed, data.get(), Qt::NoButton, mods);
        QCoreApplication::sendEvent(view()->surface(), &enter);
        QDropEvent dropEvent(QPointF(at), allowed, data.get(), Qt::NoButton, mods);
        QCoreApplication::sendEvent(view()->surface(), &dropEvent);
        return dropEvent.isAccepted();
    };
    const qreal dpr = view()->devicePixelRatioF();
    auto logical = [&](QPoint device) { return QPoint(int(device.x() / dpr), int(device.y() / dpr)); };
    WaitRowPlaced(RowOf(1, "sub"));
    WaitRowPlaced(RowOf(1, "file.txt"));

    // Empty space of side 2: the default effect moves.
    const QPoint empty2 = logical(QPoint(scene().Width * 3 / 4, scene().Height / 2));
    EXPECT_TRUE(drop(empty2, Qt::NoModifier, Qt::CopyAction | Qt::MoveAction));
    // Ctrl copies.
    EXPECT_TRUE(drop(empty2, Qt::ControlModifier, Qt::CopyAction | Qt::MoveAction));
    // Onto the folder row "sub" of side 1.
    EXPECT_TRUE(drop(logical(RowPixel(1, RowOf(1, "sub"))), Qt::NoModifier, Qt::CopyAction));
    // Refused: a file row, the top band.
    EXPECT_FALSE(drop(logical(RowPixel(1, RowOf(1, "file.txt"))), Qt::NoModifier, Qt::CopyAction));
    EXPECT_FALSE(drop(QPoint(empty2.x(), 10), Qt::NoModifier, Qt::CopyAction));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].folder, Root() + "right/");
    EXPECT_TRUE(got[0].move);
    EXPECT_FALSE(got[1].move);
    EXPECT_EQ(got[2].folder, Root() + "left/sub/");
    EXPECT_FALSE(got[2].move);
    EXPECT_EQ(got[0].files, files);
}

TEST_F(ExchangeTest, ClipboardCommandsOfferTheFileAndThePath) {
    MakeFolder("docs", {"report.txt"});
    Start(Root() + "docs/");
    side(1).Cursor = RowOf(1, "report.txt");
    window_->menuItem("Copyfiletoclipboard1")->trigger();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(LocalFilesOf(*data), QList<QByteArray>{QFile::encodeName(Root() + "docs/report.txt")});
    EXPECT_EQ(data->text(), "report.txt");
    window_->menuItem("Copy1")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), Root() + "docs/report.txt");
}

// Enter on a member of a ZIP: the question, the program on the copy, and after the program
// changed the copy the write-back question puts the change into the archive. The second case
// is a program that hands the file on and returns at once: its copy is watched instead.
TEST_F(ExchangeTest, ArchiveMemberOpensWithItsProgramAndGoesBack) {
    struct Case {
        const char* name;
        QByteArray script;
    } cases[] = {
        {"waits", "printf ' edited' >> \"$2\"\nsleep 3\n"},
        {"hands off", "(sleep 1; printf ' edited' >> \"$2\") &\n"},
        // Saves and ends at once (as many editors and scripts do): caught by comparing the copy
        // with what was extracted, not by waiting for a later change.
        {"saves and ends at once", "printf ' edited' >> \"$2\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = InstallRecorder(c.script);
        const QString dir = Root() + QString::fromUtf8(c.name) + "/";
        MakeFolder(QString::fromUtf8(c.name) + "/src/sub", {"note.txt"});
        {
            QFile f(dir + "src/sub/note.txt");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("original");
        }
        QProcess zip;
        zip.setWorkingDirectory(dir + "src");
        zip.start("zip", {"-q", "-r", dir + "a.zip", "sub"});
        ASSERT_TRUE(zip.waitForFinished());
        ASSERT_EQ(zip.exitCode(), 0);
        Start(dir + "a.zip/sub/");
        ASSERT_GT(RowOf(1, "note.txt"), 0);
        side(1).Cursor = RowOf(1, "note.txt");
        // The copy-out question is modal: answer Yes as soon as it shows.
        bool asked = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                box->done(1);
            }
        });
        answer.start(50);
        Key(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 10000));
        answer.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 10000));
        const QList<QByteArray> args = ReadArgs(log);
        ASSERT_EQ(args.size(), 3);
        EXPECT_TRUE(args[2].endsWith("/note.txt"));
        EXPECT_TRUE(args[2].startsWith(QFile::encodeName(window_->TempFolder())));
        // The program ended (or its copy settled): the write-back asks.
        QMessageBox* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto* b : window_->findChildren<QMessageBox*>())
                    if (b->objectName() == "WriteBackQuestion" && b->isVisible())
                        question = b;
                return question != nullptr;
            },
            20000));
        question->button(QMessageBox::Yes)->click();
        QProcess unzip;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                unzip.start("unzip", {"-p", dir + "a.zip", "sub/note.txt"});
                unzip.waitForFinished();
                return unzip.readAllStandardOutput() == "original edited";
            },
            10000));
        window_.reset();
    }
}

// Dragging selected archive rows out hands over copies that exist (made like the cursor row's),
// the selection goes, and the copies are removed when the drop ends untaken, else at the close.
TEST_F(ExchangeTest, DraggedArchiveMembersAreCopiesThatExistUntilTheDropEnds) {
    MakeFolder("src/sub", {"p.txt", "q.txt", "r.txt"});
    QProcess zip;
    zip.setWorkingDirectory(Root() + "src");
    zip.start("zip", {"-q", "-r", Root() + "a.zip", "sub"});
    ASSERT_TRUE(zip.waitForFinished());
    Start(Root() + "a.zip/sub/");
    ASSERT_GT(RowOf(1, "q.txt"), 0);
    for (const char* name : {"p.txt", "q.txt"})
        ToggleRow(panels(), 1, RowOf(1, QString::fromLatin1(name)) - 1);
    MarkBothSides(panels());
    bool copiesMade = false;
    const QList<QByteArray> paths = window_->exchange()->DragPaths(1, RowOf(1, "q.txt"), &copiesMade);
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(copiesMade);
    for (const QByteArray& p : paths) {
        EXPECT_TRUE(QFileInfo(QFile::decodeName(p)).isFile()) << p.toStdString();
        EXPECT_TRUE(p.startsWith(QFile::encodeName(window_->TempFolder() + "ex/"))) << p.toStdString();
    }
    EXPECT_TRUE(panels().Selection.empty());
    // A drop that nobody took: the copies go at once.
    window_->archives()->DropEnded({paths[0]}, false);
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(paths[0])));
    // A taken one: the receiver may still read it; it goes at the close.
    window_->archives()->DropEnded({paths[1]}, true);
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(paths[1])));
    window_.reset();
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(paths[1])));
}

} // namespace
} // namespace zev::test
