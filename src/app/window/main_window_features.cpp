// The commands every file manager has beyond the classic set: sort orders, counts in the status
// bar, type-ahead, the path edit, the clipboard both ways, the keys window and the file
// search. Each lives in a controller of its own; this file only wires them to the window.

#include "app/window/main_window.h"
#include "app/window/tile_faces.h"
#include "app/window/viewing_controller.h"

#include "app/window/clipboard_controller.h"
#include "app/window/fileop_controller.h"
#include "app/window/find_controller.h"
#include "app/window/go_to_path.h"
#include "app/window/input_controller.h"
#include "app/window/keys_window.h"
#include "app/window/panel_controller.h"
#include "app/window/sort_controller.h"
#include "app/window/status_counts.h"
#include "app/window/type_ahead_controller.h"
#include "scene/scene_widget.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace zev {

namespace {

constexpr int kTextGoToPath = 258;
constexpr int kTextPaste = 260;
constexpr int kTextKeys = 265;
constexpr int kTextFindFiles = 266;
constexpr int kTextCopyFiles = 313;
constexpr int kTextCutFiles = 314;

// The folder made by F7, for the cursor to land on once the folder's refresh shows it.
struct CursorWish {
    int Side = 0;
    QString Folder;
    QString Name;
};

bool ApplyCursorWish(CursorWish& wish, PanelsState& panels, const SceneState& scene) {
    if (wish.Side == 0)
        return false;
    FilePanel& side = panels.Side(wish.Side);
    if (side.Path != wish.Folder) {
        wish = CursorWish{};
        return false;
    }
    for (size_t i = 0; i < side.Rows.size(); ++i) {
        if (side.Rows[i].IsDirectory && side.Rows[i].Name == wish.Name) {
            side.Cursor = int(i) + 1;
            FitWindow(int(side.Rows.size()), scene.Lines, side.End, side.First, side.Cursor, scene.LineWidth,
                      !panels.Selection.empty());
            wish = CursorWish{};
            return true;
        }
    }
    return false;
}

} // namespace

void MainWindow::WireFeatures() {
    auto* sort = new SortController(*this);
    new StatusCounts(*this);
    new TypeAheadController(*this);
    auto* goTo = new GoToPathController(*this);
    auto* find = new FindController(*this);
    auto* clipboard = new ClipboardController(*this);
    clipboard->transferInto = [this](const QList<QByteArray>& files, const QString& folder, bool move) {
        fileOps_->StartTransfer(files, folder, move);
    };
    input_->onFreeSpaceMenu = [clipboard](int side, const QPoint& at) {
        clipboard->ShowFolderMenu(side, at);
    };
    // The press returns before the edit opens: the edit is a modal loop of its own.
    input_->onHeaderFreeArea = [this, goTo](int) {
        QTimer::singleShot(0, goTo, [goTo] { goTo->GoToPathCommand(); });
    };

    // After F7 the cursor rests on the new folder, once the refresh has brought its row.
    auto wish = std::make_shared<CursorWish>();
    fileOps_->onFolderMade = [this, wish](int side, const QString& folder, const QString& name) {
        *wish = CursorWish{side, folder, name};
        ApplyCursorWish(*wish, panels_, scene_);
    };
    controller_->onRefreshed = [this, wish](int side) {
        viewing_->tileFaces()->Request(side); // the refresh made the rows' icons anew
        if (wish->Side == side && ApplyCursorWish(*wish, panels_, scene_))
            scene_.RequestFrame();
    };

    QMenu* file = menuItem(QStringLiteral("File1"))->menu();
    QAction* exit = menuItem(QStringLiteral("Exit1"));
    const auto addBefore = [this](QMenu* menu, QAction* before, const char* name, const QKeySequence& key) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        menu->insertAction(before, a);
        return a;
    };
    // The separator before Exit stays before Exit.
    QAction* beforeExit = nullptr;
    const QList<QAction*> items = file->actions();
    const qsizetype exitAt = items.indexOf(exit);
    beforeExit = exitAt > 0 && items.at(exitAt - 1)->isSeparator() ? items.at(exitAt - 1) : exit;
    QAction* copyFiles =
        addBefore(file, beforeExit, "CopyFilesToClipboard", QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* cutFiles =
        addBefore(file, beforeExit, "CutFilesToClipboard", QKeySequence(Qt::CTRL | Qt::Key_X));
    QAction* paste = addBefore(file, beforeExit, "PasteFiles", QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction* goToPath = addBefore(file, beforeExit, "GoToPath1", QKeySequence(Qt::CTRL | Qt::Key_L));
    QAction* findFiles = addBefore(file, beforeExit, "FindFiles1", QKeySequence(Qt::ALT | Qt::Key_F7));
    connect(copyFiles, &QAction::triggered, clipboard, &ClipboardController::CopyCommand);
    connect(cutFiles, &QAction::triggered, clipboard, &ClipboardController::CutCommand);
    connect(paste, &QAction::triggered, clipboard, &ClipboardController::PasteCommand);
    connect(goToPath, &QAction::triggered, goTo, &GoToPathController::GoToPathCommand);
    connect(findFiles, &QAction::triggered, find, &FindController::FindCommand);

    QMenu* help = menuItem(QStringLiteral("Help1"))->menu();
    QAction* keys = addBefore(help, menuItem(QStringLiteral("About1")), "Keys1", QKeySequence(Qt::Key_F1));
    connect(keys, &QAction::triggered, this, [this] {
        FormDeactivate();
        KeysWindow window(*this);
        window.exec();
        activateWindow();
        Panel1->setFocus();
    });

    const auto applyLanguage = [=, this] {
        sort->ApplyLanguage();
        copyFiles->setText(LanguageText(kTextCopyFiles));
        cutFiles->setText(LanguageText(kTextCutFiles));
        paste->setText(LanguageText(kTextPaste));
        goToPath->setText(LanguageText(kTextGoToPath));
        findFiles->setText(LanguageText(kTextFindFiles));
        keys->setText(LanguageText(kTextKeys));
    };
    connect(this, &MainWindow::languageLoaded, this, applyLanguage);
    applyLanguage();
}

} // namespace zev
