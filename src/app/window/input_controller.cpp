#include "app/window/input_controller.h"

#include "app/window/boxes.h"
#include "app/window/fileop_controller.h"
#include "app/window/main_window.h"
#include "app/window/panel_controller.h"
#include "panels/panels_state.h"
#include "platform/native_path.h"
#include "platform/open_file.h"
#include "scene/picking.h"
#include "scene/scene_widget.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QStyleHints>
#include <QKeyEvent>
#include <QMutexLocker>

#include <optional>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QThread>
#include <QUrl>
#include <QScopeGuard>
#include <QWheelEvent>

namespace zev {

namespace {

// The toolbar's zone: pointer rows above this belong to the buttons.
constexpr int kToolbarZone = 50;

// Event positions are logical pixels; the scene measures in device pixels.
QPoint ScenePoint(const QMouseEvent* e, const QWidget* view) {
    return (e->position() * view->devicePixelRatioF()).toPoint();
}

} // namespace

InputController::InputController(MainWindow& window)
    : QObject(&window), window_(window), picker_(std::make_unique<Picker>(window.scene(), window.panels())) {
    window_.scenePanel()->installEventFilter(this);
}

InputController::~InputController() = default;

void InputController::ReleaseGl() {
    picker_->Release();
}

bool InputController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.scenePanel())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        MousePress(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::MouseButtonDblClick:
        MouseDoubleClick(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        scrollDrag_ = 0;
        dragRow_ = 0;
        return false;
    case QEvent::MouseMove:
        MouseMove(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::Wheel:
        Wheel(static_cast<QWheelEvent*>(event));
        return true;
    case QEvent::Enter:
        // The user looks again: the free space other programs may have changed meanwhile is
        // read now (nothing polls the volume while the scene rests).
        window_.panelController()->RootTick();
        return false;
    case QEvent::Leave:
        window_.FormDeactivate();
        ClearHover();
        return false;
    case QEvent::KeyPress:
        return KeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return KeyRelease(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

void InputController::Execute(int side, const NavAction& asked) {
    PanelController* loads = window_.panelController();
    // A folder deleted meanwhile (the one shown, its parent, an archive) is not a place to
    // stay stuck in front of: the side goes to the nearest place that is still there.
    const NavAction action = LeaveVanishedTarget(window_.panels().Side(side), asked);
    NavAction a = action;
    a.Side = side;
    switch (action.Kind) {
    case NavKind::None:
        return;
    case NavKind::LoadPanel:
        lastAction_[size_t(side - 1)] = a;
        loads->LoadPanel(action.Location, side, action.SelectName, action.NativeLocation);
        return;
    case NavKind::LoadDrives:
        lastAction_[size_t(side - 1)] = a;
        loads->LoadDrives(side, true);
        return;
    case NavKind::DriveNotReady: {
        window_.FormDeactivate();
        NoticeBox box(&window_, window_.LanguageText(26), window_.LanguageText(104));
        box.exec();
        return;
    }
    case NavKind::OpenFile: {
        // The opener gets the file's real bytes: a name that is not valid UTF-8 would reach it
        // as U+FFFD through a QString or a URL.
        const QByteArray native =
            action.NativeLocation.isEmpty() ? NativePath(action.Location) : action.NativeLocation;
        if (openFile) {
            openFile(native);
            window_.CommandSucceeded();
        } else if (QString error; !OpenWithDefaultApplication(native, &error))
            window_.ShowError(error);
        else
            window_.CommandSucceeded();
        return;
    }
    case NavKind::OpenArchiveMember:
        if (onOpenArchiveMember)
            onOpenArchiveMember(a);
        return;
    }
}

QString InputController::GoneText(const QString& gone) {
    return QStringLiteral("Not found: %1").arg(DisplayPath(gone));
}

void InputController::LoadSucceeded(int side) {
    NavAction& action = lastAction_[size_t(side - 1)];
    // The rows under the pointer are new: nothing of the old ones stays hovered.
    PanelsState& p = window_.panels();
    const size_t i = size_t(side - 1);
    if (side == window_.scene().FrontSide)
        p.HoverRow = 0;
    p.HoverDrive[i] = 0;
    p.HoverPathPos[i] = 0;
    if (!action.GoneLocation.isEmpty())
        window_.ShowError(GoneText(action.GoneLocation), side);
    action = NavAction{};
}

void InputController::LoadFailed(int side) {
    NavAction& action = lastAction_[size_t(side - 1)];
    if (action.Kind == NavKind::LoadPanel || action.Kind == NavKind::LoadDrives)
        RevertFailedNavigation(window_.panels().Side(side), action);
    action = NavAction{};
}

void InputController::GoBackCommand() {
    if (window_.panelController()->Loading())
        return;
    const int side = window_.scene().ActiveSide;
    Execute(side, GoBack(window_.panels().Side(side)));
}

void InputController::GoUpCommand() {
    if (window_.panelController()->Loading())
        return;
    const int side = window_.scene().ActiveSide;
    Execute(side, GoUp(window_.panels().Side(side)));
}

void InputController::GoForwardCommand() {
    if (window_.panelController()->Loading())
        return;
    const int side = window_.scene().ActiveSide;
    Execute(side, GoForward(window_.panels().Side(side)));
}

void InputController::FitBoth() {
    SceneState& s = window_.scene();
    PanelsState& p = window_.panels();
    for (FilePanel& panel : p.Sides)
        FitWindow(int(panel.Rows.size()), s.Lines, panel.End, panel.First, panel.Cursor, s.LineWidth,
                  !p.Selection.empty());
}

void InputController::ClearHover() {
    PanelsState& p = window_.panels();
    p.HoverRow = 0;
    p.HoverDrive = {0, 0};
    p.HoverPathPos = {0, 0};
    window_.scene().HoveredButton = kHoverNone;
}

void InputController::ShowRowStatus(int side, int row) {
    const FilePanel& panel = window_.panels().Side(side);
    if (row < 1 || row > int(panel.Rows.size()))
        return;
    const Finfo& r = panel.Rows[size_t(row - 1)];
    window_.statusPanel(0)->setText(r.Name);
    if (window_.progressGauge()->isHidden())
        window_.statusPanel(1)->setText(r.TypeName);
    const qint64 size = row <= panel.Names.size() ? panel.Names.Item(row - 1).Size : 0;
    window_.statusPanel(2)->setText(!r.IsDirectory ? FormatSizeText(size) : QString());
}

void InputController::MousePress(QMouseEvent* e) {
    SceneState& s = window_.scene();
    if (s.InputBlocked)
        return;
    // A press means the user has moved on from what the hint was about.
    window_.HideHint();
    const QPoint pos = ScenePoint(e, window_.scenePanel());
    const int x = pos.x(), y = pos.y();
    if (y < 1 || y >= s.Height || x <= 0 || x >= s.Width)
        return;
    downPos_ = pos;
    pressGlobal_ = e->globalPosition().toPoint();
    dragRow_ = 0;
    if (window_.panelController()->Loading())
        return;
    pressPos_ = pos;

    SceneWidget* view = window_.scenePanel();
    if (y < kToolbarZone) {
        view->makeCurrent();
        const int id = picker_->PickToolbar(x, y);
        view->doneCurrent();
        if (e->button() != Qt::LeftButton)
            return;
        switch (id) {
        case kHoverBack:
            GoBackCommand();
            break;
        case kHoverUp:
            GoUpCommand();
            break;
        case kHoverForward:
            GoForwardCommand();
            break;
        case kHoverDelete:
            window_.fileOps()->DeleteCommand(e->modifiers() & Qt::ShiftModifier);
            break;
        case kHoverMake:
            window_.fileOps()->MakeDirCommand();
            break;
        default:
            break;
        }
        return;
    }
    PanelsState& p = window_.panels();
    const PointerZone zone = ZoneAt(s.Width, s.Height, x, y, s.FrontSide, !p.Selection.empty());
    if (zone == PointerZone::SelectionStrip) {
        SelectionStripPick(x, y, e->button());
    } else if (zone == PointerZone::FastIconStrip) {
        StripPick(s.FrontSide, x, y, true);
    } else {
        s.ActiveSide = s.FrontSide;
        RowPick(s.FrontSide, x, y, 1, e->button(), e->modifiers());
    }
    if (e->button() == Qt::LeftButton)
        dragRow_ = p.HoverRow;
    view->update();
}

void InputController::MouseDoubleClick(QMouseEvent* e) {
    SceneState& s = window_.scene();
    if (s.InputBlocked || window_.panelController()->Loading() || pressPos_.y() < kToolbarZone)
        return;
    const PointerZone zone = ZoneAt(s.Width, s.Height, pressPos_.x(), pressPos_.y(), s.FrontSide,
                                    !window_.panels().Selection.empty());
    if (zone != PointerZone::Rows)
        return;
    RowPick(s.FrontSide, pressPos_.x(), pressPos_.y(), 2, e->button(), e->modifiers());
}

void InputController::RowPick(int side, int x, int y, int mode, Qt::MouseButton button,
                              Qt::KeyboardModifiers mods) {
    SceneState& s = window_.scene();
    PanelsState& p = window_.panels();
    FilePanel& panel = p.Side(side);
    SceneWidget* view = window_.scenePanel();
    const size_t i = size_t(side - 1);
    const bool selection = !p.Selection.empty();
    view->makeCurrent();

    // 1. The move/copy pair.
    if (const int mc = picker_->PickMoveCopy(side, x, y); mc != 0) {
        view->doneCurrent();
        p.HoverDrive[i] = 0;
        p.HoverPathPos[i] = 0;
        hoverHintId_ = mc + (selection ? 9 : 7);
        if (mode == 0)
            s.HoveredButton = side == 1 ? mc : mc + 7;
        // Side 1's pair brings items of side 2 over (move 1, copy 2); side 2's pair the other way.
        if (mode == 1 && button == Qt::LeftButton)
            window_.fileOps()->StartOperation(side == 1 ? mc : (mc == 1 ? 9 : 8));
        return;
    }
    if (mode == 0 && (s.HoveredButton == kHoverLeftMove || s.HoveredButton == kHoverLeftCopy ||
                      s.HoveredButton == kHoverRightMove || s.HoveredButton == kHoverRightCopy))
        s.HoveredButton = kHoverNone;

    // 2. The path header.
    if (const int pp = picker_->PickHeader(side, x, y); pp != 0) {
        view->doneCurrent();
        hoverHintId_ = 6;
        if (mode == 0) {
            p.HoverPathPos[i] = pp;
            p.HoverDrive[i] = 0;
        } else if (mode == 1) {
            // A press with any button opens the folder of the piece.
            Execute(side, HeaderPress(panel, pp));
        }
        return;
    }
    // The free part of the header line: the path edit.
    if (mode == 1 && button == Qt::LeftButton && onHeaderFreeArea && picker_->PickHeaderLine(side, x, y)) {
        view->doneCurrent();
        s.ActiveSide = side;
        onHeaderFreeArea(side);
        return;
    }
    // 3. The drive cards.
    if (const int t = picker_->PickDrive(side, x, y); t != 0) {
        view->doneCurrent();
        hoverHintId_ = 6;
        if (mode == 1) {
            // Any button enters the drive; hovering and double clicks only light the card.
            Execute(side, DrivePress(p, side, t));
        } else {
            p.HoverDrive[i] = t;
            p.HoverPathPos[i] = 0;
            for (int k = 0; k < 3; ++k)
                if (k != 1 || window_.progressGauge()->isHidden())
                    window_.statusPanel(k)->clear();
        }
        return;
    }
    p.HoverDrive[i] = 0;
    p.HoverPathPos[i] = 0;
    // 5. The scroll bar.
    if (picker_->PickScrollBar(side, x, y)) {
        view->doneCurrent();
        hoverHintId_ = 0;
        if (mode != 0)
            scrollDrag_ = ScrollBarPress(panel, side, y, s.Height, picker_->ListBottom(), s.Lines,
                                         s.LineWidth, selection);
        return;
    }
    // 6. The rows.
    const int k = picker_->PickRow(side, x, y);
    view->doneCurrent();
    if (k == 0) {
        if (mode == 0) {
            hoverHintId_ = 0;
            p.HoverRow = 0;
            for (int c = 0; c < 3; ++c)
                if (c != 1 || window_.progressGauge()->isHidden())
                    window_.statusPanel(c)->clear();
        } else if (mode == 1 && button == Qt::RightButton && onFreeSpaceMenu) {
            onFreeSpaceMenu(side, pressGlobal_);
        }
        return;
    }
    hoverHintId_ = 7;
    switch (mode) {
    case 0:
        if (p.HoverRow != k) {
            p.HoverRow = k;
            ShowRowStatus(side, k);
        }
        break;
    case 1:
        if (button == Qt::LeftButton && !(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
            panel.Cursor = k;
            p.HoverRow = k;
            ShowRowStatus(side, k);
            window_.statusPanel(2)->clear(); // a press names the row; its size is for hovering
            p.StripHover = 0;
        } else if (button == Qt::RightButton && onContextMenu) {
            onContextMenu(side, k, pressGlobal_);
        } else if (button == Qt::LeftButton) {
            window_.fileOps()->ToggleRow(side, k);
        }
        break;
    case 2:
        if (button == Qt::LeftButton)
            Execute(side, OpenRow(p, side, k));
        break;
    }
}

int InputController::RowAt(int side, int x, int y) {
    SceneWidget* view = window_.scenePanel();
    view->makeCurrent();
    const int k = picker_->PickRow(side, x, y);
    view->doneCurrent();
    return k;
}

void InputController::StripPick(int side, int x, int y, bool press) {
    SceneState& s = window_.scene();
    PanelsState& p = window_.panels();
    FilePanel& panel = p.Side(side);
    if (!FastIconStripAnswers(panel, s.ShowFastIcons))
        return;
    SceneWidget* view = window_.scenePanel();
    view->makeCurrent();
    const int a = picker_->PickStrip(side, x, y, 0);
    view->doneCurrent();
    hoverHintId_ = a != 0 ? 12 : 0;
    if (a == 0)
        return;
    if (press) {
        FastIconStripPress(panel, a, s.Lines, s.LineWidth, !p.Selection.empty());
        return;
    }
    if (p.HoverRow != -a) {
        p.HoverRow = -a;
        const int first = panel.TypeTextures[size_t(a - 1)].FirstRow;
        if (first >= 0 && first < int(panel.Rows.size())) {
            window_.statusPanel(0)->setText(panel.Rows[size_t(first)].Name);
            window_.statusPanel(2)->clear();
            if (window_.progressGauge()->isHidden())
                window_.statusPanel(1)->setText(panel.Rows[size_t(first)].TypeName);
        }
    }
}

void InputController::SelectionStripPick(int x, int y, Qt::MouseButton button) {
    SceneState& s = window_.scene();
    PanelsState& p = window_.panels();
    SceneWidget* view = window_.scenePanel();
    view->makeCurrent();
    const int d = picker_->PickSelectionStrip(x, y);
    view->doneCurrent();
    const int count = int(p.Selection.size());
    const bool gauge = d == Picker::StripGaugeId(count);
    const bool entry = d >= 1 && d <= count;
    if (button != Qt::NoButton) {
        if ((gauge || x > s.Width - 50) && !entry) {
            p.StripTarget = SelectionStripScroll(y, s.Height, count, p.StripEnd, p.StripTarget);
        } else if (entry && button == Qt::LeftButton) {
            p.Selection.erase(p.Selection.begin() + (d - 1));
            for (FilePanel& side : p.Sides)
                MarkSelectedRows(side, p.Selection);
            FitBoth();
        } else if (entry && button == Qt::RightButton) {
            Execute(s.ActiveSide, OpenSelectionEntryFolder(p, s.ActiveSide, d));
        }
        return;
    }
    const bool gaugeShown = !window_.progressGauge()->isHidden();
    if (entry) {
        const Sinfo& item = p.Selection[size_t(d - 1)];
        window_.statusPanel(0)->setText(item.Name);
        if (!gaugeShown)
            window_.statusPanel(1)->setText(item.Dir);
        window_.statusPanel(2)->setText(item.TypeName);
        p.StripHover = d;
        p.HoverRow = 0;
        p.HoverDrive = {0, 0};
        p.HoverPathPos = {0, 0};
        hoverHintId_ = 13;
        return;
    }
    hoverHintId_ = 0;
    if (gauge)
        return;
    for (int c = 0; c < 3; ++c)
        if (c != 1 || !gaugeShown)
            window_.statusPanel(c)->clear();
    p.StripHover = 0;
    p.HoverRow = 0;
    p.HoverDrive = {0, 0};
    p.HoverPathPos = {0, 0};
}

void InputController::MouseMove(QMouseEvent* e) {
    SceneState& s = window_.scene();
    if (s.InputBlocked || s.MoveThrottle)
        return;
    s.MoveThrottle = true;
    // Once a file-operation worker exists the selection it hands back may change: hover picks
    // hold SceneLock like the frame does.
    std::optional<QMutexLocker<QRecursiveMutex>> sceneGuard;
    if (window_.fileOps()->Busy())
        sceneGuard.emplace(&window_.sceneLock());
    // Whatever this move ends in, the card hears of the row now under the pointer.
    const auto reportHover = qScopeGuard([this] {
        if (onHoverChanged)
            onHoverChanged(window_.scene().FrontSide, window_.panels().HoverRow);
    });
    const QPoint pos = ScenePoint(e, window_.scenePanel());
    const int x = pos.x(), y = pos.y();
    if (x < 0 || y < 0 || x >= s.Width || y >= s.Height) {
        window_.FormDeactivate();
        ClearHover();
        return;
    }
    PanelsState& p = window_.panels();
    // A row held with the left button and pulled more than 20 pixels away leaves as a drag.
    if ((e->buttons() & Qt::LeftButton) && dragRow_ > 0 && scrollDrag_ == 0 &&
        (pos - downPos_).manhattanLength() > 20 && onStartDrag) {
        const int row = dragRow_;
        dragRow_ = 0;
        onStartDrag(s.ActiveSide, row);
        return;
    }
    if (y < kToolbarZone) {
        SceneWidget* view = window_.scenePanel();
        view->makeCurrent();
        const int id = picker_->PickToolbar(x, y);
        view->doneCurrent();
        p.HoverRow = 0;
        s.HoveredButton = id >= 3 && id <= 7 ? id : kHoverNone;
        hoverHintId_ = id >= 3 && id <= 7 ? id - 2 : 0;
        window_.HintMouseMove(hoverHintId_);
        return;
    }
    if (s.HoveredButton >= kHoverBack && s.HoveredButton <= kHoverMake)
        s.HoveredButton = kHoverNone;

    // The front side's fast-icon strip lies beside its rows, in the other half: the switch
    // waits until the pointer has passed the strip as drawn, or the strip could never be
    // reached.
    s.FrontSide = FrontSideAt(s.Width, x, y, s.FrontSide,
                              window_.scenePanel()->FastIconStripWidth(s.FrontSide), picker_->ListBottom());

    // A held thumb drags the list.
    if ((e->buttons() & Qt::LeftButton) && scrollDrag_ != 0) {
        scrollDrag_ = ScrollDragMove(p.Side(s.FrontSide), s.FrontSide, scrollDrag_, y, s.Height,
                                     picker_->ListBottom(), s.Lines, s.LineWidth, !p.Selection.empty());
        return;
    }
    const PointerZone zone = ZoneAt(s.Width, s.Height, x, y, s.FrontSide, !p.Selection.empty());
    if (zone == PointerZone::SelectionStrip) {
        SelectionStripPick(x, y, Qt::NoButton);
        window_.HintMouseMove(hoverHintId_);
        return;
    }
    p.StripHover = 0;
    if (zone == PointerZone::FastIconStrip)
        StripPick(s.FrontSide, x, y, false);
    else
        RowPick(s.FrontSide, x, y, 0, Qt::NoButton, e->modifiers());
    if (window_.statusPanel(0)->text().isEmpty())
        window_.statusPanel(0)->setText(p.Side(s.FrontSide).FreeText);
    window_.HintMouseMove(hoverHintId_);
}

void InputController::Wheel(QWheelEvent* e) {
    SceneState& s = window_.scene();
    if (s.InputBlocked)
        return;
    PanelsState& p = window_.panels();
    FilePanel& panel = p.Side(s.FrontSide);
    hoverHintId_ = 0;
    if (onWheel)
        onWheel();
    // As many lines per notch as the desktop asks for (3 unless set otherwise); a fine-grained
    // wheel or touchpad adds its part notches up until a line is due.
    const int dy = e->angleDelta().y();
    wheelRest_ += dy * QGuiApplication::styleHints()->wheelScrollLines();
    const int lines = wheelRest_ / 120;
    wheelRest_ -= lines * 120;
    for (int k = 0; k < std::abs(lines); ++k) {
        if (lines < 0)
            WheelDown(panel, s.Lines, s.LineWidth, !p.Selection.empty());
        else
            WheelUp(panel, s.Lines, s.LineWidth, !p.Selection.empty());
    }
}

bool InputController::KeyPress(QKeyEvent* e) {
    SceneState& s = window_.scene();
    if (s.InputBlocked)
        return false;
    if (onKey)
        onKey();
    PanelsState& p = window_.panels();
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // The Mark menu's keypad shortcuts, for when the key reaches the scene instead of the menu
    // (X servers differ in how they report keypad keys to shortcuts).
    if (window_.fileOps()->KeypadCommand(e->key(), e->modifiers()))
        return true;
    const KeyCommand command = KeyCommandOf(e->key(), alt, shift);
    if (command == KeyCommand::None)
        return false;
    FilePanel& panel = p.Side(s.ActiveSide);
    switch (command) {
    case KeyCommand::MoveCursor:
        ApplyCursorKey(panel, e->key(), alt, s.Lines, s.LineWidth, !p.Selection.empty());
        break;
    case KeyCommand::GoBack:
        GoBackCommand();
        break;
    case KeyCommand::GoForward:
        GoForwardCommand();
        break;
    case KeyCommand::GoUp:
        GoUpCommand();
        break;
    case KeyCommand::OpenRow:
        if (!panel.Rows.empty() && !window_.panelController()->Loading())
            Execute(s.ActiveSide, OpenRow(p, s.ActiveSide, panel.Cursor));
        break;
    case KeyCommand::SwitchSide:
        // Tab acts when it is released.
        break;
    case KeyCommand::ToggleSelection:
        window_.fileOps()->ToggleCursorRow();
        break;
    case KeyCommand::Delete:
        window_.fileOps()->DeleteCommand(false);
        break;
    case KeyCommand::DeleteForever:
        window_.fileOps()->DeleteCommand(true);
        break;
    default:
        break;
    }
    // A cursor key changes only what the scene sees for itself (cursor, window of rows): the
    // next timed frame shows it, and held keys faster than the frames cost no extra frames.
    if (command != KeyCommand::MoveCursor)
        window_.scenePanel()->update();
    return true;
}

bool InputController::KeyRelease(QKeyEvent* e) {
    SceneState& s = window_.scene();
    if (s.InputBlocked)
        return false;
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        // A held key repeats its presses and releases; only the real release switches, so
        // holding Tab switches once.
        if (!e->isAutoRepeat())
            s.ActiveSide = s.ActiveSide == 1 ? 2 : 1;
        return true;
    }
    return false;
}

} // namespace zev
