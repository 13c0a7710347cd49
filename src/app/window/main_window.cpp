#include "app/window/main_window.h"
#include "app/window/main_window_look.h"
#include "app/window/remote_prompts.h"

#include "app/window/archive_controller.h"
#include "app/window/boxes.h"
#include "app/window/exchange_controller.h"
#include "app/window/config_controller.h"
#include "app/window/feedback_window.h"
#include "app/window/fileop_controller.h"
#include "archives/archive_ops.h"
#include "archives/archive_service.h"
#include "archives/oem_names.h"
#include "archives/temp_copies.h"
#include "platform/native_path.h"
#include "platform/temp_journal.h"
#include "app/window/input_controller.h"
#include "app/window/tile_faces.h"
#include "app/window/viewing_controller.h"
#include "app/window/panel_controller.h"
#include "config/about_box.h"
#include "config/conf_fonts.h"
#include "config/skins.h"
#include "panels/name_keys.h"
#include "panels/file_search.h"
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
#include <algorithm>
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
#include <QPointer>
#include <QWindow>

#include <optional>

namespace zev {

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

    for (QTimer* t : {&Timer3, &Timer4, &Timer5, &Timer6})
        t->setParent(this);
    Timer3.setInterval(500);
    Timer4.setInterval(1500);
    Timer5.setInterval(1000);
    Timer6.setInterval(1500);
    Timer5.setSingleShot(true);
    Timer6.setSingleShot(true);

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
    // The GL error check runs while frames are drawn and once when the scene comes to rest:
    // no frame, no new error.
    Panel1->onPeriodicCheck = [this] { Timer7Timer(); };
    Panel1->keepTicking = [this] { return controller_ != nullptr && controller_->Loading(); };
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
    connect(fileOps_, &FileOpController::operationFinished, this,
            [this] { controller_->RefreshRemoteSides(); });
    ConnectFileOpCommands();
    WireExchange();
    config_ = std::make_unique<ConfigController>(*this);
    viewing_ = new ViewingController(*this);
    input_->onHoverChanged = [this](int side, int row) { viewing_->HoverChanged(side, row); };
    input_->onWheel = [this] {
        viewing_->HideQuickInfo();
        // The list moves under the pointer: a hint about what was there must not come up.
        HoverHintId = 0;
        HideHint();
    };
    input_->onKey = [this] { viewing_->HideQuickInfo(); };
    if (QAction* view = menuItem(QStringLiteral("View1")))
        connect(view, &QAction::triggered, viewing_, [this] { viewing_->ViewCommand(); });
    controller_->onFailed = [this](int side) { input_->LoadFailed(side); };
    // A changed free space only rebuilds the side's caption (the controller did): the first
    // status panel may be showing the hovered name, which must stay. The caption shows the
    // next time that panel has nothing else to say.
    controller_->onLoaded = [this](int side) {
        // The card described a row of the content just replaced.
        viewing_->HideQuickInfo();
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
        viewing_->tileFaces()->Request(side);
        // The first status panel tells the free space of the side in front.
        if (side == scene_.FrontSide)
            statusPanels_[0]->setText(panels_.Side(side).FreeText);
    };

    WireFeatures();

    connect(&Timer5, &QTimer::timeout, this, &MainWindow::Timer5Timer);
    connect(&Timer6, &QTimer::timeout, this, &MainWindow::Timer6Timer);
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
        if (!IsSearchResultsFolder(panels_, folder)) // a drop on search results lands nowhere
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
    exchange_->extractMembersForDrag = [this](const QStringList& members) { return archives_->ExtractForDrag(members); };
}

MainWindow::~MainWindow() {
    Panel1->StopFrameClock();
    scene_.GlReady = false;
    // The scene releases the panels' GL objects when its context goes; the panels
    // live in this window, so the scene must go first.
    delete Panel1;
    Panel1 = nullptr;
    // The workers of these two use the archive service, a member that goes before the
    // window's children would: they end first.
    delete fileOps_;
    fileOps_ = nullptr;
    delete archives_;
    archives_ = nullptr;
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

void MainWindow::CommandSucceeded() {
    if (!errorText_.isEmpty() && statusPanels_[2]->text() == errorText_)
        statusPanels_[2]->clear();
    errorText_.clear();
    errorSide_ = 0;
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
        Panel1->update(); // the counts take the panel back after the frame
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
            CloseHintWindow();
            hintVisible_ = false;
            PendingHintId = 0;
        }
    } else if (!hintVisible_) {
        Timer5.start();
    }
}

void MainWindow::ShowHintWindow(const QString& text, const QPoint& at) {
    CloseHintWindow();
    // A hint is a narrow box: at most 100 pixels of text across, wrapped onto more lines.
    constexpr int kHintWidth = 100;
    constexpr int kMargin = 3;
    hintWindow_ = new QLabel(text, this, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
    hintWindow_->setObjectName(QStringLiteral("HintWindow"));
    hintWindow_->setWordWrap(true);
    hintWindow_->setMargin(kMargin);
    hintWindow_->setFrameStyle(QFrame::Box | QFrame::Plain);
    hintWindow_->setPalette(QToolTip::palette());
    hintWindow_->setFont(QToolTip::font());
    const QRect bounds =
        hintWindow_->fontMetrics().boundingRect(QRect(0, 0, kHintWidth, 10000), Qt::TextWordWrap, text);
    const int frame = 2 * (kMargin + hintWindow_->frameWidth());
    hintWindow_->setFixedSize(std::min(bounds.width(), kHintWidth) + frame, bounds.height() + frame);
    hintWindow_->move(at);
    hintWindow_->show();
}

QWidget* MainWindow::hintWindow() const {
    return hintWindow_;
}

void MainWindow::CloseHintWindow() {
    if (hintWindow_ != nullptr) {
        hintWindow_->hide();
        hintWindow_->deleteLater();
        hintWindow_ = nullptr;
    }
}

void MainWindow::Timer5Timer() {
    Timer5.stop();
    if (PendingHintId == 0 || HoverHintId == 0 || !settings_.hints || hintTexts_.size() < PendingHintId ||
        !isActiveWindow())
        return;
    ShowHintWindow(hintTexts_.at(PendingHintId - 1), QCursor::pos() + QPoint(0, 25));
    hintVisible_ = true;
    Timer6.start();
}

void MainWindow::Timer6Timer() {
    Timer6.stop();
    if (hintVisible_) {
        CloseHintWindow();
        hintVisible_ = false;
        HoverHintId = 0;
    }
}

void MainWindow::FormDeactivate() {
    if (hintVisible_) {
        CloseHintWindow();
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
        CloseHintWindow();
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

void MainWindow::ConfigureArchives() {
    ArchiveServiceSettings a;
    a.TempFolder = tempFolder_;
    a.WinRAR = settings_.winRar;
    a.use_WinRAR = settings_.useWinRar;
    const OemCodePage page = OemCodePageForSetting(settings_.codepage);
    a.OemCodepage = page == OemCodePage::Cp866 ? QStringLiteral("rus")
                    : page == OemCodePage::Cp852 ? QStringLiteral("EE")
                                                 : QStringLiteral("WE");
    SetDefaultOemCodePage(page);
    a.PackerFailedText = LanguageText(64);
    a.ArchiveBusy = &panels_.ArchiveBusy;
    a.Remote = RemotePromptOptions(this, [this](int i) { return LanguageText(i); });
    ProgressFields* fields = &progress_;
    // The gauge follows the worker by a queued call: nothing polls for it. The window may be
    // gone when the call arrives; the guard is looked at on the GUI thread only.
    a.Progress = [fields, window = QPointer<MainWindow>(this)](const QString& name, int percent) {
        {
            QMutexLocker lock(&fields->lock);
            if (percent == fields->ProgressPercent && name == fields->ProgressName)
                return;
            fields->ProgressName = name;
            fields->ProgressPercent = percent;
        }
        if (!fields->ProgressChanged.exchange(true))
            QMetaObject::invokeMethod(
                qApp,
                [window] {
                    if (window != nullptr)
                        window->ShowProgress();
                },
                Qt::QueuedConnection);
    };
    if (archiveService_)
        archiveService_->Configure(std::move(a));
    else
        archiveService_ = std::make_shared<ArchiveService>(std::move(a));
}

void MainWindow::WireArchiveCommands() {
    ConfigureArchives();
    archives_ = new ArchiveController(*this);
    connect(archives_, &ArchiveController::workFinished, this, [this](bool ok, const QString&) {
        controller_->RefreshRemoteSides();
        if (ok)
            CommandSucceeded();
    });
    connect(menuItem(QStringLiteral("Compression1")), &QAction::triggered, archives_,
            &ArchiveController::Compression1Click);
    connect(menuItem(QStringLiteral("Deompression1")), &QAction::triggered, archives_,
            &ArchiveController::Deompression1Click);
    // Loads run on workers: they resolve paths through the service's table of copies.
    controller_->resolveNested = [service = archiveService_](const QString& path, int& consumed,
                                                                   QString& copyPath) {
        const ArchiveEnvironment env = service->Environment();
        return ResolveNestedArchive(env, service->Copies(), path, consumed, copyPath);
    };
    controller_->remote = &archiveService_->Remote();
    controller_->remote->SetRecentHosts(settings_.remoteHosts.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    controller_->virtualPathOf = [this](const QString& archiveFile) {
        return archiveService_->Copies().VirtualPathOfCopy(tempFolder_, archiveFile);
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
    // A clean exit leaves no temporary file: what is still in flight goes with the journal.
    TempJournal::Stop();
    SaveSettings();
    scene_.GlReady = false;
    Panel1->StopFrameClock();
    controller_->CloseWatches();
    if (Panel1->isValid()) {
        Panel1->makeCurrent();
        input_->ReleaseGl();
        controller_->ReleaseGl();
        Panel1->doneCurrent();
    }
    for (QTimer* t : {&Timer3, &Timer4, &Timer5, &Timer6})
        t->stop();
    if (TrayIcon1 != nullptr)
        TrayIcon1->hide();
    CloseHintWindow();
}

bool MainWindow::WorkAbandoned() const {
    return (fileOps_ != nullptr && fileOps_->Abandoned()) || (archives_ != nullptr && archives_->Abandoned());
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
