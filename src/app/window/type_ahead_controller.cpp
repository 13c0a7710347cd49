#include "app/window/type_ahead_controller.h"

#include "app/window/main_window.h"
#include "scene/scene_widget.h"

#include <QKeyEvent>
#include <QLabel>

namespace zev {

TypeAheadController::TypeAheadController(MainWindow& window) : QObject(&window), window_(window) {
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    connect(&pause_, &QTimer::timeout, this, &TypeAheadController::Reset);
    // Installed after the input controller's filter, so this one sees keys first (Qt asks the
    // filter installed last first) and takes only what typing needs.
    window_.scenePanel()->installEventFilter(this);
    // A label of its own window: the scene is a native GL window that a child widget could not
    // stand in front of.
    label_ = new QLabel(&window_, Qt::ToolTip | Qt::FramelessWindowHint);
    label_->setObjectName(QStringLiteral("TypeAheadLabel"));
    // It only shows: keys stay with the scene.
    label_->setAttribute(Qt::WA_ShowWithoutActivating);
    label_->setFocusPolicy(Qt::NoFocus);
    label_->setStyleSheet(QStringLiteral(
        "QLabel { background: #fff8c8; color: #202020; border: 1px solid #8a7a30; padding: 2px 6px; }"));
    label_->hide();
}

TypeAheadController::~TypeAheadController() = default;

bool TypeAheadController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.scenePanel())
        return false;
    if (event->type() == QEvent::KeyPress)
        return Key(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
        Reset();
    return false;
}

bool TypeAheadController::Key(QKeyEvent* e) {
    if (window_.scene().InputBlocked)
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const FilePanel& side = window_.panels().Side(window_.scene().ActiveSide);
    if (typeAhead_.Active()) {
        if (e->key() == Qt::Key_Escape) {
            Reset();
            return true;
        }
        if (e->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
            Jump(typeAhead_.Erase(side));
            if (!typeAhead_.Active())
                Reset();
            else
                ShowLabel();
            return true;
        }
    }
    // Keypad keys are the Mark commands; keys with Ctrl, Alt or Meta are commands too.
    if (mods != Qt::NoModifier || (e->modifiers() & Qt::KeypadModifier))
        return false;
    const QString text = e->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    // A space starts nothing (names rarely begin with one) but may continue a name.
    if (text == QLatin1String(" ") && !typeAhead_.Active())
        return false;
    if (side.Path == kDrivePath || side.Rows.empty())
        return false;
    const int row = typeAhead_.Type(side, text);
    Jump(row);
    if (typeAhead_.Active())
        ShowLabel();
    pause_.start();
    return true;
}

void TypeAheadController::Jump(int row) {
    if (row < 1)
        return;
    PanelsState& p = window_.panels();
    SceneState& s = window_.scene();
    FilePanel& side = p.Side(s.ActiveSide);
    side.Cursor = row;
    FitWindow(int(side.Rows.size()), s.Lines, side.End, side.First, side.Cursor, s.LineWidth,
              !p.Selection.empty());
    s.RequestFrame();
    window_.scenePanel()->update();
}

void TypeAheadController::ShowLabel() {
    if (!label_)
        return;
    label_->setText(typeAhead_.Typed());
    label_->adjustSize();
    // At the foot of the active side's half of the scene, above the selection strip when there
    // is one (it takes the bottom 117 pixels), where it covers no header and few rows.
    SceneWidget* view = window_.scenePanel();
    const int half = window_.scene().ActiveSide == 1 ? 0 : view->width() / 2;
    const int bottom = view->height() - (window_.panels().Selection.empty() ? 8 : 125);
    label_->move(view->mapToGlobal(QPoint(half + 24, bottom - label_->height())));
    label_->show();
    label_->raise();
}

void TypeAheadController::Reset() {
    typeAhead_.Clear();
    pause_.stop();
    if (label_)
        label_->hide();
}

} // namespace zev
