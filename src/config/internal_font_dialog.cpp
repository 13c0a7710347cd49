/*
 * Provides the dialog for choosing the internal label font: a family list built from the .ttf
 * files of the font folder, a fixed three-entry code-page list and a size field. The caller sets
 * InputName, InputCodePage and InputSize, then calls FillInternalFontDialog to fill and preselect
 * the lists. When the dialog closes, by any route, done copies the selection into the Output
 * fields. A value not found in its list leaves that combo at -1 and its output field unchanged.
 */
#include "config/internal_font_dialog.h"

#include "text/internal_font.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

namespace zev {

// Lower-cases each name and keeps the text before its first underscore, but only if ".ttf" occurs
// anywhere in the name. Duplicates collapse and first-seen order is kept. Example: "Sans_10.TTF"
// and "sans_12.ttf" both give "sans". "foo.ttf" has no underscore and is skipped, and "_x.ttf"
// gives an empty base.
QStringList InternalFontBaseNames(const QStringList& fileNames) {
    QStringList out;
    for (const QString& name : fileNames) {
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString lower = name.toLower();
        const qsizetype underscore = lower.indexOf(u'_');
        if (!lower.contains(QLatin1String(".ttf")) || underscore < 0)
            continue;
        const QString base = lower.left(underscore);
        if (!out.contains(base))
            out << base;
    }
    return out;
}

InternalFontDialog::InternalFontDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("InternalFontDialog"));
    setFixedSize(396, 160);
    auto* grid = new QGridLayout(this);
    sLabel1 = new QLabel(this);
    sLabel2 = new QLabel(this);
    sLabel3 = new QLabel(this);
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox2 = new QComboBox(this);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    // The order is fixed: list indexes map to code pages (CodePageOfIndex).
    sComboBox2->addItems({QStringLiteral("Eastern European"), QStringLiteral("Latin 1 (US, Western Europe)"),
                          QStringLiteral("Cyrillic")});
    sSpinEdit1 = new QSpinBox(this);
    sSpinEdit1->setObjectName(QStringLiteral("sSpinEdit1"));
    // No bounds of its own: what sizes the glyph store takes is its own concern.
    sSpinEdit1->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    sLabel1->setBuddy(sComboBox1);
    sLabel2->setBuddy(sComboBox2);
    sLabel3->setBuddy(sSpinEdit1);
    grid->addWidget(sLabel1, 0, 0);
    grid->addWidget(sComboBox1, 1, 0);
    grid->addWidget(sLabel2, 0, 1);
    grid->addWidget(sComboBox2, 1, 1);
    grid->addWidget(sLabel3, 0, 2);
    grid->addWidget(sSpinEdit1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
}

void InternalFontDialog::SetLabelTexts(const QString& font, const QString& codeSet, const QString& size) {
    sLabel1->setText(font);
    sLabel2->setText(codeSet);
    sLabel3->setText(size);
}

// Clears the list first, so a repeated call does not duplicate names. The name is found exactly
// and case-sensitively after lower-casing InputName, matching the lower-case list. The code page
// is found by the text CodePageName gives. Anything not found sets index -1.
void InternalFontDialog::FillInternalFontDialog(const QString& fontDir) {
    const QStringList names = QDir(fontDir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    sComboBox1->clear();
    sComboBox1->addItems(InternalFontBaseNames(names));
    sComboBox1->setCurrentIndex(
        sComboBox1->findText(InputName.toLower(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    sSpinEdit1->setValue(InputSize);
    sComboBox2->setCurrentIndex(sComboBox2->findText(CodePageName(InputCodePage), Qt::MatchExactly));
}

// Overrides QDialog::done, so the Output fields are filled on OK and on Cancel alike. A combo with
// no selection leaves its output as it was, while OutputSize always takes the spin box value.
void InternalFontDialog::done(int result) {
    if (sComboBox1->currentIndex() >= 0)
        OutputName = sComboBox1->currentText();
    OutputSize = sSpinEdit1->value();
    if (sComboBox2->currentIndex() >= 0)
        OutputCodePage = CodePageOfIndex(sComboBox2->currentIndex());
    QDialog::done(result);
}

} // namespace zev
