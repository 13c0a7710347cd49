#pragma once

// The small boxes of the file operations and the selection-mask dialog. Each is made for one
// question, shown modally and dropped; done() carries the result codes the callers expect.

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace zev {

// New folder: a label, a name field and OK (result 1) / Cancel (result 2).
class MakeFolderBox : public QDialog {
    Q_OBJECT
public:
    MakeFolderBox(QWidget* parent, const QString& caption, const QString& label);
    QString Name() const;

private:
    QLineEdit* sEdit1 = nullptr;
};

// Yes (1) / No (7); closing the window gives 2.
class YesNoBox : public QDialog {
    Q_OBJECT
public:
    YesNoBox(QWidget* parent, const QString& caption, const QString& text);
    void reject() override { done(2); }
};

// Overwrite: All (10), Yes (6), No (7), No To All (9); closing the window gives 2.
class OverwriteBox : public QDialog {
    Q_OBJECT
public:
    OverwriteBox(QWidget* parent, const QString& caption, const QString& text);
    void reject() override { done(2); }
};

// The mask of "Select group..." / "Unselect group...": an editable list of the masks used before.
class MaskDialog : public QDialog {
    Q_OBJECT
public:
    MaskDialog(QWidget* parent, const QString& caption, const QString& label, const QStringList& history);
    QString Mask() const;
    // The history item the user picked, -1 when the text was typed.
    int PickedItem() const;

private:
    QComboBox* sComboBox1 = nullptr;
};

} // namespace zev
