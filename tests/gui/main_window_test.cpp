#include "app/window/main_window.h"
#include "app/window/scene_context_check.h"
#include "scene/scene_widget.h"

#include <GL/gl.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zev {
namespace {

// Pixel of the scene at world point (x, y, 0): the camera stands 250 units away
// and the near plane (240 units away) holds 0.3 world units per pixel.
QPoint WorldToPixel(double x, double y) {
    const double unitsPerPixel = 0.3 * 250.0 / 240.0;
    const double left = -155.0 * 250.0 / 240.0;
    const double top = 12.0 * 250.0 / 240.0;
    return QPoint(static_cast<int>((x - left) / unitsPerPixel), static_cast<int>((top - y) / unitsPerPixel));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(SettingsStore::DefaultPath());
        QDir().mkpath(QFileInfo(SettingsStore::DefaultPath()).path());
    }
    void TearDown() override { QFile::remove(SettingsStore::DefaultPath()); }

    static void WriteSettings(const QString& text) {
        QFile f(SettingsStore::DefaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    std::unique_ptr<MainWindow> Start() {
        auto window = std::make_unique<MainWindow>();
        EXPECT_TRUE(window->FormCreate());
        window->ShowAsSaved();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        SceneState& s = window->scene();
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.FrameCounter >= 3 && !s.InputBlocked; }, 10000));
        return window;
    }

    static QImage Frame(MainWindow& window) { return window.scenePanel()->grabFramebuffer(); }

    // Pixels in the rectangle clearly darker than the background they sit on.
    static int DarkPixels(const QImage& image, QRect r, int threshold = 150) {
        int n = 0;
        r = r.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < threshold)
                    ++n;
        return n;
    }
};

TEST_F(MainWindowTest, DrawsHeaderBarAndToolbarLabels) {
    auto window = Start();
    ASSERT_EQ(window->windowTitle(), QStringLiteral("ZEV Vedovarov 1.03"));
    const QImage frame = Frame(*window);
    ASSERT_FALSE(frame.isNull());

    // The header bar's texture: light steel blue, not the white of the clear colour.
    const QPoint header = WorldToPixel(-155 + frame.width() * 0.15, 2 + 6);
    const QRgb h = frame.pixel(header);
    EXPECT_NE(h, qRgb(255, 255, 255));
    EXPECT_GT(qBlue(h), qRed(h));

    // A toolbar label shows only while its button is hovered, at its place: dark glyph pixels
    // above the label's baseline, none in the gap between "Up" and "forward" (while neither is
    // hovered: their boxes reach up to it).
    const float toolbarX = window->scene().ToolbarX;
    const auto labelBox = [&](const SceneWidget::ToolbarButton& b) {
        const QPoint base = WorldToPixel(-155 + toolbarX + b.offset + b.labelX, 2 - 7.2);
        return QRect(base.x(), base.y() - 11, 22, 13);
    };
    for (const auto& b : SceneWidget::ToolbarButtons())
        EXPECT_EQ(DarkPixels(frame, labelBox(b)), 0) << b.label;
    for (const auto& b : SceneWidget::ToolbarButtons()) {
        window->scene().HoveredButton = b.hoverId;
        const QImage lit = Frame(*window);
        EXPECT_GT(DarkPixels(lit, labelBox(b)), 8) << b.label;
        if (b.hoverId != kHoverUp && b.hoverId != kHoverForward) {
            const QPoint gap = WorldToPixel(-155 + toolbarX + 18 + 6.5, 2 - 7.2);
            EXPECT_EQ(DarkPixels(lit, QRect(gap.x(), gap.y() - 11, 6, 13)), 0) << b.label;
        }
    }
    window->scene().HoveredButton = kHoverNone;
}

// As the program starts: the GL check makes its context on a helper thread while the window is
// built and shown, then hands it back to be tried; the scene draws as ever beside it.
TEST_F(MainWindowTest, GlCheckBesideTheStartingWindowFindsAUsableContext) {
    SceneContextCheck check;
    std::unique_ptr<MainWindow> window = Start();
    QString why = QStringLiteral("not asked");
    EXPECT_TRUE(check.Wait(&why));
    EXPECT_EQ(why, QStringLiteral("not asked"));
    SceneState& s = window->scene();
    const int frames = s.FrameCounter;
    s.RequestFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.FrameCounter > frames; }, 5000));
}

TEST_F(MainWindowTest, MenuStatusBarAndHiddenGauge) {
    auto window = Start();
    for (const char* name : {"File1", "ommand", "Mark1", "Options", "Help1"})
        ASSERT_NE(window->menuItem(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(window->menuItem("File1")->text(), QStringLiteral("File"));
    EXPECT_EQ(window->menuItem("Deletef1")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));
    EXPECT_EQ(window->menuItem("View1")->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_FALSE(window->progressGauge()->isVisible());

    // Three equal status panels of (W - 25) / 3.
    const int w = window->scenePanel()->width();
    EXPECT_EQ(window->statusPanel(0)->width(), (w - 25) / 3);

    // Progress reported by a worker shows on the next timed frame.
    {
        QMutexLocker lock(&window->progress().lock);
        window->progress().ProgressName = QStringLiteral("a.zip");
        window->progress().ProgressPercent = 40;
    }
    window->progress().ProgressChanged = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->progressGauge()->isVisible(); }, 3000));
    // The second panel carries the progress text; the first keeps the hovered name.
    EXPECT_TRUE(window->statusPanel(1)->text().endsWith(QStringLiteral("a.zip")));
}

TEST_F(MainWindowTest, ClosingSavesPlacementAndStartingRestoresIt) {
    {
        auto window = Start();
        window->resize(700, 450);
        window->move(30, 40);
        QTest::qWait(100);
        window->close();
    }
    QSettings ini(SettingsStore::DefaultPath(), QSettings::IniFormat);
    for (const char* key : {"Position/Maximized", "Position/FormTop", "Position/FormLeft", "Position/FormHeight",
                            "Position/FormWidth", "Dirmy/One", "Dirmy/Two", "Prop/codepage", "Conf/Lang",
                            "Conf/Hints_time", "Font/Name", "Font_path/Size", "Font_files/Style",
                            "Font_fast_inf/Charset"})
        EXPECT_TRUE(ini.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(ini.value("Position/FormWidth").toString(), QStringLiteral("700"));
    EXPECT_EQ(ini.value("Dirmy/One").toString(), QStringLiteral("Drive"));

    auto again = Start();
    EXPECT_EQ(again->width(), 700);
    EXPECT_EQ(again->height(), 450);
    EXPECT_EQ(again->pos(), QPoint(30, 40));
}

TEST_F(MainWindowTest, SavedFontFamilyThatFontconfigSubstitutesIsKept) {
    struct Case {
        const char* saved;
        bool kept;
    };
    // "Arial" is not installed here, but fontconfig draws it with Liberation Sans: the saved size
    // must hold after a restart, and the family actually used is what is saved again.
    for (const Case c : {Case{"Arial", true}, Case{"No Such Family 7", false}}) {
        WriteSettings(QStringLiteral("[Font]\nName=%1\nSize=15\nCharset=1\nColor=0\nStyle=0\n")
                          .arg(QString::fromLatin1(c.saved)));
        {
            auto window = Start();
            if (c.kept) {
                EXPECT_EQ(window->font().pointSize(), 15) << c.saved;
                EXPECT_EQ(QFontInfo(window->font()).family(), QStringLiteral("Liberation Sans")) << c.saved;
            } else {
                EXPECT_EQ(window->font().pixelSize(), 13) << c.saved; // the designed font stays
            }
            window->close();
        }
        QSettings ini(SettingsStore::DefaultPath(), QSettings::IniFormat);
        EXPECT_EQ(ini.value("Font/Name").toString(), QStringLiteral("Liberation Sans")) << c.saved;
        EXPECT_EQ(ini.value("Font/Size").toString(), QString::fromLatin1(c.kept ? "15" : "10")) << c.saved;
    }
}

// The main font's saved colour is the colour of the window's own texts (the status bar).
TEST_F(MainWindowTest, SavedMainFontColourIsApplied) {
    WriteSettings(QStringLiteral("[Font]\nName=Liberation Sans\nSize=10\nCharset=1\nColor=%1\nStyle=0\n")
                      .arg(0x0000C0)); // dark red, stored as blue-green-red
    auto window = Start();
    EXPECT_EQ(window->statusPanel(0)->palette().color(QPalette::WindowText), QColor(0xC0, 0, 0));
}

TEST_F(MainWindowTest, SavedWidthWiderThanTheScreenIsFitted) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    WriteSettings(QStringLiteral("[Position]\nMaximized=0\nFormLeft=100\nFormTop=10\nFormWidth=%1\nFormHeight=500\n")
                      .arg(screen.width() + 2000));
    auto window = Start();
    EXPECT_EQ(window->width(), screen.width());
    EXPECT_EQ(window->pos().x(), 0);
}

TEST_F(MainWindowTest, LanguageFromSettingsChangesMenuCaptions) {
    WriteSettings(QStringLiteral("[Conf]\nLang=Russian.ln\n"));
    auto window = Start();
    EXPECT_EQ(window->menuItem("File1")->text(), QStringLiteral("Файл"));
    EXPECT_EQ(window->menuItem("Exit1")->text(), window->LanguageText(1));
    EXPECT_EQ(window->HintTexts().size(), 13);
    // The scene's own words come from the language too.
    const SceneState& s = window->scene();
    EXPECT_EQ(s.ToolbarLabels[0], QString::fromUtf8("назад"));
    EXPECT_EQ(s.ToolbarLabels[4], QString::fromUtf8("удалить"));
    EXPECT_EQ(s.MoveWord, QString::fromUtf8("перенос"));
    EXPECT_EQ(s.CopyWord, QString::fromUtf8("копия"));
}

TEST_F(MainWindowTest, MissingLanguageFileFallsBackToEnglishAndSaysSo) {
    WriteSettings(QStringLiteral("[Conf]\nLang=Klingon.ln\n"));
    auto window = Start();
    EXPECT_EQ(window->menuItem("File1")->text(), QStringLiteral("File"));
    EXPECT_FALSE(window->statusPanel(2)->text().isEmpty());
}

TEST_F(MainWindowTest, GlErrorShowsInTheCaption) {
    auto window = Start();
    window->scenePanel()->makeCurrent();
    glEnable(0x7FFF); // not a capability: GL_INVALID_ENUM
    window->scenePanel()->doneCurrent();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().startsWith(QStringLiteral("ERROR OpenGL  1280")); },
                                5000))
        << window->windowTitle().toStdString();
}

} // namespace
} // namespace zev
