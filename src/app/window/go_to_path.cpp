/*
 * Shows a path edit over the active side's header and moves that side to whatever the typed text
 * resolves to. GoToPathCommand places and runs GoToPathDialog modally. While the user types, the
 * dialog refills its completer's list with matching folder names. After Enter, GoTo resolves the
 * text against the side's current folder and hands a navigation action to the input controller.
 */
#include "app/window/go_to_path.h"

#include "app/window/input_controller.h"
#include "app/window/main_window.h"
#include "app/window/panel_controller.h"
#include "panels/navigation.h"
#include "panels/typed_path.h"
#include "platform/native_path.h"
#include "scene/scene_widget.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

namespace zev {

namespace {
constexpr int kTextCaption = 259;
constexpr int kTextNotFound = 269;
} // namespace

GoToPathDialog::GoToPathDialog(QWidget* parent, const QString& caption, const QString& start,
                               const QString& currentFolder)
    : QDialog(parent), currentFolder_(currentFolder) {
    setObjectName(QStringLiteral("GoToPathDialog"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    edit_ = new QLineEdit(start, this);
    edit_->setObjectName(QStringLiteral("PathEdit"));
    edit_->setMinimumWidth(420);
    // Selecting the start path lets the first keystroke replace it, while the arrow keys can still
    // edit it.
    edit_->selectAll();
    layout->addWidget(edit_);
    model_ = new QStringListModel(this);
    completer_ = new QCompleter(model_, this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    edit_->setCompleter(completer_);
    // textEdited fires only for the user's own edits, so the completion list is rebuilt on each
    // keystroke.
    connect(edit_, &QLineEdit::textEdited, this, &GoToPathDialog::Complete);
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
}

QString GoToPathDialog::Text() const {
    return edit_->text();
}

void GoToPathDialog::Complete(const QString& text) {
    // The folders that continue what is typed, as whole paths in the form typed ("~/Do" offers
    // "~/Documents/"), so that the completer's prefix matching takes them.
    const QStringList full = CompleteTypedFolder(text, currentFolder_);
    QStringList shown;
    const qsizetype slash = text.lastIndexOf(u'/');
    // Everything up to and including the last slash is kept as typed: "~/Do" gives "~/" as the
    // parent, and "Do" gives none, so its entries become plain "Documents/".
    const QString typedParent = slash >= 0 ? text.left(slash + 1) : QString();
    for (const QString& path : full) {
        QString name = path;
        // Each full path ends in a slash, which chop drops so that lastIndexOf finds the slash
        // before the folder name.
        name.chop(1);
        name = name.mid(name.lastIndexOf(u'/') + 1);
        shown.append(typedParent + name + u'/');
    }
    model_->setStringList(shown);
}

GoToPathController::GoToPathController(MainWindow& window) : QObject(&window), window_(window) {}

void GoToPathController::GoToPathCommand() {
    const int side = window_.scene().ActiveSide;
    const FilePanel& panel = window_.panels().Side(side);
    window_.FormDeactivate();
    // The drive list has no folder path, so the edit opens empty there.
    const QString current = panel.Path == kDrivePath ? QString() : DisplayPath(panel.Path);
    GoToPathDialog dialog(&window_, window_.LanguageText(kTextCaption), current, panel.Path);
    // Over the side's path header, where the path is shown.
    SceneWidget* view = window_.scenePanel();
    // Side 1 sits in the left half and side 2 in the right: with a scene 1000 pixels wide, side
    // 2's edit starts at x 508.
    const int left = side == 1 ? 8 : view->width() / 2 + 8;
    dialog.adjustSize();
    dialog.move(view->mapToGlobal(QPoint(left, 48)));
    const int result = dialog.exec();
    // Keys go back to the scene once the edit has gone (the menu shortcuts need the window).
    window_.activateWindow();
    window_.scenePanel()->setFocus();
    if (result == QDialog::Accepted)
        GoTo(side, dialog.Text());
}

bool GoToPathController::GoTo(int side, const QString& text) {
    // A side that is still loading takes no new target, and the call answers false.
    if (window_.panelController()->Loading())
        return false;
    FilePanel& panel = window_.panels().Side(side);
    const TypedPathTarget target = ResolveTypedPath(text, panel.Path);
    if (!target.Found) {
        // Blank text fails without an error message.
        if (!text.trimmed().isEmpty())
            window_.ShowError(
                window_.LanguageText(kTextNotFound)
                    .replace(QLatin1String("%1"), target.Expanded.isEmpty() ? text : target.Expanded));
        return false;
    }
    // The folder is listed with the all-files mask, and SelectName puts the cursor on the named
    // file when the text named a file.
    window_.input()->Execute(side, NavigateTo(panel, target.Folder + kAllFilesMask, target.SelectName));
    return true;
}

} // namespace zev
