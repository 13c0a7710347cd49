/*
 * Small modal boxes for file operations, built from three shared helpers. Prepare names the box,
 * sets its caption and takes the parent's font. AddLabel adds a wrapped label. AddButton adds a
 * button whose click ends the dialog with a fixed code, and exec() returns that code. The codes
 * are 1/2 for MakeFolderBox, 1/7 for YesNoBox, 10/6/7/9 for OverwriteBox and Accepted/Rejected for
 * MaskDialog. Closing a box by its window frame rejects it, which returns 0. After exec, Name,
 * Mask and PickedItem read what was entered.
 */
#include "app/window/fileop_boxes.h"

#include "settings/language.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zev {

namespace {

// The bold variant also sets a 13-pixel font. The stretch factor 1 lets the label take the spare
// height. Every label gets the same object name.
QLabel* AddLabel(QDialog* box, QVBoxLayout* layout, const QString& text, bool bold = false) {
    auto* label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("sLabel1"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        f.setPixelSize(13);
        label->setFont(f);
    }
    layout->addWidget(label, 1);
    return label;
}

// done(result) closes the box and makes exec() return result, so each button's code must differ
// within one box.
QPushButton* AddButton(QDialog* box, QHBoxLayout* row, const char* name, const QString& text, int result) {
    auto* b = new QPushButton(text, box);
    b->setObjectName(QString::fromLatin1(name));
    QObject::connect(b, &QPushButton::clicked, box, [box, result] { box->done(result); });
    row->addWidget(b);
    return b;
}

void Prepare(QDialog* box, const char* name, const QString& caption) {
    box->setObjectName(QString::fromLatin1(name));
    box->setWindowTitle(caption);
    // With no parent the box keeps the application's default font.
    if (box->parentWidget() != nullptr)
        box->setFont(box->parentWidget()->font());
}

} // namespace

MakeFolderBox::MakeFolderBox(QWidget* parent, const QString& caption, const QString& label) : QDialog(parent) {
    Prepare(this, "MakeFolderBox", caption);
    auto* layout = new QVBoxLayout(this);
    // Left alignment replaces the centred alignment that AddLabel set.
    AddLabel(this, layout, label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setMinimumWidth(241);
    layout->addWidget(sEdit1);
    auto* row = new QHBoxLayout;
    // The button for code 1 is the default, so Enter in the edit also ends the box with 1.
    AddButton(this, row, "sBitBtn1", ActiveText(18), 1)->setDefault(true);
    AddButton(this, row, "sBitBtn2", ActiveText(19), 2);
    row->addStretch();
    layout->addLayout(row);
    sEdit1->setFocus();
}

// Returns the text whichever way the box closed, so the caller must check the exec() result first.
QString MakeFolderBox::Name() const {
    return sEdit1->text();
}

YesNoBox::YesNoBox(QWidget* parent, const QString& caption, const QString& text) : QDialog(parent) {
    Prepare(this, "YesNoBox", caption);
    resize(351, 133);
    auto* layout = new QVBoxLayout(this);
    AddLabel(this, layout, text, true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    AddButton(this, row, "sBitBtn1", ActiveText(entry::Yes), 1)->setDefault(true);
    // No returns 7, not 2 as in MakeFolderBox.
    AddButton(this, row, "sBitBtn2", ActiveText(entry::No), 7);
    row->addStretch();
    layout->addLayout(row);
}

OverwriteBox::OverwriteBox(QWidget* parent, const QString& caption, const QString& text) : QDialog(parent) {
    Prepare(this, "OverwriteBox", caption);
    resize(389, 218);
    auto* layout = new QVBoxLayout(this);
    AddLabel(this, layout, text);
    auto* row = new QHBoxLayout;
    // All returns 10, Yes 6 (the default), No 7 and No to all 9.
    AddButton(this, row, "sBitBtn1", ActiveText(entry::All), 10);
    AddButton(this, row, "sBitBtn2", ActiveText(entry::Yes), 6)->setDefault(true);
    AddButton(this, row, "sBitBtn3", ActiveText(entry::No), 7);
    AddButton(this, row, "sBitBtn4", ActiveText(entry::NoToAll), 9);
    layout->addLayout(row);
}

MaskDialog::MaskDialog(QWidget* parent, const QString& caption, const QString& label, const QStringList& history)
    : QDialog(parent) {
    Prepare(this, "MaskDialog", caption);
    resize(276, 107);
    auto* layout = new QVBoxLayout(this);
    AddLabel(this, layout, label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->setEditable(true);
    // Typed masks are never added to the list, so the list holds only the given history.
    sComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // With an empty history the edit starts as "*". Otherwise it starts with the first history
    // entry.
    if (history.isEmpty()) {
        sComboBox1->setEditText(QStringLiteral("*"));
    } else {
        sComboBox1->addItems(history);
        sComboBox1->setCurrentIndex(0);
    }
    layout->addWidget(sComboBox1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    AddButton(this, row, "sBitBtn1", ActiveText(entry::Yes), QDialog::Accepted)->setDefault(true);
    AddButton(this, row, "sBitBtn2", ActiveText(entry::No), QDialog::Rejected);
    layout->addLayout(row);
    sComboBox1->setFocus();
    // Selecting all the text lets typing replace the proposed mask at once.
    sComboBox1->lineEdit()->selectAll();
}

QString MaskDialog::Mask() const {
    return sComboBox1->currentText();
}

int MaskDialog::PickedItem() const {
    const int i = sComboBox1->currentIndex();
    // Returns the index only while the text still equals that item. For example, with history
    // ["*.txt", "*.cpp"], picking item 0 and editing it to "*.tx" gives -1. An empty history
    // (index -1) also gives -1.
    return i >= 0 && sComboBox1->itemText(i) == sComboBox1->currentText() ? i : -1;
}

} // namespace zev
