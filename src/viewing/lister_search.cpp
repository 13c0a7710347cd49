/*
 * Finding text in the Lister. FindCommand asks for the search text and the case choice in a modal
 * dialog, stores them through SetFindText, then calls FindAgain. FindAgain searches the HTML view
 * with QTextBrowser::find, or the text view with FindForward over its plain text, and selects the
 * match. Any other view, or an empty search text, finds nothing and reports that to the user.
 */
#include "viewing/lister_window.h"

// The Lister's search: the find box and finding the next match.

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zev {

void ListerWindow::SetFindText(const QString& text, bool matchCase) {
    findText_ = text;
    findMatchCase_ = matchCase;
}

void ListerWindow::FindCommand() {
    QString selected;
    if (viewMode_ == kViewHtml && html_ != nullptr)
        selected = html_->textCursor().selectedText();
    else if (memo_ != nullptr)
        selected = memo_->textCursor().selectedText();
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(&dialog);
    // The box starts with the current selection when there is one, otherwise with the last search
    // text, so selecting a word and pressing Ctrl+F searches for it.
    auto* edit = new QLineEdit(selected.isEmpty() ? findText_ : selected, &dialog);
    auto* matchCase = new QCheckBox(QStringLiteral("Match case"), &dialog);
    matchCase->setChecked(findMatchCase_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    QPushButton* next = buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::AcceptRole);
    next->setDefault(true);
    layout->addWidget(edit);
    layout->addWidget(matchCase);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel leaves the stored search text and case choice as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    SetFindText(edit->text(), matchCase->isChecked());
    FindAgain();
}

bool ListerWindow::FindAgain() {
    bool found = false;
    if (!findText_.isEmpty()) {
        if (viewMode_ == kViewHtml && html_ != nullptr) {
            found = html_->find(findText_, findMatchCase_ ? QTextDocument::FindCaseSensitively
                                                          : QTextDocument::FindFlags());
        } else if (viewMode_ == kViewText && memo_ != nullptr) {
            QTextCursor c = memo_->textCursor();
            const QString text = memo_->document()->toPlainText();
            // FindForward gets the current selection's start and its length; a result below zero
            // means no match from there.
            const qsizetype at = FindForward(text, findText_, c.selectionStart(),
                                             c.selectionEnd() - c.selectionStart(), findMatchCase_);
            if (at >= 0) {
                // The match is selected by anchoring the cursor at its start and then moving to
                // its end with KeepAnchor.
                c.setPosition(int(at));
                c.setPosition(int(at + findText_.size()), QTextCursor::KeepAnchor);
                memo_->setTextCursor(c);
                memo_->setFocus();
                found = true;
            }
        }
    }
    // Every miss shows the message, including an empty search text or a picture or media view. It
    // goes through the showMessage hook when one is set, otherwise through a message box.
    if (!found) {
        const QString caption = QStringLiteral("Поиск текста");
        const QString message = QStringLiteral("Поиск завершен-  ") + findText_;
        if (hooks_.showMessage)
            hooks_.showMessage(caption, message);
        else
            QMessageBox::information(this, caption, message);
    }
    return found;
}

} // namespace zev
