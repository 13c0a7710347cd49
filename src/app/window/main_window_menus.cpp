/*
 * Builds the window's menu bar, wires its file-operation items and lays out the status bar. Each
 * menu and item gets an object name, and other code finds them later through menuItem by that
 * name, not by caption. ConnectFileOpCommands connects its commands that way, so BuildMenu has to
 * run before it. The status bar holds one sunken, centred label per slot of statusPanels_, plus a
 * progress gauge that starts hidden; LayoutStatusBar sizes the labels and the gauge from the
 * window width.
 */
#include "app/window/main_window.h"
#include "app/window/main_window_look.h"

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

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();
    // The object name goes on the menu's own action, which is what menuItem finds for a whole
    // menu, as WireFeatures does with "File1" before calling menu() on it.
    auto addMenu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto addItem = [&](QMenu* m, const char* name, const char* caption, const QKeySequence& key) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        // An empty sequence, passed as {}, leaves the item with no shortcut.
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
    // WireFeatures looks for this separator just before Exit and inserts its own items above it,
    // so the separator stays next to Exit.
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
    // Each pair maps an object name given in BuildMenu to the fileOps_ command it runs. The bool
    // arguments pick between the two forms of delete and between selecting and unselecting a
    // group.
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
    // A name with no action behind it is skipped, so a name here that BuildMenu never creates
    // connects nothing, and no error is raised.
    for (const auto& [name, run] : commands)
        if (QAction* a = menuItem(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, run);
}

void MainWindow::BuildStatusBar() {
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setFixedHeight(kStatusBarHeight);
    sStatusBar1->setSizeGripEnabled(false);
    // Labels are named StatusPanel0 upward. Slot 2 is the one that StartTempJournal and
    // LoadLanguage write their notes and problems into.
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
    // The gauge is a plain child of the bar rather than an added widget, so its place is set by
    // hand. With the 26 px bar it starts 6 px down and is 17 px high. LayoutStatusBar keeps this y
    // and height and changes only x and width.
    const int top = kStatusBarHeight / 4;
    const int height = kStatusBarHeight * 2 / 3;
    gauge_->setGeometry(0, top, 100, height);
    gauge_->hide();
}

void MainWindow::LayoutStatusBar(int w) {
    // The 25 px left over are taken out before the width is split three ways, and std::max keeps a
    // narrow window from giving negative widths. For w = 814 each label is 263 px wide, and the
    // gauge starts at x = 529 with a width of 255 px.
    const int each = std::max(0, (w - 25) / 3);
    for (QLabel* label : statusPanels_)
        label->setFixedWidth(each);
    gauge_->setGeometry(each + each + 3, gauge_->y(), std::max(0, each - 8), gauge_->height());
}

} // namespace zev
