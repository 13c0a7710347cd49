/*
 * Tests the configuration dialog against a fake host that turns every change request into a line
 * of text, so a test can check which effects Apply produced and in what order. Each test opens its
 * dialog through the fixture, which clears the log right after construction. Only what happens
 * after opening is checked, and Changes can then hide the delay and screen lines. The last two
 * tests cover the font comparison and the colour conversion helpers on their own.
 */
#include "config/conf_fonts.h"
#include "config/config_dialog.h"
#include "config/config_host.h"
#include "config/internal_font_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>

// Readable failures for lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace zev {
namespace {

// A running program as the dialog sees it: every change it asks for is logged, in order.
class FakeHost : public ConfigHost {
public:
    // Builds a program folder in the temporary directory: two language files and an empty
    // subfolder, three .ttf files and one skin sheet. It starts the settings on English.ln, the
    // Linen skin and a system font.
    FakeHost() {
        for (const char* name : {"English.ln", "Russian.ln"})
            Touch(QStringLiteral("Language/") + QString::fromLatin1(name));
        // The empty subfolder is there because the language list must show folders as well; it
        // appears as "Old" in the first test.
        QDir().mkpath(dir.filePath(QStringLiteral("Language/Old")));
        for (const char* name : {"Arial_WE.ttf", "Arial_rus.ttf", "Verdana_WE.ttf"})
            Touch(QStringLiteral("Font/") + QString::fromLatin1(name));
        Touch(QStringLiteral("Skins/Linen.qss"));
        settings.lang = QStringLiteral("English.ln");
        settings.skinName = QStringLiteral("Linen");
        settings.fontPath = FontSpec{QStringLiteral("DejaVu Sans"), 1, 10, 0, 0};
    }
    // Creates an empty file at a path relative to the temporary directory, making its parent
    // folders first. Whether the open succeeds is not checked.
    void Touch(const QString& rel) {
        QDir().mkpath(QFileInfo(dir.filePath(rel)).path());
        QFile f(dir.filePath(rel));
        f.open(QIODevice::WriteOnly);
    }

    AppSettings& Settings() override { return settings; }
    // Every caption reads as the prefix followed by the entry number. For example, entry 17 is
    // "#17" before a language load and "@17" after one. This is how the caption test tells whether
    // the dialog read its texts again.
    QString LanguageText(int entry) const override { return QStringLiteral("%1%2").arg(prefix).arg(entry); }
    QString LanguageFolder() const override { return dir.path() + QStringLiteral("/Language/"); }
    QString FontFolder() const override { return dir.path() + QStringLiteral("/Font/"); }
    QString SkinsFolder() const override { return dir.path() + QStringLiteral("/Skins/"); }
    QString CurrentSkin() const override { return settings.skinName; }
    int QuickInfoDelay() const override { return quickDelay; }
    void SetQuickInfoDelay(int ms) override {
        quickDelay = ms;
        log << QStringLiteral("quick delay %1").arg(ms);
    }
    int HintDelay() const override { return hintDelay; }
    void SetHintDelay(int ms) override {
        hintDelay = ms;
        log << QStringLiteral("hint delay %1").arg(ms);
    }
    void ScreenSettingsChanged() override { log << QStringLiteral("screen"); }
    void ApplySkin(const QString& name) override { log << QStringLiteral("skin ") + name; }
    void LoadLanguage(const QString& file) override {
        log << QStringLiteral("language ") + file;
        prefix = QStringLiteral("@"); // another language: every entry reads differently
    }
    // Slot 0 is the main font, 1 the quick-info font, 2 the file-name font and 3 the path font.
    // Each setter overwrites the same slot, so a second Apply sees the applied font as the current
    // one.
    FontSpec MainFont() const override { return fonts[0]; }
    FontSpec QuickInfoFont() const override { return fonts[1]; }
    FontSpec FileNameFont() const override { return fonts[2]; }
    FontSpec PathFont() const override { return fonts[3]; }
    void SetMainFont(const FontSpec& f) override {
        fonts[0] = f;
        log << QStringLiteral("main font ") + f.name;
    }
    void SetQuickInfoFont(const FontSpec& f) override {
        fonts[1] = f;
        log << QStringLiteral("quick font ") + f.name;
    }
    // Logs name, code page and size in that order. For example, settings Arial, 0 and 8 give
    // "internal Arial 0 8".
    QString ReloadInternalFont(const QString& name, int codePage, int size) override {
        log << QStringLiteral("internal %1 %2 %3").arg(name).arg(codePage).arg(size);
        return {};
    }
    // The reload flag adds " reload" to the line, which is how the label tests tell "file font
    // Files reload" apart from a font that is only stored, "file font Files2".
    QString SetFileNameFont(const FontSpec& f, bool reload) override {
        fonts[2] = f;
        log << QStringLiteral("file font %1%2").arg(f.name, reload ? QStringLiteral(" reload") : QString());
        return {};
    }
    void SetPathFont(const FontSpec& f) override {
        fonts[3] = f;
        log << QStringLiteral("path font ") + f.name;
    }
    // The packer stays empty unless a test sets it. The converter search always finds nothing,
    // which AutoSearch relies on to get the not-supported box.
    QString FindPacker() const override { return packer; }
    QString FindConverter() const override { return QString(); }
    void ShowNotSupported(const QString& caption, const QString& text) override {
        log << QStringLiteral("not supported %1 %2").arg(caption, text);
    }
    void ShowFontError(const QString& text) override { log << QStringLiteral("font error ") + text; }

    QTemporaryDir dir;
    AppSettings settings;
    // Delays are held in milliseconds, while the dialog shows seconds: 1500 appears as 1.5 in the
    // first test.
    int quickDelay = 600;
    int hintDelay = 2000;
    FontSpec fonts[4] = {{QStringLiteral("Main"), 1, 10, 0, 0},
                         {QStringLiteral("Quick"), 1, 9, 0, 0},
                         {QStringLiteral("Files"), 1, 8, 0, 0},
                         {QStringLiteral("Path"), 1, 10, 0, 0}};
    QString packer;
    QStringList log;
    QString prefix = QStringLiteral("#");
};

class ConfDialogTest : public testing::Test {
protected:
    // The log is cleared after construction, so anything the dialog asks of the host while filling
    // itself never reaches an assertion.
    std::unique_ptr<ConfigDialog> Open() {
        auto dialog = std::make_unique<ConfigDialog>(host_);
        host_.log.clear();
        return dialog;
    }
    // Apply's effects other than the delays and screen switches, which every Apply reports.
    QStringList Changes() const {
        QStringList out;
        for (const QString& line : host_.log)
            if (!line.startsWith(QLatin1String("quick delay")) &&
                !line.startsWith(QLatin1String("hint delay")) && line != QLatin1String("screen"))
                out << line;
        return out;
    }
    FakeHost host_;
};

// OK right after opening must log nothing, not even the delays that Apply always reports. With
// quick info off, the quick-info delay box is disabled but still shows the host's value.
TEST_F(ConfDialogTest, OpensWithTheCurrentValuesAndOkAppliesNothingUnchanged) {
    host_.settings.fastInfo = false;
    host_.quickDelay = 1500;
    host_.settings.winRar = QStringLiteral("/opt/rar");
    auto d = Open();
    EXPECT_FALSE(d->sBitBtn3->isEnabled());
    // 1500 ms from the host becomes 1.5 seconds; the hint delay of 2000 ms becomes 2.0.
    EXPECT_DOUBLE_EQ(d->sDecimalSpinEdit1->value(), 1.5);
    EXPECT_FALSE(d->sDecimalSpinEdit1->isEnabled()); // quick info is off
    EXPECT_DOUBLE_EQ(d->sDecimalSpinEdit2->value(), 2.0);
    EXPECT_EQ(d->sEdit1->text(), QStringLiteral("/opt/rar"));
    EXPECT_TRUE(d->sRadioButton1->isChecked());
    EXPECT_TRUE(d->sButton7->isEnabled());
    EXPECT_FALSE(d->sButton5->isEnabled());
    EXPECT_EQ(d->sComboBox1->currentText(), QStringLiteral("Linen"));
    // The Apply button's caption is language entry 17, read with the fake's "#" prefix.
    EXPECT_EQ(d->sBitBtn3->text(), QStringLiteral("#17"));
    // Every name of the language folder, a subfolder too; the current one selected.
    QStringList languages;
    for (int i = 0; i < d->sListBox1->count(); ++i)
        languages << d->sListBox1->item(i)->text();
    // The list is sorted, so English.ln sits at row 0, which makes InitialLanguage 0, and
    // Russian.ln sits at row 2. Later tests select row 2 to pick another language.
    EXPECT_EQ(languages, (QStringList{"English.ln", "Old", "Russian.ln"}));
    EXPECT_EQ(d->InitialLanguage, 0);
    d->OkClick();
    EXPECT_TRUE(host_.log.isEmpty()) << host_.log.join(u'|').toStdString();
}

// Every caption of the dialog is an entry of the language, and Apply of another language
// changes them at once. Only the font samples (entry + font name), the browse buttons ("...")
// and the lists of files and skins hold other text.
TEST_F(ConfDialogTest, EveryCaptionFollowsTheLanguageAlsoRightAfterApply) {
    auto d = Open();
    // Gathers the window title, the tab texts, the button texts, the group titles and the label
    // texts. The four sample labels are skipped because they mix an entry with a font name.
    const auto captions = [&] {
        QStringList texts{d->windowTitle()};
        for (int i = 0; i < d->sPageControl1->count(); ++i)
            texts << d->sPageControl1->tabText(i);
        for (const QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (!b->text().isEmpty() && b->text() != QLatin1String("...")) // tab-bar arrows, browse
                texts << b->text();
        for (const QGroupBox* g : d->findChildren<QGroupBox*>())
            texts << g->title();
        for (const QLabel* l : d->findChildren<QLabel*>())
            if (l != d->sLabel2 && l != d->sLabel3 && l != d->sLabel4 && l != d->sLabel5)
                texts << l->text();
        return texts;
    };
    // A text passes only if it is the prefix followed by a positive number. For example, "#17"
    // passes, while "#0", "#x" and "17" fail.
    const auto allFrom = [](const QStringList& texts, QChar prefix) {
        for (const QString& t : texts)
            if (!t.startsWith(prefix) || t.mid(1).toInt() <= 0)
                return false;
        return true;
    };
    EXPECT_TRUE(allFrom(captions(), u'#')) << captions().join(u'|').toStdString();
    // The title is read through the Qt property system, so the check works whatever class the
    // edit's parent widget has.
    EXPECT_EQ(d->sEdit1->parentWidget()->property("title").toString(), QStringLiteral("#162"));
    // Row 2 is Russian.ln. Applying it makes the fake switch its prefix to "@", so every caption
    // must now start with "@".
    d->sListBox1->setCurrentRow(2);
    d->Apply();
    EXPECT_TRUE(allFrom(captions(), u'@')) << captions().join(u'|').toStdString();
    EXPECT_EQ(host_.settings.lang, QStringLiteral("Russian.ln"));
}

// Each case sets seconds in both spin boxes and gives the milliseconds the host must receive. For
// example, 4.1 must arrive as 4100 and 10 as 10000. Changing a value enables Apply, and Apply
// disables it again.
TEST_F(ConfDialogTest, DelaysAreWholeMilliseconds) {
    struct Case {
        double quick, hint;
        int quickMs, hintMs;
    };
    for (const Case c : {Case{1.5, 2.5, 1500, 2500}, Case{4.1, 0.5, 4100, 500}, Case{0.3, 10, 300, 10000},
                         Case{0, 9.5, 0, 9500}}) {
        auto d = Open();
        d->sDecimalSpinEdit1->setValue(c.quick);
        d->sDecimalSpinEdit2->setValue(c.hint);
        EXPECT_TRUE(d->sBitBtn3->isEnabled());
        d->Apply();
        EXPECT_EQ(host_.quickDelay, c.quickMs) << c.quick;
        EXPECT_EQ(host_.hintDelay, c.hintMs) << c.hint;
        EXPECT_FALSE(d->sBitBtn3->isEnabled());
    }
}

// Every switch is flipped from its starting state, and the skin, language and three of the fonts
// are changed before one Apply. The exact log fixes the order of the steps: delays, screen, skin,
// language, then the main, quick-info and path fonts.
TEST_F(ConfDialogTest, ApplyWritesSwitchesAndRunsItsStepsInOrder) {
    auto d = Open();
    d->sCheckBox3->click(); // quick info off
    d->sCheckBox4->click();
    d->sCheckBox5->click();
    d->sCheckBox6->click(); // hints off
    d->sCheckBox7->click(); // fire on
    EXPECT_FALSE(d->sCheckBox8->isChecked()); // thumbnails on tiles: off until asked for
    d->sCheckBox8->click();
    d->sCheckBox1->click();
    d->sEdit1->setText(QStringLiteral("/usr/local/bin/rar"));
    d->sEdit2->setText(QStringLiteral("/usr/bin/magick"));
    d->sComboBox1->setCurrentIndex(0); // the built-in look
    d->sListBox1->setCurrentRow(2);
    // The working fonts are edited directly instead of through a font dialog. The file-name group
    // is left alone, so no file font line is expected.
    d->WorkingFont[ConfigDialog::MainGroup].name = QStringLiteral("Main2");
    d->WorkingFont[ConfigDialog::QuickInfoGroup].name = QStringLiteral("Quick2");
    d->WorkingFont[ConfigDialog::PathGroup].name = QStringLiteral("Path2");
    d->Apply();
    const AppSettings& s = host_.settings;
    EXPECT_FALSE(s.fastInfo);
    EXPECT_FALSE(s.showFastIkon);
    EXPECT_FALSE(s.minTrayIkon);
    EXPECT_FALSE(s.hints);
    EXPECT_TRUE(s.fire);
    EXPECT_TRUE(s.thumbnailFaces);
    EXPECT_FALSE(s.useWinRar);
    EXPECT_TRUE(s.useIrfan);
    EXPECT_EQ(s.winRar, QStringLiteral("/usr/local/bin/rar"));
    EXPECT_EQ(s.irfan, QStringLiteral("/usr/bin/magick"));
    EXPECT_EQ(s.lang, QStringLiteral("Russian.ln"));
    // Index 0 of the skin box is the built-in look, and it is stored under the name "WLM
    // (internal)".
    EXPECT_EQ(s.skinName, QStringLiteral("WLM (internal)"));
    EXPECT_EQ(host_.log, (QStringList{"quick delay 600", "hint delay 2000", "screen", "skin WLM (internal)",
                                      "language Russian.ln", "main font Main2", "quick font Quick2",
                                      "path font Path2"}));
    // A second Apply loads the selected language again and re-applies a skin that differs from
    // the one the dialog opened with; fonts now equal the program's are left alone.
    host_.log.clear();
    d->Apply();
    EXPECT_EQ(Changes(), (QStringList{"skin WLM (internal)", "language Russian.ln"}));
}

// Each case states whether the internal font was in use before, makes one change, and lists the
// lines Apply must add besides the delays and the screen. An internal reload takes its name, code
// page and size from the settings, as in "internal Arial 0 8".
TEST_F(ConfDialogTest, LabelFontChangesReloadOnlyTheSourceTheLabelsUse) {
    struct Case {
        const char* what;
        bool internalBefore;
        std::function<void(ConfigDialog&)> change;
        QStringList expected;
        bool internalAfter;
    };
    auto toInternal = [](ConfigDialog& d) { d.sRadioButton1->click(); };
    auto toSystem = [](ConfigDialog& d) { d.sRadioButton2->click(); };
    auto otherFilesFont = [](ConfigDialog& d) {
        d.WorkingFont[ConfigDialog::FileNameGroup].name = QStringLiteral("Files2");
    };
    auto otherInternal = [](ConfigDialog& d) {
        d.runInternalFontDialog = [](InternalFontDialog& f) {
            // The internal dialog lists lower-cased base names, hence "verdana". In the expected
            // line, index 2 of the code set box arrives as code page 1251.
            f.sComboBox1->setCurrentIndex(f.sComboBox1->findText(QStringLiteral("verdana")));
            f.sComboBox2->setCurrentIndex(2);
            f.sSpinEdit1->setValue(11);
            f.done(QDialog::Accepted);
            return int(QDialog::Accepted);
        };
        d.sButton7->click();
    };
    const Case cases[] = {
        {"system font chosen, nothing else", true, toSystem, {"file font Files reload"}, false},
        {"internal font chosen again, same file", false, toInternal, {"internal Arial 0 8"}, true},
        {"other internal font", true, otherInternal, {"internal verdana 1251 11"}, true},
        {"other file-name font while it is in use",
         false,
         otherFilesFont,
         {"file font Files2 reload"},
         false},
        // The file-name font changed but the internal one is chosen: the font is kept for later,
        // the labels stay with the internal font.
        {"file-name font changed, then the internal font chosen",
         false,
         [&](ConfigDialog& d) {
             otherFilesFont(d);
             toInternal(d);
         },
         {"internal Arial 0 8", "file font Files2"},
         true},
        {"nothing changed", true, [](ConfigDialog&) {}, {}, true},
    };
    host_.settings.lang = QStringLiteral("none.ln"); // no language selected, none loaded
    for (const Case& c : cases) {
        // The host is shared by all cases and Apply writes into its settings and its file-name
        // font, so every round resets them first.
        host_.settings.fontInternal = c.internalBefore;
        host_.settings.internalFont = QStringLiteral("Arial");
        host_.settings.codepage = 0;
        host_.settings.sizeInternalFont = 8;
        host_.fonts[2].name = QStringLiteral("Files");
        auto d = Open();
        c.change(*d);
        d->Apply();
        EXPECT_EQ(Changes(), c.expected) << c.what;
        EXPECT_EQ(host_.settings.fontInternal, c.internalAfter) << c.what;
    }
    // The last case changes nothing, so the name reset just before it must survive Apply even
    // though an earlier case stored verdana.
    EXPECT_EQ(host_.settings.internalFont, QStringLiteral("Arial"));
}

TEST_F(ConfDialogTest, PendingInternalFontIsKeptUntilApply) {
    auto d = Open();
    d->runInternalFontDialog = [](InternalFontDialog& f) {
        EXPECT_EQ(f.sComboBox1->currentText(), QStringLiteral("arial")); // from the settings
        f.sComboBox1->setCurrentIndex(f.sComboBox1->findText(QStringLiteral("verdana")));
        f.done(QDialog::Accepted);
        return int(QDialog::Accepted);
    };
    d->sButton7->click();
    // After OK, the choice waits in the dialog while the program's settings still hold Arial. Only
    // Apply hands it over.
    EXPECT_EQ(d->PendingFontName, QStringLiteral("verdana"));
    EXPECT_EQ(host_.settings.internalFont, QStringLiteral("Arial"));
    // A second opening starts again from the current font, not the pending one.
    d->sButton7->click();
    d->Apply();
    EXPECT_EQ(host_.settings.internalFont, QStringLiteral("verdana"));
    EXPECT_EQ(host_.settings.codepage, 1252);
}

// Each case opens a fresh dialog, checks that Apply starts disabled, performs one action, and
// states whether that action must enable Apply.
TEST_F(ConfDialogTest, WhatEnablesApply) {
    struct Case {
        const char* what;
        std::function<void(ConfigDialog&)> act;
        bool enables;
    };
    // Stands in for the system font dialog: it renames the font and returns whether OK was
    // pressed. "Path" is the host's current path font name, so the same-font case relies on
    // sButton6 editing that group.
    auto fontDialog = [](bool ok, const char* name) {
        return [ok, name](ConfigDialog& d) {
            d.runFontDialog = [ok, name](int, FontSpec& f) {
                f.name = QString::fromLatin1(name);
                return ok;
            };
            d.sButton6->click();
        };
    };
    // Stands in for the internal font dialog: it sets only the size and closes with the given
    // result. The size-8 case expects Apply to stay off, so 8 must match the size the dialog
    // opened with.
    auto internalDialog = [](int result, int size) {
        return [result, size](ConfigDialog& d) {
            d.runInternalFontDialog = [result, size](InternalFontDialog& f) {
                f.sSpinEdit1->setValue(size);
                f.done(result);
                return result;
            };
            d.sButton7->click();
        };
    };
    const Case cases[] = {
        {"path edited", [](ConfigDialog& d) { d.sEdit2->setText(QStringLiteral("/x")); }, true},
        {"delay changed", [](ConfigDialog& d) { d.sDecimalSpinEdit1->setValue(3); }, true},
        {"check box clicked", [](ConfigDialog& d) { d.sCheckBox7->click(); }, true},
        {"radio button clicked", [](ConfigDialog& d) { d.sRadioButton2->click(); }, true},
        {"skin chosen",
         [](ConfigDialog& d) {
             d.sComboBox1->setCurrentIndex(1);
             // Qt emits activated only for a user's choice and not for setCurrentIndex, so the
             // test emits it by hand to reach the dialog's handler.
             emit d.sComboBox1->activated(1);
         },
         true},
        {"current language clicked",
         [](ConfigDialog& d) { emit d.sListBox1->itemClicked(d.sListBox1->item(d.InitialLanguage)); }, false},
        {"other language clicked", [](ConfigDialog& d) { emit d.sListBox1->itemClicked(d.sListBox1->item(2)); },
         true},
        {"font dialog OK, other font", fontDialog(true, "Other"), true},
        {"font dialog OK, same font", fontDialog(true, "Path"), false},
        {"font dialog cancelled", fontDialog(false, "Other"), false},
        {"internal dialog OK, same values", internalDialog(QDialog::Accepted, 8), false},
        {"internal dialog OK, other size", internalDialog(QDialog::Accepted, 12), true},
        {"internal dialog cancelled", internalDialog(QDialog::Rejected, 12), false},
    };
    // The internal dialog returns 1252 for any code page it does not list, so the settings must
    // hold 1252 for an unchanged dialog to count as the same values.
    host_.settings.codepage = 1252;
    for (const Case& c : cases) {
        auto d = Open();
        ASSERT_FALSE(d->sBitBtn3->isEnabled());
        c.act(*d);
        EXPECT_EQ(d->sBitBtn3->isEnabled(), c.enables) << c.what;
    }
}

TEST_F(ConfDialogTest, AutoSearch) {
    const QString rar = host_.dir.filePath(QStringLiteral("rar"));
    // The found name must exist as a file, because a name that is no file counts as nothing found.
    host_.Touch(QStringLiteral("rar"));
    host_.packer = rar;
    auto d = Open();
    d->sButton1->click();
    EXPECT_EQ(d->sEdit1->text(), rar);
    EXPECT_TRUE(d->sBitBtn3->isEnabled());
    // No converter on this machine: the box, and the edit keeps its text.
    d->sEdit2->setText(QStringLiteral("kept"));
    d->sButton2->click();
    EXPECT_EQ(d->sEdit2->text(), QStringLiteral("kept"));
    // The box's caption is entry 26 and its text is entry 25, both read through the fake's "#"
    // prefix.
    EXPECT_EQ(host_.log, (QStringList{"not supported #26 #25"}));
    // A found name that is no file is as good as none.
    host_.log.clear();
    host_.packer = host_.dir.filePath(QStringLiteral("gone"));
    d->sButton1->click();
    EXPECT_EQ(d->sEdit1->text(), rar);
    // The edit keeps the path found earlier, and the only line logged is one more not-supported
    // box.
    EXPECT_EQ(host_.log.size(), 1);
}

// Each change is checked in both argument orders. A change in letter case alone counts as a
// different name.
TEST(FontsDiffer, AnyOfTheFiveFields) {
    const FontSpec base{QStringLiteral("Liberation Sans"), 1, 10, 0x0000FF, FontSpec::Bold};
    struct Case {
        const char* what;
        std::function<void(FontSpec&)> change;
        bool differs;
    };
    const Case cases[] = {
        {"same", [](FontSpec&) {}, false},
        {"name", [](FontSpec& f) { f.name = QStringLiteral("Liberation Serif"); }, true},
        {"name case", [](FontSpec& f) { f.name = QStringLiteral("liberation sans"); }, true},
        {"character set", [](FontSpec& f) { f.charset = 204; }, true},
        {"size", [](FontSpec& f) { f.size = 11; }, true},
        {"style", [](FontSpec& f) { f.style |= FontSpec::Underline; }, true},
        {"colour", [](FontSpec& f) { f.color = 0x00FF00; }, true},
    };
    for (const Case& c : cases) {
        FontSpec other = base;
        c.change(other);
        EXPECT_EQ(FontsDiffer(base, other), c.differs) << c.what;
        EXPECT_EQ(FontsDiffer(other, base), c.differs) << c.what;
    }
}

// The colour is stored with red in the low byte. So 0x00336699 gives red 0x99, green 0x66 and blue
// 0x33, and converting back must give the same number.
TEST(FontSpecColour, RoundTripsThroughQColor) {
    FontSpec f;
    f.color = 0x00336699; // BB GG RR
    EXPECT_EQ(ColorFromSpec(f), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(SpecColor(ColorFromSpec(f)), f.color);
}

} // namespace
} // namespace zev
