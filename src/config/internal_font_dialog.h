#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QSpinBox;

namespace zev {

// Base names of the internal fonts among the file names of the font folder: every name holding
// ".ttf" and an underscore, lower-cased and cut at its first underscore, each base once, in the
// order first met ("Arial_rus.ttf", "arial_EE.ttf" and "Arial_WE.ttf" give "arial").
QStringList InternalFontBaseNames(const QStringList& fileNames);

// The dialog in which the internal label font is picked: base name, code set and size.
class InternalFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit InternalFontDialog(QWidget* parent = nullptr);

    // Input, set before FillInternalFontDialog.
    QString InputName;
    int InputCodePage = 0;
    int InputSize = 8;
    // Output, read after OK: the name stays empty and the code page 0 until chosen.
    QString OutputName;
    int OutputCodePage = 0;
    int OutputSize = 0;

    // Fills the lists from the font folder (ending in "/") and selects the input values.
    void FillInternalFontDialog(const QString& fontDir);
    // Captions of the three labels (font, code set, size).
    void SetLabelTexts(const QString& font, const QString& codeSet, const QString& size);

    QComboBox* sComboBox1 = nullptr; // font base names
    QComboBox* sComboBox2 = nullptr; // code sets
    QSpinBox* sSpinEdit1 = nullptr;  // size

    // Takes the outputs from the controls, on OK and on Cancel alike.
    void done(int result) override;

private:
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
};

} // namespace zev
