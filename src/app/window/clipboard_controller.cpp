/*
 * Moves files between the panels and the system clipboard and builds the context menu of a panel's
 * own folder. Copy and cut gather real paths through OfferedPaths and publish them as file-list
 * mime data. Paste reads local files back from the clipboard and hands them to the transferInto
 * callback set by the window. The folder menu acts on the folder captured when it opened. Its
 * terminal starts through startTerminal when that is set, else through a detached QProcess.
 */
#include "app/window/clipboard_controller.h"

#include "app/window/fileop_controller.h"
#include "app/window/main_window.h"
#include "app/window/properties_dialog.h"
#include "archives/archive_path.h"
#include "panels/file_search.h"
#include "platform/file_lists.h"
#include "platform/native_path.h"
#include "scene/scene_widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>

namespace zev {

namespace {

// Language text entries used for the folder menu's items.
constexpr int kTextPaste = 260;
constexpr int kTextMakeFolder = 261;
constexpr int kTextSelectGroup = 262;
constexpr int kTextTerminal = 263;
constexpr int kTextFolderProperties = 264;

} // namespace

ClipboardController::ClipboardController(MainWindow& window) : QObject(&window), window_(window) {}

QString ClipboardController::TerminalProgram() {
    // An empty or blank $TERMINAL counts as unset.
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    return chosen.isEmpty() ? QStringLiteral("x-terminal-emulator") : chosen;
}

QList<QByteArray> ClipboardController::OfferedPaths() const {
    const PanelsState& p = window_.panels();
    QList<QByteArray> paths;
    // A non-empty selection wins over the cursor even when all of it lies in archives. In that
    // case the list comes back empty and nothing is offered.
    if (!p.Selection.empty()) {
        for (const Sinfo& s : p.Selection)
            if (SplitArchivePath(s.Dir).Mode == ArchiveModeNone)
                paths.append(NativePath(s.Dir) + s.NativeName());
        return paths;
    }
    const FilePanel& side = p.Side(window_.scene().ActiveSide);
    // The drive list, an archive view and an empty panel offer nothing.
    if (side.Path == kDrivePath || side.ArchiveMode != 0 || side.Rows.empty())
        return paths;
    const QByteArray row = NativeRowPath(side, side.Cursor);
    // NativeRowPath may give an empty path, which is not added.
    if (!row.isEmpty())
        paths.append(row);
    return paths;
}

void ClipboardController::Offer(bool cut) {
    const QList<QByteArray> paths = OfferedPaths();
    if (paths.isEmpty())
        return;
    // The clipboard takes ownership of the mime data, hence release(). The cut flag travels inside
    // the data, so a later paste knows to move.
    QApplication::clipboard()->setMimeData(MakeFileListData(paths, cut).release());
}

bool ClipboardController::PasteInto(const QMimeData& data, const QString& folder) {
    bool cut = false;
    // cut is read from the data's own marking, so files cut in another program are moved too.
    const QList<QByteArray> files = LocalFilesOf(data, &cut);
    // Refused for no local files, no folder, the drive list, no transfer callback, or a
    // search-results folder.
    if (files.isEmpty() || folder.isEmpty() || folder == kDrivePath || !transferInto ||
        IsSearchResultsFolder(window_.panels(), folder))
        return false;
    transferInto(files, folder, cut);
    // What was cut is gone from its place once moved: the offer is spent (as file managers do).
    if (cut)
        QApplication::clipboard()->clear();
    return true;
}

void ClipboardController::PasteCommand() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr)
        return;
    // Pastes into the active side's current path, which can be an archive folder.
    PasteInto(*data, window_.panels().Side(window_.scene().ActiveSide).Path);
}

void ClipboardController::ShowFolderMenu(int sideNo, const QPoint& globalPos) {
    const FilePanel& side = window_.panels().Side(sideNo);
    if (side.Path == kDrivePath)
        return;
    // The pressed side becomes the active one before the menu opens, so commands run from the menu
    // see it as the active side.
    window_.scene().ActiveSide = sideNo;
    window_.FormDeactivate();
    // The folder is copied now, and the actions' lambdas capture this copy rather than the panel,
    // whose path may change before a choice is made.
    const QString folder = side.Path;
    // Make folder, terminal and properties need a plain folder; inside an archive only Paste and
    // Select group can be enabled.
    const bool plain = side.ArchiveMode == 0;
    QMenu menu(&window_);
    menu.setObjectName(QStringLiteral("FolderMenu"));
    QAction* paste =
        menu.addAction(QIcon::fromTheme(QStringLiteral("edit-paste")), window_.LanguageText(kTextPaste));
    const QMimeData* offered = QApplication::clipboard()->mimeData();
    // Enabled only when the clipboard holds local files at the moment the menu opens; the action
    // reads the clipboard again when chosen.
    paste->setEnabled(offered != nullptr && !LocalFilesOf(*offered).isEmpty());
    connect(paste, &QAction::triggered, this, [this, folder] {
        if (const QMimeData* data = QApplication::clipboard()->mimeData())
            PasteInto(*data, folder);
    });
    QAction* make =
        menu.addAction(QIcon::fromTheme(QStringLiteral("folder-new")), window_.LanguageText(kTextMakeFolder));
    make->setEnabled(plain);
    connect(make, &QAction::triggered, this, [this] { window_.fileOps()->MakeDirCommand(); });
    QAction* group = menu.addAction(window_.LanguageText(kTextSelectGroup));
    connect(group, &QAction::triggered, this, [this] { window_.fileOps()->SelectGroupCommand(true); });
    menu.addSeparator();
    QAction* terminal = menu.addAction(QIcon::fromTheme(QStringLiteral("utilities-terminal")),
                                       window_.LanguageText(kTextTerminal));
    terminal->setEnabled(plain);
    connect(terminal, &QAction::triggered, this, [this, folder] {
        const QString program = TerminalProgram();
        const QString dir = DisplayPath(folder);
        const bool started =
            startTerminal ? startTerminal(program, dir) : QProcess::startDetached(program, {}, dir);
        if (!started)
            window_.ShowError(QStringLiteral("Could not start %1").arg(program));
    });
    QAction* props = menu.addAction(QIcon::fromTheme(QStringLiteral("document-properties")),
                                    window_.LanguageText(kTextFolderProperties));
    props->setEnabled(plain);
    connect(props, &QAction::triggered, this, [this, folder] {
        QByteArray native = NativePath(folder);
        // Trailing slashes are stripped, but a lone "/" is kept, so the root folder stays a valid
        // path.
        while (native.size() > 1 && native.endsWith('/'))
            native.chop(1);
        auto* dialog = new PropertiesDialog(&window_, {native});
        // The dialog deletes itself on close and outlives the menu, which returns at once.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
    // exec blocks until the menu closes; afterwards focus goes back to the window and the scene.
    menu.exec(globalPos);
    window_.activateWindow();
    window_.scenePanel()->setFocus();
}

} // namespace zev
