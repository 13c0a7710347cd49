/*
 * Drives real ListerWindow instances on files written to a temporary directory. The ListerTest
 * fixture opens a window with hooks that count save questions, answer them from its fields and
 * collect shown messages. It then waits for text loading, since loading runs asynchronously. The
 * tests cover the view chosen per file kind, saving with the file's own line ends, read-only
 * cases, code-page reloads, prompts before leaving edited text, find, moving between files,
 * several windows, large files and FIFOs.
 */
#include "fixtures.h"
#include "viewing/lister_window.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace zev;
using namespace zev::test;

namespace {

class ListerTest : public ::testing::Test {
protected:
    // questions counts every call to either save hook; answer is what the yes/no hook returns.
    QTemporaryDir dir;
    QStringList messages;
    int questions = 0;
    bool answer = false;
    int choice = -1; // >= 0: the save question with Cancel is answered with this (0 save, 1 discard, 2 cancel)

    // A failed write fails the test but still returns the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    // Returns an empty array when the file cannot be opened.
    QByteArray Read(const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Directory ends in '/', and FileName is the directory plus the name. FileNames defaults to
    // the one name, and FileIndex is the name's position in the list (-1 if absent). Extension is
    // the text after the last dot, lower-cased, or the whole name without a dot: "p.PNG" gives
    // "png".
    QPointer<ListerWindow> Open(const QString& name, const QStringList& names = {}, int codePage = 0) {
        ListerFile file;
        file.CodePage = codePage;
        file.Directory = dir.path() + u'/';
        file.FileName = file.Directory + name;
        file.FileNames = names.isEmpty() ? QStringList{name} : names;
        file.FileIndex = int(file.FileNames.indexOf(name));
        const qsizetype dot = name.lastIndexOf(u'.');
        file.Extension = (dot < 0 ? name : name.mid(dot + 1)).toLower();
        ListerHooks hooks;
        hooks.askSave = [this] {
            ++questions;
            return answer;
        };
        // The save-or-cancel hook is set only while choice is non-negative; otherwise the window
        // has only the yes/no hook.
        if (choice >= 0)
            hooks.askSaveOrCancel = [this] {
                ++questions;
                return choice;
            };
        hooks.showMessage = [this](const QString& caption, const QString& text) {
            messages << caption + u'|' + text;
        };
        // The QPointer turns null once the window deletes itself, which is how the tests see a
        // window close.
        QPointer<ListerWindow> w = new ListerWindow(file, hooks, QFont(QStringLiteral("Liberation Sans"), 9));
        w->show();
        // Loading goes on while the event loop runs, so callers only get the window once it has
        // finished, or after 10 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->TextLoading(); }, 10000));
        return w;
    }
};

} // namespace

// Each name maps to one view mode. The .psd file falls back to text, and an undecodable .jpg still
// gets the picture view.
TEST_F(ListerTest, EachKindOpensInItsView) {
    Write(QStringLiteral("a.txt"), "text\n");
    Write(QStringLiteral("a.htm"), "<p>hi</p>");
    ASSERT_TRUE(TestPicture(30, 20).save(dir.filePath(QStringLiteral("a.png"))));
    Write(QStringLiteral("a.wav"), PcmWav(8000, 1, 8, 10));
    Write(QStringLiteral("a.psd"), "not used");
    Write(QStringLiteral("bad.jpg"), "not a jpeg");
    struct Case {
        const char* name;
        int mode;
    };
    for (const Case c :
         {Case{"a.txt", kViewText}, Case{"a.htm", kViewHtml}, Case{"a.png", kViewPicture},
          Case{"a.wav", kViewMedia}, Case{"a.psd", kViewText}, Case{"bad.jpg", kViewPicture}}) {
        QPointer<ListerWindow> w = Open(QString::fromLatin1(c.name));
        EXPECT_EQ(w->ViewMode(), c.mode) << c.name;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Lister-  ") + QString::fromLatin1(c.name));
        // Only a.png is checked for size, as bad.jpg gives no picture.
        if (c.mode == kViewPicture && QByteArray(c.name) == "a.png") {
            EXPECT_EQ(w->imageView()->pixmap().size(), QSize(30, 20));
        }
        if (c.mode == kViewMedia) {
            EXPECT_TRUE(w->action(QStringLiteral("Play"))->isVisible());
            // Playback comes from a module loaded on first use: it must be found.
            EXPECT_NE(w->media(), nullptr);
        }
        w->close();
    }
}

// Appending "\nthree" must be saved with the file's own line end. The LF file becomes
// "one\ntwo\n\nthree" and the CRLF file "one\r\ntwo\r\nthree". Save is off until an edit and off
// again after saving, while SaveAs is on from the start.
TEST_F(ListerTest, EditedLfAndCrLfFilesSaveWithTheirLineEnds) {
    Write(QStringLiteral("lf.txt"), "one\ntwo\n");
    Write(QStringLiteral("crlf.txt"), "one\r\ntwo");
    for (const char* name : {"lf.txt", "crlf.txt"}) {
        QPointer<ListerWindow> w = Open(QString::fromLatin1(name));
        ASSERT_FALSE(w->memo()->isReadOnly()) << name;
        EXPECT_TRUE(w->action(QStringLiteral("SaveAs"))->isEnabled());
        EXPECT_FALSE(w->SaveEnabled());
        w->memo()->moveCursor(QTextCursor::End);
        w->memo()->insertPlainText(QStringLiteral("\nthree"));
        EXPECT_TRUE(w->SaveEnabled());
        ASSERT_TRUE(w->Save());
        EXPECT_FALSE(w->SaveEnabled());
        w->close();
    }
    EXPECT_EQ(Read(QStringLiteral("lf.txt")), QByteArray("one\ntwo\n\nthree"));
    EXPECT_EQ(Read(QStringLiteral("crlf.txt")), QByteArray("one\r\ntwo\r\nthree"));
}

// A file mixing LF and CRLF cannot be saved back exactly, so it opens read-only with a note, no
// SaveAs and a failing Save, and its bytes stay as written.
TEST_F(ListerTest, MixedLineEndsOpenReadOnly) {
    Write(QStringLiteral("mixed.txt"), "a\nb\r\nc");
    QPointer<ListerWindow> w = Open(QStringLiteral("mixed.txt"));
    EXPECT_TRUE(w->TextInexact());
    EXPECT_TRUE(w->memo()->isReadOnly());
    EXPECT_FALSE(w->action(QStringLiteral("SaveAs"))->isEnabled());
    EXPECT_FALSE(w->Save());
    EXPECT_FALSE(w->noteText().isEmpty());
    w->close();
    EXPECT_EQ(Read(QStringLiteral("mixed.txt")), QByteArray("a\nb\r\nc"));
}

// A file from before UTF-8 opens readable and read-only; ANSI and ASCII read it again in the
// code pages of the setting; the keys still move through the read-only text.
TEST_F(ListerTest, LegacyTextOpensReadableAndTheCodePageButtonsReadItAgain) {
    // "Привет" in Windows-1251, twice, on two lines.
    Write(QStringLiteral("old.txt"), "\xCF\xF0\xE8\xE2\xE5\xF2\n\xCF\xF0\xE8\xE2\xE5\xF2");
    // Passes code page 1251, the one the bytes were written in.
    QPointer<ListerWindow> w = Open(QStringLiteral("old.txt"), {}, 1251);
    EXPECT_EQ(w->memo()->toPlainText(), QString::fromUtf8("Привет\nПривет"));
    EXPECT_TRUE(w->memo()->isReadOnly());
    EXPECT_FALSE(w->noteText().isEmpty());

    w->action(QStringLiteral("ASCII"))->trigger();
    // The button reloads asynchronously, so the test waits before reading the text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->TextLoading(); }, 10000));
    // The same bytes in CP866.
    EXPECT_EQ(w->memo()->toPlainText(), QString::fromUtf8("╧ЁштхЄ\n╧ЁштхЄ"));
    w->action(QStringLiteral("ANSI"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->TextLoading(); }, 10000));
    EXPECT_EQ(w->memo()->toPlainText(), QString::fromUtf8("Привет\nПривет"));

    // The memo needs focus for the key clicks to reach it. Ctrl+End must reach the end of the text
    // and Ctrl+Home its start, even when read-only.
    w->activateWindow();
    w->memo()->setFocus();
    QTest::keyClick(w->memo(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->memo()->textCursor().position(), w->memo()->toPlainText().size());
    QTest::keyClick(w->memo(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->memo()->textCursor().position(), 0);
    w->close();
}

// An unchanged close asks nothing. After an edit, No leaves "keep" on disk and Yes writes it. Text
// is inserted at the cursor, which starts at 0, giving "changed keep".
TEST_F(ListerTest, CloseAsksOnlyAfterChanges) {
    Write(QStringLiteral("a.txt"), "keep");
    QPointer<ListerWindow> w = Open(QStringLiteral("a.txt"));
    w->close();
    EXPECT_EQ(questions, 0);
    w = Open(QStringLiteral("a.txt"));
    w->memo()->insertPlainText(QStringLiteral("changed "));
    answer = false; // No: the changes go
    w->close();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Read(QStringLiteral("a.txt")), QByteArray("keep"));
    w = Open(QStringLiteral("a.txt"));
    w->memo()->insertPlainText(QStringLiteral("changed "));
    answer = true;
    w->close();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(Read(QStringLiteral("a.txt")), QByteArray("changed keep"));
}

// Leaving an edited text by Next, Previous, Text or HTML asks first, as closing does: Cancel
// stays with the edits, Discard lets them go, Save writes them; nothing is asked twice.
TEST_F(ListerTest, LeavingAnEditedTextAsksFirst) {
    Write(QStringLiteral("a.txt"), "a");
    Write(QStringLiteral("c.txt"), "c");
    const QStringList names = {"a.txt", "b.txt", "c.txt"};
    const struct {
        const char* what;
        void (ListerWindow::*leave)();
        int answer;
        int index;           // the file shown afterwards
        const char* written; // b.txt afterwards
        int mode;
    } cases[] = {
        {"Next, cancelled", &ListerWindow::NextFile, 2, 1, "b", kViewText},
        {"Next, discarded", &ListerWindow::NextFile, 1, 2, "b", kViewText},
        {"Previous, saved", &ListerWindow::PreviousFile, 0, 0, "edited b", kViewText},
        {"HTML, cancelled", &ListerWindow::ShowHtml, 2, 1, "b", kViewText},
        {"HTML, saved", &ListerWindow::ShowHtml, 0, 1, "edited b", kViewHtml},
        {"Text again, discarded", &ListerWindow::ShowText, 1, 1, "b", kViewText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(QStringLiteral("b.txt"), "b");
        choice = c.answer;
        QPointer<ListerWindow> w = Open(QStringLiteral("b.txt"), names);
        w->memo()->moveCursor(QTextCursor::Start);
        w->memo()->insertPlainText(QStringLiteral("edited "));
        questions = 0;
        ((*w).*c.leave)();
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(w->file().FileIndex, c.index);
        EXPECT_EQ(Read(QStringLiteral("b.txt")), QByteArray(c.written));
        EXPECT_EQ(w->ViewMode(), c.mode);
        if (c.answer == 2) {
            EXPECT_TRUE(w->memo()->toPlainText().startsWith(QStringLiteral("edited ")));
            choice = 1; // the close lets the edits go
        }
        // Leaving can start a new asynchronous load, which must end before closing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->TextLoading(); }, 10000));
        w->close();
        // After a cancel, the edits are still there, so closing asks a second time.
        EXPECT_EQ(questions, c.answer == 2 ? 2 : 1);
    }
    choice = -1;
}

// Matching ignores case: in "cat dog\nCat\nbird cat\n", "Cat" starts at 8 after the
// eight-character first line, and the last "cat" starts at 12 + 5 = 17. FindAgain returns false
// once no match is left, which ends the loop and shows one message.
TEST_F(ListerTest, FindWalksTheMatchesAndReportsTheEnd) {
    Write(QStringLiteral("a.txt"), "cat dog\nCat\nbird cat\n");
    QPointer<ListerWindow> w = Open(QStringLiteral("a.txt"));
    w->SetFindText(QStringLiteral("cat"), false);
    std::vector<int> starts;
    while (w->FindAgain())
        starts.push_back(w->memo()->textCursor().selectionStart());
    EXPECT_EQ(starts, (std::vector<int>{0, 8, 17}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), QStringLiteral("Поиск текста|Поиск завершен-  cat"));
    // The selection stays on the last match.
    EXPECT_EQ(w->memo()->textCursor().selectionStart(), 17);
    // The HTML view searches itself.
    w->ShowHtml();
    w->SetFindText(QStringLiteral("dog"), true);
    EXPECT_TRUE(w->FindAgain());
    EXPECT_EQ(w->htmlView()->textCursor().selectedText(), QStringLiteral("dog"));
    w->close();
}

// The middle name is a folder. Next from a.txt does not skip past it but stays put, and neither
// end wraps around.
TEST_F(ListerTest, PreviousAndNextStopAtFoldersAndEnds) {
    Write(QStringLiteral("a.txt"), "a");
    Write(QStringLiteral("c.txt"), "c");
    QDir(dir.path()).mkdir(QStringLiteral("b.txt"));
    const QStringList names = {"a.txt", "b.txt", "c.txt"};
    QPointer<ListerWindow> w = Open(QStringLiteral("a.txt"), names);
    w->PreviousFile(); // first: nothing before it
    EXPECT_EQ(w->file().FileIndex, 0);
    w->NextFile(); // a folder: not skipped over, nothing happens
    EXPECT_EQ(w->file().FileIndex, 0);
    w->close();
    w = Open(QStringLiteral("c.txt"), names);
    w->NextFile();
    EXPECT_EQ(w->file().FileIndex, 2);
    w->close();
}

// Two windows open at once keep separate text, and closing each deletes it within 5 s.
TEST_F(ListerTest, SeveralWindowsAtOnce) {
    Write(QStringLiteral("a.txt"), "a");
    Write(QStringLiteral("b.txt"), "b");
    QPointer<ListerWindow> a = Open(QStringLiteral("a.txt"));
    QPointer<ListerWindow> b = Open(QStringLiteral("b.txt"));
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(a->memo()->toPlainText(), QStringLiteral("a"));
    EXPECT_EQ(b->memo()->toPlainText(), QStringLiteral("b"));
    a->close();
    b->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.isNull() && b.isNull(); }, 5000));
}

TEST_F(ListerTest, LargeFileOpensInPartWithoutFreezing) {
    // 20 MB of lines: more than the viewer reads.
    QByteArray line(99, 'x');
    line += '\n';
    QByteArray bytes;
    bytes.reserve(20 * 1024 * 1024);
    while (bytes.size() < 20 * 1024 * 1024)
        bytes += line;
    Write(QStringLiteral("big.log"), bytes);
    // Frees the 20 MiB in the test before the viewer reads the file.
    bytes.clear();
    // The event loop keeps running while the file is read: the longest gap between ticks.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    // A 10 ms timer records the longest gap between its ticks. Open waits by running the event
    // loop, so a long gap means the reading blocked that loop.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    QPointer<ListerWindow> w = Open(QStringLiteral("big.log"));
    tick.stop();
    std::printf("longest pause of the event loop: %lld ms\n", longest);
    EXPECT_TRUE(w->memo()->isReadOnly());
    // Only part of the file is shown, read-only, with a note starting "Showing the first".
    EXPECT_TRUE(w->noteText().startsWith(QStringLiteral("Showing the first"))) << w->noteText().toStdString();
    EXPECT_LT(longest, 2500); // a loaded machine; about 0.2 s on an idle one
    w->close();
}

// A FIFO (as a text, a picture and a media name) is not read: reading would wait for a writer
// that never comes, and closing the window would wait with it. The window says what it is.
TEST_F(ListerTest, SpecialFilesAreRefusedAndTheWindowCloses) {
    // Each FIFO, named as text, picture or media, must give a note naming it and exactly one
    // message. The window must then close within 5 s.
    for (const char* name : {"pipe.txt", "pipe.png", "pipe.mp3"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0644), 0);
        // Clears the messages so that each name's count starts from zero.
        messages.clear();
        QPointer<ListerWindow> w = Open(QString::fromLatin1(name));
        EXPECT_TRUE(w->noteText().contains(QStringLiteral("FIFO"))) << w->noteText().toStdString();
        EXPECT_EQ(messages.size(), 1);
        QElapsedTimer clock;
        clock.start();
        w->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 5000));
        EXPECT_LT(clock.elapsed(), 5000);
    }
}
