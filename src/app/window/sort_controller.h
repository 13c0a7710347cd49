#pragma once

// The Sort menu and its keys: each side shows its rows by extension (the default), name, size
// or modification time, ascending or descending; the order is the side's own and is kept in
// the settings.

#include "panels/sort_order.h"

#include <QObject>

#include <array>

class QAction;
class QMenu;

namespace zev {

class MainWindow;

class SortController : public QObject {
    Q_OBJECT
public:
    explicit SortController(MainWindow& window);

    // Puts side into order at once (rows move to their new places; the cursor stays on its
    // item) and remembers it in the settings.
    void SetOrder(int side, SortOrder order);
    // A field chosen for the active side: the field it has already turns the direction round.
    void ChooseField(SortField field);
    void ToggleDescending();

    // Menu captions from the language file; the check marks for the active side.
    void ApplyLanguage();
    void UpdateChecks();

    QMenu* menu() const { return menu_; }

private:
    MainWindow& window_;
    QMenu* menu_ = nullptr;
    std::array<QAction*, 4> fieldActions_{};
    QAction* descending_ = nullptr;
};

} // namespace zev
