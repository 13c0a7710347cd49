/*
 * Builds and runs the configuration dialog. BuildPages creates the five tab pages, the OK, No and
 * Apply buttons and every signal connection; FormCreate then fills the controls from the host's
 * settings and current fonts and disables Apply. Until Apply, edits live only in the controls, in
 * the WorkingFont copies and in the Pending internal-font fields, and any user change that a
 * signal reports enables Apply. Apply writes screen switches, program paths, skin, language and
 * fonts back through ConfigHost in a fixed order. The label-glyph step compares the pending
 * internal-font values and the previous fontInternal before they are overwritten.
 */
#include "config/config_dialog.h"

#include "config/conf_fonts.h"
#include "config/config_host.h"
#include "config/internal_font_dialog.h"
#include "config/skins.h"
#include "settings/language.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zev {

// Rounds to the nearest whole millisecond instead of truncating. The spin boxes' range of 0 to 10
// seconds keeps the result between 0 and 10000, well inside int.
int DelayMs(double seconds) {
    return static_cast<int>(std::llround(seconds * 1000.0));
}

namespace {

// Gives the control the form's name as its Qt object name, so it can be found with findChild.
// Returns the same pointer, so a control can be created, named and stored in one assignment.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// BuildPages must run before FormCreate, because FormCreate writes into the controls BuildPages
// creates. setFixedSize comes before the centring, so rect() already has its final size when the
// offset is computed. With no parent, the position is left to the window system.
ConfigDialog::ConfigDialog(ConfigHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("ConfigDialog"));
    setFixedSize(512, 394);
    BuildPages();
    FormCreate();
    if (parent != nullptr)
        move(parent->geometry().center() - rect().center());
}

// Creates the pages in tab order: programs, screen, fonts, language, skin. Every caption is left
// empty here; ApplyCaptions sets the tab texts by index 0 to 4, so this order must match it.
void ConfigDialog::BuildPages() {
    auto* outer = new QVBoxLayout(this);
    sPageControl1 = Named(new QTabWidget(this), "sPageControl1");
    outer->addWidget(sPageControl1, 1);

    // External programs: the packer and the picture converter.
    auto* programs = new QWidget;
    auto* programsLayout = new QVBoxLayout(programs);
    // Hands the four new widgets back through reference parameters, which sets the members. The
    // group title stays empty; ApplyCaptions finds the box again as the edit's parent widget, so
    // the edit must stay a direct child of its group box.
    auto programGroup = [&](const QString& title, QLineEdit*& edit, QToolButton*& browse, QCheckBox*& use,
                            QPushButton*& search, const char* n1, const char* n2, const char* n3,
                            const char* n4) {
        auto* box = new QGroupBox(title, programs);
        auto* grid = new QGridLayout(box);
        edit = Named(new QLineEdit(box), n1);
        browse = Named(new QToolButton(box), n2);
        browse->setText(QStringLiteral("..."));
        use = Named(new QCheckBox(box), n3);
        search = Named(new QPushButton(box), n4);
        grid->addWidget(edit, 0, 0, 1, 2);
        grid->addWidget(browse, 0, 2);
        grid->addWidget(use, 1, 0);
        grid->addWidget(search, 1, 1, 1, 2, Qt::AlignRight);
        programsLayout->addWidget(box);
    };
    programGroup(QString(), sEdit1, sSpeedButton1, sCheckBox1, sButton1, "sEdit1",
                 "sSpeedButton1", "sCheckBox1", "sButton1");
    programGroup(QString(), sEdit2, sSpeedButton2, sCheckBox2,
                 sButton2, "sEdit2", "sSpeedButton2", "sCheckBox2", "sButton2");
    programsLayout->addStretch(1);
    sPageControl1->addTab(programs, QString());

    // Screen: switches and delays.
    auto* screen = new QWidget;
    auto* screenLayout = new QGridLayout(screen);
    sCheckBox3 = Named(new QCheckBox(screen), "sCheckBox3");
    sLabel1 = Named(new QLabel(screen), "sLabel1");
    sDecimalSpinEdit1 = Named(new QDoubleSpinBox(screen), "sDecimalSpinEdit1");
    // Seconds with one decimal. FormCreate writes the host's millisecond delay times 0.001, and
    // Apply converts back with DelayMs.
    sDecimalSpinEdit1->setRange(0, 10);
    sDecimalSpinEdit1->setDecimals(1);
    sDecimalSpinEdit1->setSingleStep(0.1);
    sCheckBox4 = Named(new QCheckBox(screen), "sCheckBox4");
    sCheckBox5 = Named(new QCheckBox(screen), "sCheckBox5");
    sCheckBox6 = Named(new QCheckBox(screen), "sCheckBox6");
    sLabel7 = Named(new QLabel(screen), "sLabel7");
    sDecimalSpinEdit2 = Named(new QDoubleSpinBox(screen), "sDecimalSpinEdit2");
    sDecimalSpinEdit2->setRange(0, 10);
    sDecimalSpinEdit2->setDecimals(1);
    // Steps by half a second but still keeps one decimal, so a typed value such as 1.3 is kept as
    // it is.
    sDecimalSpinEdit2->setSingleStep(0.5);
    sCheckBox7 = Named(new QCheckBox(screen), "sCheckBox7");
    sCheckBox8 = Named(new QCheckBox(screen), "sCheckBox8");
    screenLayout->addWidget(sCheckBox3, 0, 0);
    screenLayout->addWidget(sLabel1, 0, 1, Qt::AlignRight);
    screenLayout->addWidget(sDecimalSpinEdit1, 0, 2);
    screenLayout->addWidget(sCheckBox4, 1, 0, 1, 3);
    screenLayout->addWidget(sCheckBox5, 2, 0, 1, 3);
    screenLayout->addWidget(sCheckBox6, 3, 0);
    screenLayout->addWidget(sLabel7, 3, 1, Qt::AlignRight);
    screenLayout->addWidget(sDecimalSpinEdit2, 3, 2);
    screenLayout->addWidget(sCheckBox7, 4, 0, 1, 3);
    screenLayout->addWidget(sCheckBox8, 5, 0, 1, 3);
    screenLayout->setRowStretch(6, 1);
    sPageControl1->addTab(screen, QString());

    // Fonts: four groups, each with a sample drawn in its font.
    auto* fonts = new QWidget;
    auto* fontsLayout = new QGridLayout(fonts);
    // Creates the box, the sample label and the change button but leaves the layout to the caller,
    // because the label-glyph group places them in a grid together with the radio buttons.
    auto fontGroup = [&](QGroupBox*& box, QLabel*& sample, QPushButton*& change, const char* nb,
                         const char* nl, const char* nc) {
        box = Named(new QGroupBox(fonts), nb);
        sample = Named(new QLabel(box), nl);
        sample->setMinimumHeight(28);
        change = Named(new QPushButton(box), nc);
        return box;
    };
    auto simpleGroup = [&](QGroupBox* box, QLabel* sample, QPushButton* change) {
        auto* l = new QVBoxLayout(box);
        l->addWidget(sample, 1);
        l->addWidget(change, 0, Qt::AlignRight);
    };
    // Creation order here is main, quick-info, path, file names. ShowFontSample maps sLabel2 to
    // sLabel5 to groups 0 to 3, so sLabel4 is the file-name sample and sLabel5 the path sample.
    fontGroup(sGroupBox3, sLabel2, sButton3, "sGroupBox3", "sLabel2", "sButton3");
    simpleGroup(sGroupBox3, sLabel2, sButton3);
    fontGroup(sGroupBox4, sLabel3, sButton4, "sGroupBox4", "sLabel3", "sButton4");
    simpleGroup(sGroupBox4, sLabel3, sButton4);
    fontGroup(sGroupBox6, sLabel5, sButton6, "sGroupBox6", "sLabel5", "sButton6");
    simpleGroup(sGroupBox6, sLabel5, sButton6);
    fontGroup(sGroupBox5, sLabel4, sButton5, "sGroupBox5", "sLabel4", "sButton5");
    sRadioButton1 = Named(new QRadioButton(sGroupBox5), "sRadioButton1");
    sRadioButton2 = Named(new QRadioButton(sGroupBox5), "sRadioButton2");
    sButton7 = Named(new QPushButton(sGroupBox5), "sButton7");
    // Row 0 holds the internal-font radio with its change button (sButton7), row 1 the system-font
    // radio with sButton5, and row 2 the sample across both columns.
    auto* labelsLayout = new QGridLayout(sGroupBox5);
    labelsLayout->addWidget(sRadioButton1, 0, 0);
    labelsLayout->addWidget(sButton7, 0, 1, Qt::AlignRight);
    labelsLayout->addWidget(sRadioButton2, 1, 0);
    labelsLayout->addWidget(sButton5, 1, 1, Qt::AlignRight);
    labelsLayout->addWidget(sLabel4, 2, 0, 1, 2);
    // A 2×2 grid: main and quick-info fonts on top, file names and path below.
    fontsLayout->addWidget(sGroupBox3, 0, 0);
    fontsLayout->addWidget(sGroupBox4, 0, 1);
    fontsLayout->addWidget(sGroupBox5, 1, 0);
    fontsLayout->addWidget(sGroupBox6, 1, 1);
    sPageControl1->addTab(fonts, QString());

    auto* language = new QWidget;
    auto* languageLayout = new QVBoxLayout(language);
    sLabel6 = Named(new QLabel(language), "sLabel6");
    sListBox1 = Named(new QListWidget(language), "sListBox1");
    languageLayout->addWidget(sLabel6);
    languageLayout->addWidget(sListBox1, 1);
    sPageControl1->addTab(language, QString());

    auto* skin = new QWidget;
    auto* skinLayout = new QVBoxLayout(skin);
    sComboBox1 = Named(new QComboBox(skin), "sComboBox1");
    skinLayout->addWidget(sComboBox1);
    skinLayout->addStretch(1);
    sPageControl1->addTab(skin, QString());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    sBitBtn1 = Named(new QPushButton(this), "sBitBtn1");
    sBitBtn2 = Named(new QPushButton(this), "sBitBtn2");
    sBitBtn3 = Named(new QPushButton(this), "sBitBtn3");
    // OK and Apply never become the default button when they take focus; No keeps the dialog's
    // autoDefault, and FormCreate gives it the focus.
    sBitBtn1->setAutoDefault(false);
    sBitBtn3->setAutoDefault(false);
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    buttons->addWidget(sBitBtn3);
    outer->addLayout(buttons);

    // Whatever the user changes makes Apply available.
    for (QLineEdit* edit : {sEdit1, sEdit2})
        connect(edit, &QLineEdit::textChanged, this, &ConfigDialog::EnableApply);
    // valueChanged and textChanged also fire when FormCreate sets the initial values. FormCreate
    // disables Apply as its last step, so those initial values do not leave Apply enabled.
    for (QDoubleSpinBox* spin : {sDecimalSpinEdit1, sDecimalSpinEdit2})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &ConfigDialog::EnableApply);
    // Uses clicked, not toggled: setChecked emits no clicked, so only user clicks enable Apply.
    for (QCheckBox* box :
         {sCheckBox1, sCheckBox2, sCheckBox3, sCheckBox4, sCheckBox5, sCheckBox6, sCheckBox7, sCheckBox8})
        connect(box, &QCheckBox::clicked, this, &ConfigDialog::EnableApply);
    // toggled also follows setChecked, so each delay spin box tracks its check box whether the
    // user or the code changes it.
    connect(sCheckBox3, &QCheckBox::toggled, sDecimalSpinEdit1, &QWidget::setEnabled);
    connect(sCheckBox6, &QCheckBox::toggled, sDecimalSpinEdit2, &QWidget::setEnabled);
    for (QRadioButton* radio : {sRadioButton1, sRadioButton2})
        connect(radio, &QRadioButton::clicked, this, &ConfigDialog::RadioClick);
    // activated fires only on a user choice, including picking the same item again. Apply then
    // compares the index with InitialSkin.
    connect(sComboBox1, &QComboBox::activated, this, &ConfigDialog::EnableApply);
    // Clicking the language the dialog opened with does not enable Apply. Once another row has
    // enabled it, Apply stays enabled even if the user clicks back.
    connect(sListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (sListBox1->row(item) != InitialLanguage)
            EnableApply();
    });
    // Each change button passes its FontGroup index, which selects the WorkingFont copy and the
    // sample label.
    connect(sButton3, &QPushButton::clicked, this, [this] { FontButtonClick(MainGroup); });
    connect(sButton4, &QPushButton::clicked, this, [this] { FontButtonClick(QuickInfoGroup); });
    connect(sButton5, &QPushButton::clicked, this, [this] { FontButtonClick(FileNameGroup); });
    connect(sButton6, &QPushButton::clicked, this, [this] { FontButtonClick(PathGroup); });
    connect(sButton7, &QPushButton::clicked, this, &ConfigDialog::InternalFontClick);
    connect(sSpeedButton1, &QToolButton::clicked, this, [this] { BrowseClick(sEdit1); });
    connect(sSpeedButton2, &QToolButton::clicked, this, [this] { BrowseClick(sEdit2); });
    // true makes AutoSearchClick ask the host for the packer, false for the picture converter.
    connect(sButton1, &QPushButton::clicked, this, [this] { AutoSearchClick(sEdit1, true); });
    connect(sButton2, &QPushButton::clicked, this, [this] { AutoSearchClick(sEdit2, false); });
    connect(sBitBtn1, &QPushButton::clicked, this, &ConfigDialog::OkClick);
    connect(sBitBtn2, &QPushButton::clicked, this, &ConfigDialog::NoClick);
    connect(sBitBtn3, &QPushButton::clicked, this, &ConfigDialog::Apply);
}

// Reads the settings through the same reference that Apply later writes through. Disabling Apply
// at the end turns everything set here into the starting state.
void ConfigDialog::FormCreate() {
    const AppSettings& s = host_.Settings();

    // Every name of the language folder but "." and "..", subfolders included; each shown by the
    // name its language gives itself, the file name kept with the item for Apply.
    const QStringList languages =
        QDir(host_.LanguageFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& file : languages) {
        auto* item = new QListWidgetItem(LanguageDisplayName(host_.LanguageFolder(), file), sListBox1);
        item->setData(Qt::UserRole, file);
    }
    // This is -1 when the stored language file is not in the folder. No row is then selected, and
    // Apply leaves the language alone until the user picks one.
    InitialLanguage = static_cast<int>(languages.indexOf(s.lang));
    if (InitialLanguage >= 0)
        sListBox1->setCurrentRow(InitialLanguage);

    // Sets every control text. It needs the widgets from BuildPages and runs again in Apply after
    // a language load.
    ApplyCaptions();
    // Radio 1 means the internal font. The enabled states below repeat RadioClick, because
    // setChecked emits no clicked.
    sRadioButton1->setChecked(s.fontInternal);
    sRadioButton2->setChecked(!s.fontInternal);
    sButton7->setEnabled(s.fontInternal);
    sButton5->setEnabled(!s.fontInternal);
    sLabel4->setEnabled(!s.fontInternal);

    sCheckBox6->setChecked(s.hints);
    sCheckBox7->setChecked(s.fire);
    // The host keeps milliseconds; 1500 ms shows as 1.5.
    sDecimalSpinEdit2->setValue(host_.HintDelay() * 0.001);

    const QStringList skins = SkinNames(host_.SkinsFolder());
    sComboBox1->addItems(skins);
    // This is -1 when the current skin is not among SkinNames. The combo then still shows its
    // first item, and since that index is not -1, Apply applies that skin.
    InitialSkin = static_cast<int>(skins.indexOf(host_.CurrentSkin()));
    if (InitialSkin >= 0)
        sComboBox1->setCurrentIndex(InitialSkin);

    sCheckBox1->setChecked(s.useWinRar);
    sCheckBox2->setChecked(s.useIrfan);
    sCheckBox5->setChecked(s.minTrayIkon);
    sCheckBox4->setChecked(s.showFastIkon);
    sCheckBox8->setChecked(s.thumbnailFaces);
    sCheckBox3->setChecked(s.fastInfo);
    sDecimalSpinEdit1->setValue(host_.QuickInfoDelay() * 0.001);
    // Set explicitly because toggled fires only on a change: a box that stays unchecked would not
    // disable its spin box.
    sDecimalSpinEdit1->setEnabled(s.fastInfo);
    sDecimalSpinEdit2->setEnabled(s.hints);
    sEdit1->setText(s.winRar);
    sEdit2->setText(s.irfan);

    // Working copies, indexed by FontGroup. FontButtonClick edits only these until Apply compares
    // them with the host's fonts.
    WorkingFont[MainGroup] = host_.MainFont();
    WorkingFont[QuickInfoGroup] = host_.QuickInfoFont();
    WorkingFont[FileNameGroup] = host_.FileNameFont();
    WorkingFont[PathGroup] = host_.PathFont();
    for (int g = 0; g < 4; ++g)
        ShowFontSample(g);

    // The pending internal-font choice starts equal to the stored one, so Apply sees no difference
    // unless InternalFontClick changed it.
    PendingFontName = s.internalFont;
    PendingFontSize = s.sizeInternalFont;
    PendingCodePage = s.codepage;

    sBitBtn2->setFocus();
    sBitBtn3->setEnabled(false);
}

// Every caption comes from host_.LanguageText by entry number. Some entries are shared: both delay
// labels use the same text, and the quick-info check box and font group use the same text.
void ConfigDialog::ApplyCaptions() {
    auto t = [this](int entry) { return host_.LanguageText(entry); };
    setWindowTitle(t(5));
    sPageControl1->setTabText(0, t(9));
    sPageControl1->setTabText(1, t(12));
    sPageControl1->setTabText(2, t(8));
    sPageControl1->setTabText(3, t(28));
    sPageControl1->setTabText(4, t(54));
    // The program groups are the edits' boxes.
    if (auto* packer = qobject_cast<QGroupBox*>(sEdit1->parentWidget()))
        packer->setTitle(t(entry::Packer));
    if (auto* converter = qobject_cast<QGroupBox*>(sEdit2->parentWidget()))
        converter->setTitle(t(entry::PictureConverter));
    for (QCheckBox* use : {sCheckBox1, sCheckBox2})
        use->setText(t(10));
    for (QPushButton* search : {sButton1, sButton2})
        search->setText(t(11));
    sCheckBox3->setText(t(13));
    sLabel1->setText(t(16));
    sLabel7->setText(t(16));
    sCheckBox4->setText(t(20));
    sCheckBox5->setText(t(21));
    sCheckBox6->setText(t(43));
    sCheckBox7->setText(t(79));
    sCheckBox8->setText(t(entry::ThumbnailFaces));
    sGroupBox3->setTitle(t(22));
    sGroupBox4->setTitle(t(13));
    sGroupBox5->setTitle(t(23));
    sGroupBox6->setTitle(t(24));
    sRadioButton1->setText(t(101));
    sRadioButton2->setText(t(100));
    for (QPushButton* change : {sButton3, sButton4, sButton5, sButton6, sButton7})
        change->setText(t(99));
    sLabel6->setText(t(29));
    sBitBtn3->setText(t(17));
    sBitBtn1->setText(t(18));
    sBitBtn2->setText(t(19));
}

void ConfigDialog::EnableApply() {
    sBitBtn3->setEnabled(true);
}

// The internal font enables only sButton7; the system font enables sButton5 and the file-name
// sample. Connected to clicked, so it runs only on user clicks.
void ConfigDialog::RadioClick() {
    const bool internal = sRadioButton1->isChecked();
    sButton7->setEnabled(internal);
    sButton5->setEnabled(!internal);
    sLabel4->setEnabled(!internal);
    EnableApply();
}

// The samples array follows FontGroup order, so group must be 0 to 3. The text is language entry 8
// followed by the font name. The colour goes through the palette, because QFont carries none.
void ConfigDialog::ShowFontSample(int group) {
    QLabel* samples[4] = {sLabel2, sLabel3, sLabel4, sLabel5};
    const FontSpec& font = WorkingFont[group];
    QLabel* sample = samples[group];
    sample->setText(host_.LanguageText(8) + QStringLiteral("  ") + font.name);
    sample->setFont(QFontFromSpec(font));
    QPalette pal = sample->palette();
    pal.setColor(QPalette::WindowText, ColorFromSpec(font));
    sample->setPalette(pal);
}

// Works on a copy. WorkingFont changes only when the dialog returns OK with a font that
// FontsDiffer finds different, so confirming the same font leaves Apply as it was. When
// runFontDialog is set, it replaces the real dialog.
void ConfigDialog::FontButtonClick(int group) {
    FontSpec font = WorkingFont[group];
    bool ok = false;
    if (runFontDialog) {
        ok = runFontDialog(group, font);
    } else {
        // Quick-info gets PlainFace, file names get LabelGlyphs, and the main and path fonts get
        // Full.
        const FontDialogKind kind = group == QuickInfoGroup  ? FontDialogKind::PlainFace
                                    : group == FileNameGroup ? FontDialogKind::LabelGlyphs
                                                             : FontDialogKind::Full;
        ok = ChooseFont(this, font, kind);
    }
    if (!ok || !FontsDiffer(font, WorkingFont[group]))
        return;
    WorkingFont[group] = font;
    EnableApply();
    ShowFontSample(group);
}

// Opens on the stored values but compares the result with the pending ones. Example: stored size
// 10, pending 12 after an earlier OK; the user now picks 10, which differs from 12, so Apply is
// enabled and pending becomes 10 again.
void ConfigDialog::InternalFontClick() {
    InternalFontDialog dialog(this);
    dialog.setFont(font());
    dialog.setWindowTitle(windowTitle());
    dialog.SetLabelTexts(host_.LanguageText(8), host_.LanguageText(102), host_.LanguageText(103));
    // From the current font, not the pending one: a second opening before Apply starts again.
    const AppSettings& s = host_.Settings();
    dialog.InputName = s.internalFont;
    dialog.InputCodePage = s.codepage;
    dialog.InputSize = s.sizeInternalFont;
    dialog.FillInternalFontDialog(host_.FontFolder());
    // When runInternalFontDialog is set, it answers instead of exec. The Output fields are read
    // only after an Accepted result.
    const int result = runInternalFontDialog ? runInternalFontDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    // Names compare without case: the list shows them in lower case, the files are found either way.
    if (dialog.OutputName.compare(PendingFontName, Qt::CaseInsensitive) != 0 ||
        dialog.OutputSize != PendingFontSize || dialog.OutputCodePage != PendingCodePage)
        EnableApply();
    // The pending values are replaced even when unchanged. The name takes the case the dialog's
    // list shows, which is lower case.
    PendingFontName = dialog.OutputName;
    PendingFontSize = dialog.OutputSize;
    PendingCodePage = dialog.OutputCodePage;
}

// Starts at the edit's current text. Both filter entries match every file; only their captions
// differ. Cancel returns an empty string and leaves the edit alone; setText fires textChanged,
// which enables Apply.
void ConfigDialog::BrowseClick(QLineEdit* edit) {
    const QString filter =
        host_.LanguageText(14) + QStringLiteral(" (*);;") + host_.LanguageText(15) + QStringLiteral(" (*)");
    const QString chosen = QFileDialog::getOpenFileName(this, windowTitle(), edit->text(), filter);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

// Takes the host's result only if it names an existing regular file. Otherwise it shows the
// not-supported box and leaves the edit and Apply unchanged.
void ConfigDialog::AutoSearchClick(QLineEdit* edit, bool packer) {
    const QString found = packer ? host_.FindPacker() : host_.FindConverter();
    if (!found.isEmpty() && QFileInfo(found).isFile()) {
        edit->setText(found);
        EnableApply();
        return;
    }
    host_.ShowNotSupported(host_.LanguageText(26), host_.LanguageText(25));
}

// Writes straight into the host's settings in this order: screen switches, delays and program
// paths, skin, language, then the fonts. Apply is disabled before the fonts, and any font error is
// shown only at the very end.
void ConfigDialog::Apply() {
    AppSettings& s = host_.Settings();
    // Delays and screen switches.
    s.fastInfo = sCheckBox3->isChecked();
    // The delays go through host setters, not into the settings struct.
    host_.SetQuickInfoDelay(DelayMs(sDecimalSpinEdit1->value()));
    s.hints = sCheckBox6->isChecked();
    s.fire = sCheckBox7->isChecked();
    host_.SetHintDelay(DelayMs(sDecimalSpinEdit2->value()));
    s.minTrayIkon = sCheckBox5->isChecked();
    s.showFastIkon = sCheckBox4->isChecked();
    s.thumbnailFaces = sCheckBox8->isChecked();
    // External programs.
    s.winRar = sEdit1->text();
    s.irfan = sEdit2->text();
    s.useWinRar = sCheckBox1->isChecked();
    s.useIrfan = sCheckBox2->isChecked();
    // Called once, after every screen switch and program field has been written, so the host sees
    // them together.
    host_.ScreenSettingsChanged();

    // Skin: only a choice other than the one the dialog opened with.
    const int skin = sComboBox1->currentIndex();
    // skin >= 0 covers an empty combo. InitialSkin is not updated, so after one Apply with a new
    // skin, every later Apply applies it again.
    if (skin != InitialSkin && skin >= 0) {
        s.skinName = sComboBox1->itemText(skin);
        host_.ApplySkin(s.skinName);
    }
    // Language: the selected entry is loaded on every Apply, changed or not.
    if (const QList<QListWidgetItem*> selected = sListBox1->selectedItems(); !selected.isEmpty()) {
        s.lang = selected.front()->data(Qt::UserRole).toString();
        host_.LoadLanguage(s.lang);
        // The dialog itself speaks the new language at once, not from its next opening.
        ApplyCaptions();
    }
    sBitBtn3->setEnabled(false);

    // Compared with the host's current font rather than the one at opening, so only real changes
    // reach the host. setFont also restyles this dialog, and InternalFontClick passes font() on to
    // its dialog.
    if (FontsDiffer(WorkingFont[MainGroup], host_.MainFont())) {
        host_.SetMainFont(WorkingFont[MainGroup]);
        setFont(QFontFromSpec(WorkingFont[MainGroup]));
    }
    if (FontsDiffer(WorkingFont[QuickInfoGroup], host_.QuickInfoFont()))
        host_.SetQuickInfoFont(WorkingFont[QuickInfoGroup]);

    // Label glyphs. The store is loaded only from the source the labels will use: reloading the
    // internal font while the system font stays chosen (or the other way round) would leave the
    // labels in a font the settings do not name.
    const bool internalChosen = sRadioButton1->isChecked();
    QString fontError;
    // Must be computed before the stored name, size and code page are overwritten below. The name
    // compares without case, as in InternalFontClick.
    const bool pendingDiffers = PendingFontName.compare(s.internalFont, Qt::CaseInsensitive) != 0 ||
                                PendingFontSize != s.sizeInternalFont || PendingCodePage != s.codepage;
    // Reloads when the internal font is chosen and either its choice changed or the labels used
    // the system font until now. Example: system font stored, the user switches to internal
    // without changing the name; pendingDiffers is false but !s.fontInternal is true, so it
    // reloads.
    if (internalChosen && (pendingDiffers || !s.fontInternal))
        fontError = host_.ReloadInternalFont(PendingFontName, PendingCodePage, PendingFontSize);
    // Stored even when the system font stays chosen, so the choice is kept for a later switch.
    s.internalFont = PendingFontName;
    s.sizeInternalFont = PendingFontSize;
    s.codepage = PendingCodePage;
    const bool filesDiffer = FontsDiffer(WorkingFont[FileNameGroup], host_.FileNameFont());
    // Sets the file-name font when it changed, or when switching from internal back to system. The
    // flag asks for a label reload only when the system font is chosen. Example: internal stays
    // chosen and only the file-name font changed, so the call is SetFileNameFont(font, false).
    if (filesDiffer || (s.fontInternal && !internalChosen)) {
        const QString error = host_.SetFileNameFont(WorkingFont[FileNameGroup], !internalChosen);
        // The first error wins: a reload error from the internal font is kept over one from the
        // file-name font.
        if (fontError.isEmpty())
            fontError = error;
    }
    // Written last, because the two tests above read the previous value.
    s.fontInternal = internalChosen;

    if (FontsDiffer(WorkingFont[PathGroup], host_.PathFont()))
        host_.SetPathFont(WorkingFont[PathGroup]);
    // At most one error box, shown after every font has been handed over.
    if (!fontError.isEmpty())
        host_.ShowFontError(fontError);
}

// Applies only while Apply is enabled, that is, when something changed since opening or since the
// last Apply. It closes as Accepted either way.
void ConfigDialog::OkClick() {
    if (sBitBtn3->isEnabled())
        Apply();
    done(QDialog::Accepted);
}

// Closes without applying. Anything already applied with Apply stays in effect.
void ConfigDialog::NoClick() {
    done(QDialog::Rejected);
}

} // namespace zev
