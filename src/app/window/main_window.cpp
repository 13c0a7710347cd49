#include "app/window/main_window.h"

#include "app/window/archive_controller.h"
#include "app/window/boxes.h"
#include "app/window/exchange_controller.h"
#include "app/window/config_controller.h"
#include "app/window/feedback_window.h"
#include "app/window/fileop_controller.h"
#include "archives/archive_ops.h"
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

// The window's designed look: client 814 x 495, Arial 13 px, grey 0xD1D1D1.
constexpr int kDesignedWidth = 814;
constexpr int kDesignedHeight = 495;
constexpr int kStatusBarHeight = 26;

QFont DesignedFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    return f;
}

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

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    // Input waits until the first timed frame has been drawn.
    scene_.InputBlocked = true;
    setMinimumSize(600, 400);
    resize(kDesignedWidth, kDesignedHeight);
    mainFont_ = DesignedFont();
    setFont(mainFont_);
    setWindowIcon(ProgramIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xD1, 0xD1, 0xD1));
    setPalette(pal);

    for (QTimer* t : {&Timer7, &Timer2, &Timer3, &Timer4, &Timer5, &Timer6})
        t->setParent(this);
    Timer7.setInterval(2000);
    Timer2.setInterval(400);
    Timer3.setInterval(500);
    Timer4.setInterval(1500);
    Timer5.setInterval(1000);
    Timer6.setInterval(1500);
    Timer5.setSingleShot(true);
    Timer6.setSingleShot(true);
    frameClock_.setTimerType(Qt::PreciseTimer);
    frameClock_.setInterval(26);

    BuildMenu();
    BuildStatusBar();

    Panel1 = new SceneWidget(scene_, sceneLock_, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    setCentralWidget(Panel1);
    Panel1->onResized = [this](int, int) {
        // The scene reports device pixels; the status bar is laid out in the widgets'
        // device-independent ones.
        LayoutStatusBar(width());
        if (isMinimized())
            FormHideMy();
    };
    Panel1->onTimedFrame = [this] {
        ShowProgress();
        controller_->LoadWobble();
    };
    Panel1->onWatchTick = [this] {
        const QPoint p = Panel1->mapFromGlobal(QCursor::pos());
        if (!Panel1->rect().contains(p))
            FormDeactivate();
        controller_->WatchTick();
    };
    Panel1->onGlMessage = [this](const QString& text) { ShowGlMessage(text); };
    Panel1->onNurbsError = [this](const QString& text) {
        // The cards stop drawing; the rest of the scene goes on.
        statusPanels_[2]->setText(text);
        if (!qEnvironmentVariableIsSet("ZEV_NO_GL_HINT"))
            QTimer::singleShot(
                0, this, [this, text] { QMessageBox::warning(this, QStringLiteral("NURBS surface"), text); });
    };
    Panel1->SetPanels(&panels_);

    controller_ = new PanelController(panels_, scene_, Panel1, this);
    controller_->languageText = [this](int i) { return LanguageText(i); };
    controller_->showNotReady = [this](const QString& caption, const QString& text) {
        FormDeactivate();
        NoticeBox box(this, caption, text);
        box.exec();
    };
    controller_->showStatus = [this](const QString& text) { ShowError(text); };
    input_ = new InputController(*this);
    fileOps_ = new FileOpController(*this);
    ConnectFileOpCommands();
    WireExchange();
    config_ = std::make_unique<ConfigController>(*this);
    viewing_ = new ViewingController(*this);
    input_->onHoverChanged = [this](int side, int row) { viewing_->HoverChanged(side, row); };
    input_->onWheel = [this] { viewing_->HideQuickInfo(); };
    if (QAction* view = menuItem(QStringLiteral("View1")))
        connect(view, &QAction::triggered, viewing_, [this] { viewing_->ViewCommand(); });
    controller_->onFailed = [this](int side) { input_->LoadFailed(side); };
    // A changed free space only rebuilds the side's caption (the controller did): the first
    // status panel may be showing the hovered name, which must stay. The caption shows the
    // next time that panel has nothing else to say.
    controller_->onLoaded = [this](int side) {
        // Copies that no side shows any more go back into their archives.
        if (archives_ != nullptr && !panels_.ArchiveBusy.load())
            archives_->WriteBackCopies();
        // A navigation that worked makes an error about an earlier one out of date.
        if (errorSide_ == 0 || errorSide_ == side) {
            if (!errorText_.isEmpty() && statusPanels_[2]->text() == errorText_)
                statusPanels_[2]->clear();
            errorText_.clear();
            errorSide_ = 0;
        }
        input_->LoadSucceeded(side);
        // The first status panel tells the free space of the side in front.
        if (side == scene_.FrontSide)
            statusPanels_[0]->setText(panels_.Side(side).FreeText);
    };

    connect(&Timer5, &QTimer::timeout, this, &MainWindow::Timer5Timer);
    connect(&Timer6, &QTimer::timeout, this, &MainWindow::Timer6Timer);
    connect(&Timer7, &QTimer::timeout, this, &MainWindow::Timer7Timer);
    connect(&Timer2, &QTimer::timeout, this, [this] { controller_->RootTick(); });
    connect(&frameClock_, &QTimer::timeout, Panel1, &SceneWidget::FrameTick);
}

void MainWindow::WireExchange() {
    exchange_ = new ExchangeController(*this);
    exchange_->rowAt = [this](int side, int x, int y) { return input_->RowAt(side, x, y); };
    input_->openFile = [this](const QByteArray& nativePath) { exchange_->OpenFile(nativePath); };
    input_->onStartDrag = [this](int side, int row) { exchange_->StartDrag(side, row); };
    input_->onContextMenu = [this](int side, int row, const QPoint& at) { exchange_->ShowContextMenu(side, row, at); };
    input_->onOpenArchiveMember = [this](const NavAction& a) { exchange_->OpenArchiveMember(a.Side, a.Location); };
    exchange_->openArchiveMember = [this](int side, int row) {
        exchange_->OpenArchiveMember(side, RowPath(panels_.Side(side), row));
    };
    exchange_->transferInto = [this](const QList<QByteArray>& files, const QString& folder, bool move) {
        fileOps_->StartTransfer(files, folder, move);
    };
    exchange_->deleteFiles = [this](const QList<QByteArray>& files, bool forGood) {
        fileOps_->StartDelete(files, forGood);
    };
    exchange_->clearSelection = [this] { fileOps_->UnselectAllSelectionCommand(); };
    exchange_->extractForDrag = [this](int side, const QList<int>& rows) {
        QStringList sources;
        for (int row : rows)
            sources << RowPath(panels_.Side(side), row);
        return archives_->ExtractForDrag(sources);
    };
}

MainWindow::~MainWindow() {
    frameClock_.stop();
    scene_.GlReady = false;
    // The scene releases the panels' GL objects when its context goes; the panels
    // live in this window, so the scene must go first.
    delete Panel1;
    Panel1 = nullptr;
}

QString MainWindow::settingsPath() const {
    return SettingsStore::DefaultPath();
}

QAction* MainWindow::menuItem(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

QColor MainWindow::QuickInfoFontColor() const {
    return ColorFromSpec(settings_.fontFastInf);
}

QString MainWindow::LanguageText(int i) const {
    return language_.LanguageText(i);
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();
    auto addMenu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto addItem = [&](QMenu* m, const char* name, const char* caption, const QKeySequence& key) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    QMenu* file = addMenu("File1", "File");
    addItem(file, "Copyfiletoclipboard1", "Copy file to clipboard", {});
    addItem(file, "Copy1", "Copy path to clipboard", {});
    addItem(file, "View1", "View...", QKeySequence(Qt::Key_F3));
    addItem(file, "Compression1", "Compression...", QKeySequence(Qt::CTRL | Qt::Key_F5));
    addItem(file, "Deompression1", "Deсompression...", QKeySequence(Qt::CTRL | Qt::Key_F6));
    file->addSeparator();
    QAction* exit = addItem(file, "Exit1", "Exit", QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &MainWindow::Exit1Click);

    QMenu* command = addMenu("ommand", "Command");
    addItem(command, "opy1", "Copy", QKeySequence(Qt::Key_F5));
    addItem(command, "Move11", "Move", QKeySequence(Qt::Key_F6));
    addItem(command, "Makedir1", "Make dir", QKeySequence(Qt::Key_F7));
    addItem(command, "Delete1", "Delete", QKeySequence(Qt::Key_F8));
    addItem(command, "Deletef1", "Delete f", QKeySequence(Qt::SHIFT | Qt::Key_F8));

    // Keypad keys select; the run-time shortcuts are not part of the captions.
    QMenu* mark = addMenu("Mark1", "Mark");
    addItem(mark, "Selectgroup1", "Select group...",
            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
    addItem(mark, "Unselectgroup1", "Unselect group...",
            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
    addItem(mark, "Selectgroup2", "Select All", QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
    addItem(mark, "UnselectAll1", "Unselect All", QKeySequence(Qt::KeypadModifier | Qt::Key_Minus));
    addItem(mark, "Invertselection1", "Invert selection",
            QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk));
    addItem(mark, "UnselectAllselection1", "Unselect All selection",
            QKeySequence(Qt::KeypadModifier | Qt::Key_Slash));

    QMenu* options = addMenu("Options", "Options");
    connect(addItem(options, "Configuration1", "Configuration", {}), &QAction::triggered, this,
            &MainWindow::Configuration1Click);
    connect(addItem(options, "Font1", "Font", {}), &QAction::triggered, this, &MainWindow::Font1Click);

    QMenu* help = addMenu("Help1", "Help");
    connect(addItem(help, "About1", "About...", {}), &QAction::triggered, this, &MainWindow::About1Click);
    connect(addItem(help, "Email1", "Email... ", {}), &QAction::triggered, this, &MainWindow::Email1Click);
}

void MainWindow::ConnectFileOpCommands() {
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"opy1", [this] { fileOps_->CopyCommand(); }},
        {"Move11", [this] { fileOps_->MoveCommand(); }},
        {"Makedir1", [this] { fileOps_->MakeDirCommand(); }},
        {"Delete1", [this] { fileOps_->DeleteCommand(false); }},
        {"Deletef1", [this] { fileOps_->DeleteCommand(true); }},
        {"Selectgroup1", [this] { fileOps_->SelectGroupCommand(true); }},
        {"Unselectgroup1", [this] { fileOps_->SelectGroupCommand(false); }},
        {"Selectgroup2", [this] { fileOps_->SelectAllCommand(); }},
        {"UnselectAll1", [this] { fileOps_->UnselectAllCommand(); }},
        {"Invertselection1", [this] { fileOps_->InvertSelectionCommand(); }},
        {"UnselectAllselection1", [this] { fileOps_->UnselectAllSelectionCommand(); }},
    };
    for (const auto& [name, run] : commands)
        if (QAction* a = menuItem(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, run);
}

void MainWindow::BuildStatusBar() {
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setFixedHeight(kStatusBarHeight);
    sStatusBar1->setSizeGripEnabled(false);
    for (size_t i = 0; i < statusPanels_.size(); ++i) {
        auto* label = new QLabel(sStatusBar1);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        sStatusBar1->addWidget(label);
        statusPanels_[i] = label;
    }
    setStatusBar(sStatusBar1);

    gauge_ = new QProgressBar(sStatusBar1);
    gauge_->setObjectName(QStringLiteral("ProgressGauge"));
    gauge_->setRange(1, 101);
    gauge_->setTextVisible(false);
    const int top = kStatusBarHeight / 4;
    const int height = kStatusBarHeight * 2 / 3;
    gauge_->setGeometry(0, top, 100, height);
    gauge_->hide();
}

void MainWindow::LayoutStatusBar(int w) {
    const int each = std::max(0, (w - 25) / 3);
    for (QLabel* label : statusPanels_)
        label->setFixedWidth(each);
    gauge_->setGeometry(each + each + 3, gauge_->y(), std::max(0, each - 8), gauge_->height());
}

bool MainWindow::FormCreate() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            FormDeactivate();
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
    setWindowTitle(QApplication::applicationName());
    Timer2.start();
    scene_.RenderingEnabled = true;
    Timer7.start();
    frameClock_.start();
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
}

void MainWindow::ApplyFonts() {
    setFont(mainFont_);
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
}

void MainWindow::ApplySkin() {
    // The built-in look is Qt's default style; any other name is a style sheet from the Skins
    // folder or a Qt style.
    skinName_ = settings_.skinName;
    if (skinName_.isEmpty() || skinName_ == QLatin1String(kInternalSkinName))
        return;
    ApplySkinByName(skinName_, DataFolder(QStringLiteral("Skins")));
}

void MainWindow::ShowGlMessage(const QString& text) {
    // Tests and scripted screenshots set ZEV_NO_GL_HINT so that no modal box blocks them.
    if (text == QLatin1String("Software emulation")) {
        statusPanels_[0]->setToolTip(text);
        if (qEnvironmentVariableIsSet("ZEV_NO_GL_HINT"))
            return;
        QTimer::singleShot(0, this,
                           [this, text] { QMessageBox::information(this, QStringLiteral("Hint"), text); });
        return;
    }
    statusPanels_[2]->setText(text);
    if (qEnvironmentVariableIsSet("ZEV_NO_GL_HINT"))
        return;
    QTimer::singleShot(0, this, [this, text] { QMessageBox::warning(this, QStringLiteral("Error"), text); });
}

void MainWindow::ShowError(const QString& text, int side) {
    ShowError(text);
    errorSide_ = side;
}

void MainWindow::ShowError(const QString& text) {
    errorText_ = text;
    errorSide_ = 0;
    statusPanels_[2]->setText(text);
}

void MainWindow::ShowProgress() {
    if (!progress_.ProgressChanged.exchange(false))
        return;
    QMutexLocker lock(&progress_.lock);
    if (progress_.ProgressPercent != 0) {
        gauge_->show();
        gauge_->setValue(progress_.ProgressPercent);
        statusPanels_[1]->setText(LanguageText(2) + progress_.ProgressName);
    } else {
        gauge_->hide();
        statusPanels_[1]->clear();
    }
}

void MainWindow::Timer7Timer() {
    const QString error = Panel1->Timer7Timer();
    if (!error.isEmpty())
        setWindowTitle(error);
}

void MainWindow::HintMouseMove(int hoverHintId) {
    HoverHintId = hoverHintId;
    if (HoverHintId != PendingHintId) {
        if (HoverHintId != 0) {
            Timer5.start();
            PendingHintId = HoverHintId;
        }
        if (hintVisible_) {
            QToolTip::hideText();
            hintVisible_ = false;
            PendingHintId = 0;
        }
    } else if (!hintVisible_) {
        Timer5.start();
    }
}

void MainWindow::Timer5Timer() {
    Timer5.stop();
    if (PendingHintId == 0 || HoverHintId == 0 || !settings_.hints || hintTexts_.size() < PendingHintId ||
        !isActiveWindow())
        return;
    QToolTip::hideText();
    const QString text = hintTexts_.at(PendingHintId - 1);
    QToolTip::showText(QCursor::pos() + QPoint(0, 25), text, Panel1, QRect(), 1500 + 100);
    hintVisible_ = true;
    Timer6.start();
}

void MainWindow::Timer6Timer() {
    Timer6.stop();
    if (hintVisible_) {
        QToolTip::hideText();
        hintVisible_ = false;
        HoverHintId = 0;
    }
}

void MainWindow::FormDeactivate() {
    if (hintVisible_) {
        QToolTip::hideText();
        hintVisible_ = false;
    }
    HoverHintId = 0;
    PendingHintId = 0;
    Timer5.stop();
    // Every hover item: a row, a drive card, a header piece, a strip entry or a button left
    // lit while the pointer is elsewhere would keep spinning or glowing.
    scene_.HoveredButton = kHoverNone;
    panels_.HoverRow = 0;
    panels_.HoverDrive = {0, 0};
    panels_.HoverPathPos = {0, 0};
    panels_.StripHover = 0;
    if (viewing_ != nullptr)
        viewing_->HideQuickInfo();
}

void MainWindow::HideHint() {
    if (hintVisible_) {
        QToolTip::hideText();
        hintVisible_ = false;
    }
    PendingHintId = 0;
    Timer5.stop();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        FormHideMy();
    QMainWindow::changeEvent(event);
}

void MainWindow::FormHideMy() {
    if (!settings_.minTrayIkon || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (TrayIcon1 == nullptr) {
        TrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
        TrayIcon1->setToolTip(QStringLiteral("Глаз"));
        connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                FormS0w();
        });
    }
    if (!TrayIcon1->isVisible())
        TrayIcon1->show();
    // A minimised window keeps its maximised flag; it is the state to come back to.
    wasMaximized_ = windowState().testFlag(Qt::WindowMaximized);
    hide();
    scene_.RenderPaused = true;
}

void MainWindow::FormS0w() {
    // Back from the tray as it was: a maximised window stays maximised.
    if (wasMaximized_)
        showMaximized();
    else
        showNormal();
    activateWindow();
    if (TrayIcon1 != nullptr && TrayIcon1->isVisible())
        TrayIcon1->hide();
    scene_.RenderPaused = false;
}

bool MainWindow::FormCloseQuery() {
    // Changed copies of archive members are written back first (on a worker; the window is
    // closed again from there once that is settled).
    return archives_ == nullptr || archives_->CloseQuery();
}

void MainWindow::WireArchiveCommands() {
    archives_ = new ArchiveController(*this);
    connect(menuItem(QStringLiteral("Compression1")), &QAction::triggered, archives_,
            &ArchiveController::Compression1Click);
    connect(menuItem(QStringLiteral("Deompression1")), &QAction::triggered, archives_,
            &ArchiveController::Deompression1Click);
    // Loads run on workers: they get a copy of the environment and the shared table.
    controller_->resolveNested = [copies = &archives_->Copies(), env = archives_->Environment()](
                                     const QString& path, int& consumed, QString& copyPath) {
        return ResolveNestedArchive(env, *copies, path, consumed, copyPath);
    };
    controller_->virtualPathOf = [this](const QString& archiveFile) {
        return archives_->Copies().VirtualPathOfCopy(tempFolder_, archiveFile);
    };
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    if (!closing_) {
        closing_ = true;
        FormClose();
    }
    event->accept();
}

void MainWindow::FormClose() {
    fileOps_->StopWorker();
    SaveSettings();
    scene_.GlReady = false;
    frameClock_.stop();
    controller_->CloseWatches();
    if (Panel1->isValid()) {
        Panel1->makeCurrent();
        input_->ReleaseGl();
        controller_->ReleaseGl();
        Panel1->doneCurrent();
    }
    for (QTimer* t : {&Timer7, &Timer2, &Timer3, &Timer4, &Timer5, &Timer6})
        t->stop();
    if (TrayIcon1 != nullptr)
        TrayIcon1->hide();
    QToolTip::hideText();
}

void MainWindow::Exit1Click() {
    close();
}

void MainWindow::Email1Click() {
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("mailto:%1?subject=ZEV_Vedovarov").arg(QLatin1String(SupportAddress))));
}

void MainWindow::Font1Click() {
    FormDeactivate();
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, mainFont_, this);
    if (!ok)
        return;
    mainFont_ = chosen;
    setFont(mainFont_);
    Panel1->SetMainFont(mainFont_);
    input_->picker().SetMainFont(mainFont_);
}

void MainWindow::About1Click() {
    FormDeactivate();
    AboutBox box(this);
    box.setFont(mainFont_);
    box.exec();
}

void MainWindow::Configuration1Click() {
    config_->Configuration1Click();
}

} // namespace zev
