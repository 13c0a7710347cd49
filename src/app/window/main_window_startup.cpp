#include "app/window/main_window.h"
#include "app/window/main_window_look.h"

#include "app/window/archive_controller.h"
#include "app/window/boxes.h"
#include "app/window/exchange_controller.h"
#include "app/window/config_controller.h"
#include "app/window/feedback_window.h"
#include "app/window/fileop_controller.h"
#include "archives/archive_ops.h"
#include "archives/archive_service.h"
#include "platform/native_path.h"
#include "app/window/input_controller.h"
#include "app/window/viewing_controller.h"
#include "app/window/panel_controller.h"
#include "config/about_box.h"
#include "config/conf_fonts.h"
#include "config/skins.h"
#include "panels/name_keys.h"
#include "panels/navigation.h"
#include "platform/data_folders.h"
#include "platform/font_files.h"
#include "platform/temp_journal.h"
#include "scene/picking.h"
#include "scene/scene_widget.h"
#include "text/scene_font.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <optional>

namespace zev {

namespace {

// Font settings name families; a saved font is used when it is installed or when fontconfig
// puts an installed family in its place (a saved "Arial" is Liberation Sans here).
std::optional<QString> InstalledFamily(const QString& family) {
    if (family.isEmpty())
        return std::nullopt;
    const QStringList families = QFontDatabase::families();
    for (const QString& f : families)
        if (f.compare(family, Qt::CaseInsensitive) == 0)
            return f;
    return SubstitutedFamily(family);
}

bool FontInstalled(const QString& family) {
    return InstalledFamily(family).has_value();
}

QFont FontFromSpec(const FontSpec& spec, const QFont& fallback) {
    const std::optional<QString> family = InstalledFamily(spec.name);
    if (!family)
        return fallback;
    QFont f(*family);
    f.setPointSize(spec.size > 0 ? spec.size : 10);
    const int style = spec.style & 0xFF;
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    return f;
}

FontSpec SpecFromFont(const QFont& f, const FontSpec& old) {
    FontSpec s = old;
    // The family actually drawn with, so that the name stored is one that is installed.
    s.name = QFontInfo(f).family();
    s.size = f.pointSize() > 0 ? f.pointSize() : qRound(f.pixelSize() * 72.0 / 96.0);
    s.style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    return s;
}

} // namespace

// The temporary files an earlier run left when it was killed go first (only those its journal
// names); then this run's journal starts.
void MainWindow::StartTempJournal() {
    const QByteArray folder =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/ZEV/journal"));
    QDir().mkpath(QFile::decodeName(folder));
    const QList<QByteArray> removed = TempJournal::Sweep(folder);
    QString error;
    QStringList notes;
    if (!TempJournal::Start(folder, &error))
        notes << QStringLiteral("No journal of temporary files: ") + error;
    if (!removed.isEmpty())
        notes << QStringLiteral("%1 temporary file(s) left by an interrupted run were removed")
                     .arg(removed.size());
    if (notes.isEmpty())
        return;
    QLabel* status = statusPanels_[2];
    if (!status->text().isEmpty())
        notes.prepend(status->text());
    status->setText(notes.join(QStringLiteral("; ")));
    status->setToolTip(status->text());
}

bool MainWindow::FormCreate() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            FormDeactivate();
        else if (controller_ != nullptr)
            controller_->RootTick(); // the space may have changed while the user was elsewhere
    });

    startFolder_ = QDir::currentPath();

    tempFolder_ =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ZEV/temp/");
    if (!QDir().mkpath(tempFolder_))
        QMessageBox::information(this, QApplication::applicationName(),
                                 QStringLiteral("Could not create a needed directory"));

    LoadSettings();
    LoadLanguage(settings_.lang);
    ApplySkin();

    // Scenes are drawn with 8 bits a channel; a display with fewer colours is refused.
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr && screen->depth() < 24) {
        NoticeBox box(this, LanguageText(26), LanguageText(77));
        box.exec();
        return false;
    }

    QDir().mkpath(tempFolder_ + QStringLiteral("ex/"));
    QDir().mkpath(tempFolder_ + QStringLiteral("ps/"));
    WireArchiveCommands();

    scene_.ButtonAngles.fill(0);
    // Each move/copy card waves once after start.
    for (int i : {kAngleLeftMove, kAngleLeftCopy, kAngleRightMove, kAngleRightCopy})
        scene_.ButtonAngles[i] = 180;

    scene_.GlReady = true;
    LoadStartPanels();
    StartTempJournal();
    setWindowTitle(QApplication::applicationName());
    scene_.RenderingEnabled = true;
    Panel1->StartFrameClock(26);
    return true;
}

void MainWindow::LoadStartPanels() {
    // Keys sort with the user's collation; it is fixed once, before the first load.
    SetKeyLocale(QLocale());
    for (int side = 1; side <= 2; ++side) {
        FilePanel& panel = panels_.Side(side);
        panel.History = QStringList{kDrivePath};
        panel.HistoryPos = 1;
        panel.Path = kDrivePath;
        controller_->LoadDrives(side, false);
    }
    // Folders named on the command line come before the saved ones.
    std::array<QString, 2> saved{settings_.leftDir, settings_.rightDir};
    for (int k = 0; k < std::min<int>(2, int(startFolders_.size())); ++k)
        saved[static_cast<size_t>(k)] = startFolders_.at(k);
    for (int side = 1; side <= 2; ++side) {
        const QString asked = saved[static_cast<size_t>(side - 1)];
        if (asked.isEmpty() || asked == kDrivePath)
            continue;
        // A folder deleted since the last run (or mistyped) opens at what is left of it; the
        // status bar says what was not found.
        QString selectName;
        const QString dir = NearestExistingLocation(asked);
        if (dir != asked && dir != asked + u'/') {
            QString rest = asked.mid(dir.size());
            selectName = rest.left(rest.indexOf(u'/'));
            // Said once the side shows what it went to.
            NavAction note;
            note.Kind = dir == kDrivePath ? NavKind::LoadDrives : NavKind::LoadPanel;
            note.PreviousPath = kDrivePath;
            note.GoneLocation = asked;
            input_->Remember(side, note);
        }
        if (dir == kDrivePath)
            continue;
        FilePanel& panel = panels_.Side(side);
        panel.TurnAngle = 0;
        AppendHistory(panel, dir + kAllFilesMask);
        panel.Path = dir;
        controller_->LoadPanel(dir + kAllFilesMask, side, selectName);
    }
}

void MainWindow::ShowAsSaved() {
    if (startedMaximized_)
        showMaximized();
    else
        show();
}

void MainWindow::LoadSettings() {
    SettingsStore store(settingsPath());
    const bool firstStart = store.IsFirstStart();

    // Defaults for the window are its designed size, centred on the screen.
    QRect designed(0, 0, kDesignedWidth, kDesignedHeight);
    QRect screenRect(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screenRect = screen->geometry();
        designed.moveCenter(screen->availableGeometry().center());
    }
    settings_.formTop = designed.top();
    settings_.formLeft = designed.left();
    settings_.formHeight = designed.height();
    settings_.formWidth = designed.width();
    settings_.font = SpecFromFont(DesignedFont(), settings_.font);

    SettingsLoadReport report;
    store.Load(settings_, FontInstalled, &report);
    settingsProblem_ = report.Describe(store.Path());
    if (firstStart)
        store.ApplyFirstStart(settings_);

    startedMaximized_ = settings_.maximized;
    if (!settings_.maximized) {
        const QRect fitted = FitWindowToScreen(settings_.formLeft, settings_.formTop, settings_.formWidth,
                                               settings_.formHeight, screenRect);
        resize(std::max(fitted.width(), minimumWidth()), std::max(fitted.height(), minimumHeight()));
        move(fitted.left(), fitted.top());
    }

    // A font section that named no usable family leaves the font it would have replaced: the
    // designed font, and copies of the main font for the other three.
    mainFont_ = settings_.fontLoaded ? FontFromSpec(settings_.font, DesignedFont()) : DesignedFont();
    pathFont_ = settings_.fontPathLoaded ? FontFromSpec(settings_.fontPath, mainFont_) : mainFont_;
    filesFont_ = settings_.fontFilesLoaded ? FontFromSpec(settings_.fontFiles, mainFont_) : mainFont_;
    fastInfoFont_ = settings_.fontFastInfLoaded ? FontFromSpec(settings_.fontFastInf, mainFont_) : mainFont_;
    ApplyFonts();

    Timer5.setInterval(settings_.hintsTime);
    Timer3.setInterval(settings_.fastInfoTime);
    scene_.Fire = settings_.fire;
    scene_.ShowFastIcons = settings_.showFastIkon;
    panels_.Side(1).Order = SortOrderFromSetting(settings_.sortOne);
    panels_.Side(2).Order = SortOrderFromSetting(settings_.sortTwo);
}

void MainWindow::ApplyFonts() {
    setFont(mainFont_);
    ApplyMainFontColour();
    Panel1->SetMainFont(mainFont_);
    if (input_ != nullptr) {
        input_->picker().SetMainFont(mainFont_);
        input_->picker().SetPathFont(pathFont_);
    }
    Panel1->SetPathFont(pathFont_);
    Panel1->SetButtonTextColor(ColorFromSpec(settings_.fontPath));
    SceneFontChoice choice;
    choice.fontInternal = settings_.fontInternal;
    choice.internalFontName = settings_.internalFont;
    choice.codePage = settings_.codepage;
    choice.internalSize = settings_.sizeInternalFont;
    choice.fileNameFont = filesFont_;
    Panel1->SetSceneFontChoice(choice);
}

void MainWindow::ApplyMainFontColour() {
    // The window's own texts (the status bar's panels) are written in the main font's colour.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ColorFromSpec(settings_.font));
    setPalette(pal);
}

void MainWindow::SaveSettings() {
    settings_.leftDir = panels_.Side(1).Path;
    settings_.rightDir = panels_.Side(2).Path;
    settings_.maximized = isMaximized();
    if (!settings_.maximized) {
        settings_.formTop = pos().y();
        settings_.formLeft = pos().x();
        settings_.formHeight = height();
        settings_.formWidth = width();
    }
    settings_.font = SpecFromFont(mainFont_, settings_.font);
    settings_.fontPath = SpecFromFont(pathFont_, settings_.fontPath);
    settings_.fontFiles = SpecFromFont(filesFont_, settings_.fontFiles);
    settings_.fontFastInf = SpecFromFont(fastInfoFont_, settings_.fontFastInf);
    settings_.hintsTime = Timer5.interval();
    settings_.fastInfoTime = Timer3.interval();
    settings_.skinName = skinName_.isEmpty() ? settings_.skinName : skinName_;
    if (archiveService_)
        settings_.remoteHosts = archiveService_->Remote().RecentHosts().join(QLatin1Char(' '));
    SettingsStore store(settingsPath());
    store.Save(settings_);
}

void MainWindow::LoadLanguage(const QString& fileName) {
    const LanguageLoadResult result =
        language_.LoadLanguage(DataFolder(QStringLiteral("Language")), fileName);
    languageProblem_ = result.Describe();
    if (language_.AppliesCaptions()) {
        for (const MenuCaption& item : MenuCaptionEntries()) {
            if (QAction* a = menuItem(QString::fromLatin1(item.objectName)))
                a->setText(language_.LanguageText(item.entry));
        }
        hintTexts_ = language_.HintTexts();
    }
    scene_.StripCaption = language_.LanguageText(3);
    scene_.ToolbarLabels = {language_.LanguageText(entry::LabelBack), language_.LanguageText(entry::LabelUp),
                            language_.LanguageText(entry::LabelForward), language_.LanguageText(entry::LabelMake),
                            language_.LanguageText(entry::LabelDelete)};
    scene_.MoveWord = language_.LanguageText(entry::FaceMove);
    scene_.CopyWord = language_.LanguageText(entry::FaceCopy);
    scene_.RequestFrame();
    // Boxes made anywhere take their buttons' words from the language shown.
    SetActiveLanguage(language_);
    InstallButtonWords();
    // A settings problem found at start-up is told together with the language's.
    QStringList problems;
    for (const QString& p : {settingsProblem_, languageProblem_})
        if (!p.isEmpty())
            problems << p;
    settingsProblem_.clear();
    if (!problems.isEmpty()) {
        statusPanels_[2]->setText(problems.join(QStringLiteral("; ")));
        statusPanels_[2]->setToolTip(statusPanels_[2]->text()); // the panel shows only part of a long text
    }
    emit languageLoaded();
}

void MainWindow::ApplySkin() {
    // The built-in look is Qt's default style; any other name is a style sheet from the Skins
    // folder or a Qt style.
    skinName_ = settings_.skinName;
    if (skinName_.isEmpty() || skinName_ == QLatin1String(kInternalSkinName))
        return;
    ApplySkinByName(skinName_, DataFolder(QStringLiteral("Skins")));
}

} // namespace zev
