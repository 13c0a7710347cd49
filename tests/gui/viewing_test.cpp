// The quick-information card and the View command in the running window.
#include "app/window/panel_controller.h"
#include "app/window/tile_faces.h"
#include "platform/thumbnail_cache.h"
#include "app/window/viewing_controller.h"
#include "scene_fixture.h"
#include "viewing/lister_window.h"

#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <functional>

#include <GL/gl.h>

namespace zev::test {

namespace {

class ViewingTest : public SceneWindowTest {
protected:
    int RowOf(int s, const QString& name) {
        const auto& rows = side(s).Rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Name == name)
                return int(i) + 1;
        return 0;
    }
    ViewingController& viewing() { return *window_->viewing(); }
};

} // namespace

TEST_F(ViewingTest, CardOpensForKnownTypesOnlyAndHides) {
    MakeFolder(QStringLiteral("v"), {QStringLiteral("b.exe"), QStringLiteral("c.txt")});
    QImage(300, 200, QImage::Format_RGB32).save(Root() + QStringLiteral("v/a.png"));
    QFile text(Root() + QStringLiteral("v/c.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Some text for the card\n");
    text.close();
    Start(Root() + QStringLiteral("v/"));
    QuickInfo& q = viewing().quickInfo();
    // The pointer rests on an empty part of the scene: a pointer outside the window would
    // deactivate it (and put any card away) on the next watch tick.
    QCursor::setPos(view()->mapToGlobal(QPoint(400, 650)));
    QTest::qWait(200);

    // Other test programs share the X server: a window of theirs may take the activation, and a
    // deactivated window puts its card away. Such a hover is tried again.
    auto hoverUntilShown = [&](const QString& name) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            window_->activateWindow();
            viewing().HoverChanged(1, RowOf(1, name));
            EXPECT_FALSE(q.Visible);
            if (QTest::qWaitFor([&] { return q.Visible; }, 10000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(hoverUntilShown(QStringLiteral("a.png")));
    EXPECT_FALSE(q.UseTextTexture);
    EXPECT_FLOAT_EQ(q.ScaleX, 1.0f); // 300 x 200 stretched to 128 x 85
    // The card unfolds over timed frames, then stays open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return q.OpenAngle >= 360; }, 60000)); // 24 frames; slow when loaded

    // Another row: the card goes at once; a text gets a text card.
    ASSERT_TRUE(hoverUntilShown(QStringLiteral("c.txt")));
    EXPECT_TRUE(q.UseTextTexture);

    // The wheel puts it away.
    QWheelEvent wheel(QPointF(500, 400), view()->mapToGlobal(QPointF(500, 400)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view(), &wheel);
    EXPECT_FALSE(q.Visible);

    // A type without a card: the build ends with nothing shown.
    viewing().HoverChanged(1, RowOf(1, QStringLiteral("b.exe")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !window_->timer3().isActive() && !viewing().Building(); }, 10000));
    QTest::qWait(50);
    EXPECT_FALSE(q.Visible);
}

TEST_F(ViewingTest, ViewOpensTheCursorFileAndArchiveMembersGoBack) {
    MakeFolder(QStringLiteral("w"), {QStringLiteral("note.txt")});
    QFile note(Root() + QStringLiteral("w/note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("inside\n");
    note.close();
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (!zip.isEmpty()) {
        QProcess p;
        p.setWorkingDirectory(Root() + QStringLiteral("w"));
        p.start(zip, {QStringLiteral("-q"), QStringLiteral("pack.zip"), QStringLiteral("note.txt")});
        ASSERT_TRUE(p.waitForFinished(10000));
    }
    Start(Root() + QStringLiteral("w/"));
    FilePanel& left = side(1);
    left.Cursor = RowOf(1, QStringLiteral("note.txt"));
    QPointer<ListerWindow> lister = viewing().ViewCommand();
    ASSERT_TRUE(lister);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lister->TextLoading(); }, 10000));
    EXPECT_EQ(lister->ViewMode(), kViewText);
    EXPECT_FALSE(lister->memo()->isReadOnly());
    EXPECT_EQ(lister->file().FileNames.size(), qsizetype(left.Rows.size()));
    lister->close();

    if (zip.isEmpty())
        GTEST_SKIP() << "no zip tool";
    Start(Root() + QStringLiteral("w/pack.zip/"));
    side(1).Cursor = RowOf(1, QStringLiteral("note.txt"));
    ASSERT_GT(side(1).Cursor, 0);
    // A member is unpacked on a worker; its Lister opens when that is done.
    EXPECT_EQ(viewing().ViewCommand(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewing().lastLister() != nullptr; }, 10000));
    lister = viewing().lastLister();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lister->TextLoading(); }, 10000));
    EXPECT_TRUE(lister->file().InArchive);
    EXPECT_EQ(lister->memo()->toPlainText(), QStringLiteral("inside\n"));
    // The member's copy is edited; on close it is saved and goes back into the archive after
    // the write-back question.
    EXPECT_FALSE(lister->memo()->isReadOnly());
    EXPECT_FALSE(lister->action(QStringLiteral("Previous"))->isVisible());
    const QString copy = lister->file().FileName;
    lister->memo()->selectAll();
    lister->memo()->insertPlainText(QStringLiteral("inside, edited\n"));
    viewing().askSave = [] { return true; };
    lister->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lister.isNull(); }, 5000));
    QMessageBox* question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* b : window_->findChildren<QMessageBox*>())
                if (b->objectName() == "WriteBackQuestion" && b->isVisible())
                    question = b;
            return question != nullptr;
        },
        10000));
    question->button(QMessageBox::Yes)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(copy); }, 10000));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), Root() + QStringLiteral("w/pack.zip"),
                                          QStringLiteral("note.txt")});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.readAllStandardOutput(), "inside, edited\n");

    // A member of an archive that cannot be changed opens read-only: no edit that could never
    // go back.
    QProcess tar;
    tar.start(QStringLiteral("bsdtar"), {QStringLiteral("-cf"), Root() + QStringLiteral("w/pack.tar"), QStringLiteral("-C"),
                                         Root() + QStringLiteral("w"), QStringLiteral("note.txt")});
    ASSERT_TRUE(tar.waitForFinished());
    Start(Root() + QStringLiteral("w/pack.tar/"));
    side(1).Cursor = RowOf(1, QStringLiteral("note.txt"));
    ASSERT_GT(side(1).Cursor, 0);
    EXPECT_EQ(viewing().ViewCommand(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewing().lastLister() != nullptr; }, 10000));
    lister = viewing().lastLister();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lister->TextLoading(); }, 10000));
    EXPECT_TRUE(lister->memo()->isReadOnly());
    EXPECT_FALSE(lister->file().WritesBack);
    lister->close();
}

// The card tells about the row the pointer rests on; keys, Tab and loads leave that row behind,
// and the card goes with them even though the pointer does not move.
TEST_F(ViewingTest, CardGoesWithKeysTabAndLoads) {
    MakeFolder(QStringLiteral("k/sub"), {QStringLiteral("inner.txt")});
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile f(Root() + QStringLiteral("k/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text for the card\n");
    }
    Start(Root() + QStringLiteral("k/sub/"), Root() + QStringLiteral("k/"));
    QuickInfo& q = viewing().quickInfo();
    QCursor::setPos(view()->mapToGlobal(QPoint(400, 650)));
    QTest::qWait(200);
    auto showCard = [&] {
        for (int attempt = 0; attempt < 3; ++attempt) {
            window_->activateWindow();
            viewing().HoverChanged(2, 0);
            viewing().HoverChanged(2, RowOf(2, QStringLiteral("a.txt")));
            if (QTest::qWaitFor([&] { return q.Visible; }, 10000))
                return true;
        }
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"an arrow key", [&] { Key(Qt::Key_Right); }},
        // Backspace loads the parent of side 1: the key and the load each put the card away.
        {"Backspace", [&] { Key(Qt::Key_Backspace); }},
        {"a load not started by a key",
         [&] { window_->panelController()->LoadPanel(Root() + QStringLiteral("k/sub/"), 1, QString()); }},
        {"Tab", [&] { Key(Qt::Key_Tab); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(showCard());
        c.act();
        WaitIdle();
        EXPECT_FALSE(q.Visible);
        // The pointer has not moved: no new card comes up for the row it was on.
        QTest::qWait(window_->timer3().interval() + 300);
        EXPECT_FALSE(q.Visible);
    }
}

// Thumbnails on the tiles: off by default; turned on, a picture's tile shows its thumbnail
// (made on a worker and left in the shared cache) while other files keep their icons; turned
// off, the icon is back.
TEST_F(ViewingTest, ThumbnailFacesReplacePictureIconsWhileOn) {
    MakeFolder(QStringLiteral("t"), {QStringLiteral("notes.txt")});
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(Root() + QStringLiteral("t/red.png")));
    Start(Root() + QStringLiteral("t/"));
    EXPECT_FALSE(window_->settings().thumbnailFaces);
    const auto centre = [this](const QString& name) {
        std::vector<unsigned char> pixels(32 * 32 * 4);
        view()->makeCurrent();
        glBindTexture(GL_TEXTURE_2D, side(1).Rows[size_t(RowOf(1, name) - 1)].IconTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        view()->doneCurrent();
        const size_t at = (16 * 32 + 16) * 4;
        return qRgb(pixels[at], pixels[at + 1], pixels[at + 2]);
    };
    const QRgb icon = centre(QStringLiteral("red.png"));
    const QRgb textIcon = centre(QStringLiteral("notes.txt"));
    ASSERT_NE(icon, qRgb(255, 0, 0));

    window_->settings().thumbnailFaces = true;
    viewing().tileFaces()->SettingChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return centre(QStringLiteral("red.png")) == qRgb(255, 0, 0); }, 20000));
    EXPECT_EQ(centre(QStringLiteral("notes.txt")), textIcon);
    const std::optional<ThumbnailSource> source =
        ThumbnailSourceOf(QFile::encodeName(Root() + QStringLiteral("t/red.png")));
    ASSERT_TRUE(source);
    EXPECT_TRUE(ThumbnailCache(DefaultThumbnailRoot()).ReadFresh(*source, ThumbnailFlavor::Normal));

    window_->settings().thumbnailFaces = false;
    viewing().tileFaces()->SettingChanged();
    EXPECT_EQ(centre(QStringLiteral("red.png")), icon);
}

} // namespace zev::test
