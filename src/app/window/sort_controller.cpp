/*
 * Builds the Sort menu, placed before Options, with four checkable field items sharing one
 * exclusive group (Ctrl+1 to Ctrl+4) and a Descending toggle. Every trigger reads the active
 * side's current order, changes it and passes it to SetOrder. SetOrder re-sorts that side under
 * the scene lock, remakes its row textures with the view's GL context current, asks the tile faces
 * again, stores the order in the settings and refreshes the check marks. The marks are also
 * refreshed each time the menu opens, because the active side may have changed since.
 */
#include "app/window/sort_controller.h"

#include "app/window/main_window.h"
#include "app/window/tile_faces.h"
#include "app/window/viewing_controller.h"
#include "scene/icon_textures.h"
#include "scene/scene_widget.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace zev {

namespace {

// Language entries of the menu.
constexpr int kTextSortMenu = 250;
constexpr int kTextDescending = 255;

struct FieldItem {
    SortField field;
    int text;           // language entry
    const char* object; // object name of the menu item
    Qt::Key key;        // with Ctrl: Ctrl+F3 … Ctrl+F6 belong to other commands
};
// The index of each entry here is also its index in fieldActions_, and the four entries fill that
// array exactly.
constexpr FieldItem kFields[] = {
    {SortField::Name, 251, "SortByName", Qt::Key_1},
    {SortField::Extension, 252, "SortByExtension", Qt::Key_2},
    {SortField::Size, 253, "SortBySize", Qt::Key_3},
    {SortField::Time, 254, "SortByTime", Qt::Key_4},
};

} // namespace

SortController::SortController(MainWindow& window) : QObject(&window), window_(window) {
    menu_ = new QMenu(&window);
    menu_->menuAction()->setObjectName(QStringLiteral("SortMenu"));
    // The menu stands before Options, after the menus that act on files.
    QAction* options = window.menuItem(QStringLiteral("Options"));
    window.menuBar()->insertMenu(options, menu_);
    // Owned by the menu; it makes the field items exclusive, so checking one unchecks the others.
    auto* group = new QActionGroup(menu_);
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldItem& f = kFields[i];
        QAction* a = menu_->addAction(QString());
        a->setObjectName(QString::fromLatin1(f.object));
        a->setCheckable(true);
        a->setShortcut(QKeySequence(Qt::CTRL | f.key));
        group->addAction(a);
        const SortField field = f.field;
        connect(a, &QAction::triggered, this, [this, field] { ChooseField(field); });
        fieldActions_[i] = a;
    }
    menu_->addSeparator();
    descending_ = menu_->addAction(QString());
    descending_->setObjectName(QStringLiteral("SortDescending"));
    descending_->setCheckable(true);
    connect(descending_, &QAction::triggered, this, &SortController::ToggleDescending);
    // Other paths change the active side or its order, so the marks are read again just before the
    // menu shows.
    connect(menu_, &QMenu::aboutToShow, this, &SortController::UpdateChecks);
    ApplyLanguage();
}

void SortController::ApplyLanguage() {
    menu_->setTitle(window_.LanguageText(kTextSortMenu));
    for (size_t i = 0; i < std::size(kFields); ++i)
        fieldActions_[i]->setText(window_.LanguageText(kFields[i].text));
    descending_->setText(window_.LanguageText(kTextDescending));
    // Called from the constructor too, so the marks are right from the start.
    UpdateChecks();
}

void SortController::UpdateChecks() {
    const SortOrder order = window_.panels().Side(window_.scene().ActiveSide).Order;
    for (size_t i = 0; i < std::size(kFields); ++i)
        fieldActions_[i]->setChecked(kFields[i].field == order.Field);
    descending_->setChecked(order.Descending);
}

void SortController::ChooseField(SortField field) {
    const int side = window_.scene().ActiveSide;
    SortOrder order = window_.panels().Side(side).Order;
    // Choosing the current field flips the direction (Name ascending becomes Name descending);
    // another field always starts ascending (Name descending, then Size, gives Size ascending).
    if (order.Field == field)
        order.Descending = !order.Descending;
    else
        order = SortOrder{field, false};
    SetOrder(side, order);
}

void SortController::ToggleDescending() {
    const int side = window_.scene().ActiveSide;
    SortOrder order = window_.panels().Side(side).Order;
    order.Descending = !order.Descending;
    SetOrder(side, order);
}

void SortController::SetOrder(int side, SortOrder order) {
    PanelsState& p = window_.panels();
    SceneState& s = window_.scene();
    FilePanel& panel = p.Side(side);
    {
        QMutexLocker lock(&window_.sceneLock());
        // The rows and their textures change while the scene lock is held, so any code that takes
        // it never sees a half-sorted side.
        ResortSide(panel, order, s.Lines, s.LineWidth, !p.Selection.empty());
        // The type strip indexes rows: it is made again for the new order.
        SceneWidget* view = window_.scenePanel();
        // There are no row textures without a valid GL view, and the drive list has none to
        // remake.
        if (view->isValid() && panel.Path != kDrivePath) {
            view->makeCurrent();
            MakeRowTextures(panel.Rows, panel.TypeTextures, !panel.Names.IsKeyOrdered());
            view->doneCurrent();
        }
    }
    if (ViewingController* viewing = window_.viewing())
        viewing->tileFaces()->Request(side); // the icons were made anew for the new order
    (side == 1 ? window_.settings().sortOne : window_.settings().sortTwo) = SortOrderSetting(order);
    UpdateChecks();
    // Both calls are needed: one marks the scene for a new frame, the other schedules the widget's
    // repaint.
    s.RequestFrame();
    window_.scenePanel()->update();
}

} // namespace zev
