#pragma once

// Letters typed over the scene jump the active side's cursor (panels/type_ahead.h). A small
// label over the side shows what was typed; a second without typing or Esc starts over, and
// Backspace removes a letter while there is one (instead of going up).

#include "panels/type_ahead.h"

#include <QObject>
#include <QTimer>

class QKeyEvent;
class QLabel;

namespace zev {

class MainWindow;

class TypeAheadController : public QObject {
    Q_OBJECT
public:
    explicit TypeAheadController(MainWindow& window);
    ~TypeAheadController() override;

    const TypeAhead& state() const { return typeAhead_; }
    QLabel* label() const { return label_; }
    // Starts over (the pause, Esc, a load of the side).
    void Reset();
    // How long typing may pause before the text starts over, ms.
    static constexpr int kPauseMs = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Key(QKeyEvent* e);
    void Jump(int row);
    void ShowLabel();

    MainWindow& window_;
    TypeAhead typeAhead_;
    QTimer pause_;
    QLabel* label_ = nullptr; // a child of the window
};

} // namespace zev
