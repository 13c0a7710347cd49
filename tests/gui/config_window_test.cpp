// The configuration dialog on a running window: what Apply changes is seen at once (timers,
// menu captions, labels of every row, path-font textures, the dialogs' look) and is still there
// after a restart. With ZEV_SHOT_DIR set, screenshots of the window and the dialog go there.
#include "app/window/config_controller.h"
#include "config/config_dialog.h"
#include "config/skins.h"
#include "scene_fixture.h"

#include <GL/gl.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <set>

namespace zev::test {
namespace {

class ConfigWindowTest : public SceneWindowTest {
protected:
    void TearDown() override {
        ApplySkinByName(QString::fromLatin1(kInternalSkinName), QString());
        SceneWindowTest::TearDown();
    }

    // Label names of every row of both sides and of the spare set.
    std::set<unsigned> LabelNames(bool textures) {
        std::set<unsigned> out;
        auto add = [&](const std::vector<Finfo>& rows) {
            for (const Finfo& row : rows)
                if (unsigned n = textures ? row.NameTexture : row.LabelList; n != 0)
                    out.insert(n);
        };
        add(side(1).Rows);
        add(side(2).Rows);
        add(panels().Spare.Rows);
        return out;
    }

    std::vector<unsigned char> MoveTexturePixels() {
        std::vector<unsigned char> pixels(64 * 64 * 4);
        view()->makeCurrent();
        glBindTexture(GL_TEXTURE_2D, view()->renderer().moveTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        view()->doneCurrent();
        return pixels;
    }

    // A window as the X server shows it (a widget grab would compose the scene's transparent
    // clear colour over the window background); a dialog that is not shown, by a widget grab.
    static void Shot(QWidget& widget, const char* name) {
        const QString dir = qEnvironmentVariable("ZEV_SHOT_DIR");
        if (dir.isEmpty())
            return;
        const QString file = dir + u'/' + QString::fromLatin1(name);
        if (widget.isVisible()) {
            const QRect r = widget.geometry();
            widget.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
        } else {
            widget.grab().save(file);
        }
    }
};

TEST_F(ConfigWindowTest, ApplyReachesTheProgramAtOnceAndSurvivesARestart) {
    constexpr int kRows = 10000;
    QStringList names;
    for (int i = 0; i < kRows; ++i)
        names << QStringLiteral("report_%1.txt").arg(i, 5, 10, QLatin1Char('0'));
    MakeFolder(QStringLiteral("many"), names);
    MainWindow& w = Start(Root() + QStringLiteral("many/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return side(1).Rows.size() == size_t(kRows); }, 120000));
    WaitIdle();
    WaitFrames(3);
    const std::set<unsigned> oldLists = LabelNames(false);
    const std::set<unsigned> oldTextures = LabelNames(true);
    ASSERT_FALSE(oldLists.empty());
    const std::vector<unsigned char> oldMove = MoveTexturePixels();

    Shot(w, "relabel_internal_font_before.png");
    std::unique_ptr<ConfigDialog> d = w.configController()->CreateDialog();
    const QColor plainBackground = d->grab().toImage().pixelColor(5, 5);
    d->sPageControl1->setCurrentIndex(2);
    Shot(*d, "config_dialog_fonts.png");
    d->sDecimalSpinEdit1->setValue(1.5);
    // The list shows each language by its own name.
    const auto russian = d->sListBox1->findItems(QString::fromUtf8("Русский"), Qt::MatchExactly);
    ASSERT_EQ(russian.size(), 1);
    EXPECT_EQ(russian.front()->data(Qt::UserRole).toString(), QStringLiteral("Russian.ln"));
    d->sListBox1->setCurrentItem(russian.front());
    emit d->sListBox1->itemClicked(russian.front());
    d->sRadioButton2->click(); // the system font for the labels
    d->runFontDialog = [](int, FontSpec& f) {
        f.name = QStringLiteral("Liberation Serif");
        f.size = 12;
        f.color = 0x0000C0; // dark red
        return true;
    };
    d->sButton6->click(); // the path font
    const int graphite = d->sComboBox1->findText(QStringLiteral("Graphite"));
    ASSERT_GE(graphite, 0);
    d->sComboBox1->setCurrentIndex(graphite);
    emit d->sComboBox1->activated(graphite);
    ASSERT_TRUE(d->sBitBtn3->isEnabled());
    d->sBitBtn1->click(); // OK applies

    EXPECT_EQ(w.timer3().interval(), 1500);
    EXPECT_EQ(w.menuItem(QStringLiteral("File1"))->text(), QStringLiteral("Файл"));
    // The dialog itself and the scene's own words changed with the language at once.
    EXPECT_EQ(d->windowTitle(), w.LanguageText(5));
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Конфигурация"));
    EXPECT_EQ(w.scene().MoveWord, QString::fromUtf8("перенос"));
    EXPECT_FALSE(w.settings().fontInternal);
    // Every row was relabelled: none keeps a name, and the old names are gone from GL.
    EXPECT_TRUE(LabelNames(false).empty());
    EXPECT_TRUE(LabelNames(true).empty());
    view()->makeCurrent();
    for (unsigned list : oldLists)
        EXPECT_FALSE(glIsList(list)) << list;
    for (unsigned texture : oldTextures)
        EXPECT_FALSE(glIsTexture(texture)) << texture;
    view()->doneCurrent();

    // The next frames label the rows on screen again, with no GL error.
    WaitFrames(3);
    const FilePanel& left = side(1);
    for (int k = left.First; k < left.End && k < kRows; ++k)
        EXPECT_NE(left.Rows[size_t(k)].LabelList, 0u) << "row " << k;
    EXPECT_TRUE(view()->Timer7Timer().isEmpty());
    EXPECT_FALSE(w.windowTitle().startsWith(QStringLiteral("ERROR")));
    // The path font's words on the move/copy faces were drawn again, in its colour.
    EXPECT_NE(MoveTexturePixels(), oldMove);

    // The skin restyles the dialogs.
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    std::unique_ptr<ConfigDialog> again = w.configController()->CreateDialog();
    again->resize(again->size());
    EXPECT_NE(again->grab().toImage().pixelColor(5, 5), plainBackground);
    EXPECT_TRUE(again->sRadioButton2->isChecked());
    EXPECT_DOUBLE_EQ(again->sDecimalSpinEdit1->value(), 1.5);
    Shot(*again, "config_dialog_graphite.png");
    Shot(w, "relabel_system_font_10000.png");
    again.reset();
    d.reset(); // a child of the window, which goes now

    // A restart reads it all back.
    w.close();
    window_.reset();
    ApplySkinByName(QString::fromLatin1(kInternalSkinName), QString());
    window_ = std::make_unique<MainWindow>();
    ASSERT_TRUE(window_->FormCreate());
    EXPECT_EQ(window_->timer3().interval(), 1500);
    EXPECT_EQ(window_->menuItem(QStringLiteral("File1"))->text(), QStringLiteral("Файл"));
    EXPECT_FALSE(window_->settings().fontInternal);
    EXPECT_EQ(window_->settings().skinName, QStringLiteral("Graphite"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(window_->settings().fontPath.name, QStringLiteral("Liberation Serif"));
    EXPECT_EQ(window_->settings().fontPath.size, 12);
    EXPECT_EQ(window_->settings().fontPath.color, 0x0000C0);
}

} // namespace
} // namespace zev::test
