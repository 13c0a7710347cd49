#pragma once

#include "settings/language.h"
#include "settings/settings.h"
#include "panels/panels_state.h"
#include "scene/scene_state.h"

#include <QFont>
#include <QMainWindow>
#include <QMutex>
#include <QRecursiveMutex>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QStatusBar;
class QSystemTrayIcon;
class QAction;
class QMenu;

namespace zev {

class SceneWidget;
class PanelController;
class InputController;
class ViewingController;
class ExchangeController;
class ConfigController;
class ArchiveController;
class FileOpController;
class ArchiveService;

// Progress of long archive work, written by workers and shown by the frame tick.
struct ProgressFields {
    QMutex lock;
    QString ProgressName;
    int ProgressPercent = 0;
    std::atomic<bool> ProgressChanged{false};
};

// The main window: menu, status bar, the scene, timers, tray and the window's
// life from start-up to close.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Folders to show instead of the saved ones (command line), side 1 first; set before
    // FormCreate. Paths carry bytes that are not UTF-8 escaped (platform/native_path.h).
    void SetStartFolders(const QStringList& folders) { startFolders_ = folders; }

    // Runs the start-up sequence. False when the program must end at once
    // (for example a display with too few colours).
    bool FormCreate();
    // Shows the window as the settings left it (maximised or placed).
    void ShowAsSaved();

    // Hover hints: the hit test writes HoverHintId; a mouse move calls this.
    void HintMouseMove(int hoverHintId);
    // The pointer left the window or the window went inactive: the hint goes and every hover
    // item (row, drive card, header piece, selection strip entry, button) is cleared.
    void FormDeactivate();
    // Hides a shown hint and drops a pending one (a press).
    void HideHint();
    // An error text in the third status panel; the next successful load of a side clears it.
    void ShowError(const QString& text);
    // An error about a load of side: only a later load of that side makes it out of date (at
    // start-up the other side's first load may finish after it).
    void ShowError(const QString& text, int side);
    // A command went through: an error it did not put in the third status panel is out of date.
    void CommandSucceeded();

    // Accessors for the code that drives the window (and for tests).
    SceneState& scene() { return scene_; }
    PanelsState& panels() { return panels_; }
    PanelController* panelController() const { return controller_; }
    InputController* input() const { return input_; }
    ViewingController* viewing() const { return viewing_; }
    ExchangeController* exchange() const { return exchange_; }
    ConfigController* configController() const { return config_.get(); }
    // The quick-info card's font and its colour (settings Font_fast_inf).
    const QFont& QuickInfoFont() const { return fastInfoFont_; }
    QColor QuickInfoFontColor() const;
    ArchiveController* archives() const { return archives_; }
    // The one archive service every command reads and writes archives through.
    ArchiveService& archiveService() { return *archiveService_; }
    // Builds the archive service's settings anew from the settings (at start and on Apply).
    void ConfigureArchives();
    QRecursiveMutex& sceneLock() { return sceneLock_; }
    FileOpController* fileOps() const { return fileOps_; }
    // A worker that did not stop at the close was left behind: the process should end at once
    // after the event loop, before the window's parts it may still touch are torn down.
    bool WorkAbandoned() const;
    QMutex& operationLock() { return operationLock_; }
    SceneWidget* scenePanel() const { return Panel1; }
    AppSettings& settings() { return settings_; }
    const LanguageStrings& language() const { return language_; }
    QString LanguageText(int i) const;
    QAction* menuItem(const QString& objectName) const;
    QLabel* statusPanel(int i) const { return statusPanels_.at(i); }
    QProgressBar* progressGauge() const { return gauge_; }
    ProgressFields& progress() { return progress_; }
    const QString& StartFolder() const { return startFolder_; }
    const QString& TempFolder() const { return tempFolder_; }
    const QStringList& HintTexts() const { return hintTexts_; }
    QTimer& timer5() { return Timer5; }
    QTimer& timer3() { return Timer3; }
    bool hintVisible() const { return hintVisible_; }
    QWidget* hintWindow() const;
    QString settingsPath() const;

    // Loads the language file and applies its captions and hints.
    void LoadLanguage(const QString& fileName);
    void LoadSettings();
    void SaveSettings();

signals:
    // The language file was loaded: the captions of the later commands follow it.
    void languageLoaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ConfigController;
    void BuildMenu();
    void BuildStatusBar();
    void ConnectFileOpCommands();
    void LayoutStatusBar(int w);
    void ApplyFonts();
    void ApplyMainFontColour();
    void ApplySkin();
    bool FormCloseQuery();
    void WireArchiveCommands();
    void FormClose();
    void FormHideMy();
    void FormS0w();
    void Timer5Timer();
    void Timer6Timer();
    void Timer7Timer();
    void ShowProgress();
    void ShowHintWindow(const QString& text, const QPoint& at);
    void CloseHintWindow();
    void ShowGlMessage(const QString& text);
    void LoadStartPanels();
    void StartTempJournal();
    void WireExchange();
    void WireFeatures(); // main_window_features.cpp

    void Exit1Click();
    void Email1Click();
    void Font1Click();
    void About1Click();
    void Configuration1Click();

    SceneState scene_;
    PanelsState panels_;
    PanelController* controller_ = nullptr;
    InputController* input_ = nullptr;
    ViewingController* viewing_ = nullptr;
    ExchangeController* exchange_ = nullptr;
    std::unique_ptr<ConfigController> config_;
    ArchiveController* archives_ = nullptr;
    // Shared with the panel loaders, which may outlive the window's members by a moment.
    std::shared_ptr<ArchiveService> archiveService_;
    FileOpController* fileOps_ = nullptr;
    QRecursiveMutex sceneLock_;
    QMutex operationLock_;
    AppSettings settings_;
    LanguageStrings language_;
    QStringList hintTexts_;
    QString startFolder_;
    QString tempFolder_;
    QString skinName_;
    QString languageProblem_;
    QString settingsProblem_; // what reading the settings met, for the status bar

    QFont mainFont_;
    QFont pathFont_;
    QFont filesFont_;
    QFont fastInfoFont_;

    SceneWidget* Panel1 = nullptr;
    QStatusBar* sStatusBar1 = nullptr;
    std::array<QLabel*, 3> statusPanels_{};
    QProgressBar* gauge_ = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    ProgressFields progress_;

    QTimer Timer3, Timer4, Timer5, Timer6;

    int PendingHintId = 0;
    int HoverHintId = 0;
    bool hintVisible_ = false;
    QLabel* hintWindow_ = nullptr;
    bool startedMaximized_ = false;
    bool wasMaximized_ = false;
    QString errorText_;
    int errorSide_ = 0; // the side the error is about, 0 either
    QStringList startFolders_;
    bool closing_ = false;
};

} // namespace zev
