/*
 * Builds the Keys help dialog as a read-only, unselectable two-column table with one row per
 * non-empty language entry from kFirstLine to kLastLine, inclusive. Each entry is split at its
 * first tab into a bold key and the action text. A Close button below the table ends the dialog.
 */
#include "app/window/keys_window.h"

#include "app/window/main_window.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zev {

namespace {
constexpr int kTextCaption = 280;
} // namespace

KeysWindow::KeysWindow(MainWindow& window) : QDialog(&window) {
    setObjectName(QStringLiteral("KeysWindow"));
    setWindowTitle(window.LanguageText(kTextCaption));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("KeysTable"));
    table_->setColumnCount(2);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setWordWrap(true);
    for (int i = kFirstLine; i <= kLastLine; ++i) {
        const QString line = window.LanguageText(i);
        if (line.isEmpty())
            continue;
        // Only the first tab splits the entry, so later tabs stay in the action: "F1\tHelp" gives
        // key "F1" and action "Help". An entry with no tab fills the key column and leaves the
        // action empty.
        const qsizetype tab = line.indexOf(u'\t');
        const int row = table_->rowCount();
        table_->insertRow(row);
        auto* key = new QTableWidgetItem(tab < 0 ? line : line.left(tab));
        QFont bold = key->font();
        bold.setBold(true);
        key->setFont(bold);
        table_->setItem(row, 0, key);
        table_->setItem(row, 1, new QTableWidgetItem(tab < 0 ? QString() : line.mid(tab + 1)));
    }
    // The key column is sized to its bold text first, so the stretched last column gets the rest
    // of the width.
    table_->resizeColumnToContents(0);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Rows follow the width the window gets (a long action wraps).
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close emits rejected, so the dialog ends through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(860, 640);
}

} // namespace zev
