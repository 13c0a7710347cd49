#pragma once

// Help > Keys (F1): every key and mouse action in one window, from the language file (one
// entry a line, the key and what it does separated by a tab).

#include <QDialog>

class QTableWidget;

namespace zev {

class MainWindow;

class KeysWindow : public QDialog {
    Q_OBJECT
public:
    explicit KeysWindow(MainWindow& window);
    QTableWidget* table() const { return table_; }

    // The language entries of the list, in their order.
    static constexpr int kFirstLine = 281;
    static constexpr int kLastLine = 312;

private:
    QTableWidget* table_ = nullptr;
};

} // namespace zev
