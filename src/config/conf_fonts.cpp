#include "config/conf_fonts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>

namespace zev {

bool FontsDiffer(const FontSpec& a, const FontSpec& b) {
    return a.name != b.name || a.charset != b.charset || a.size != b.size || a.style != b.style ||
           a.color != b.color;
}

QFont QFontFromSpec(const FontSpec& spec) {
    QFont f(spec.name);
    f.setPointSize(spec.size > 0 ? spec.size : 10);
    f.setBold(spec.style & FontSpec::Bold);
    f.setItalic(spec.style & FontSpec::Italic);
    f.setUnderline(spec.style & FontSpec::Underline);
    f.setStrikeOut(spec.style & FontSpec::StrikeOut);
    return f;
}

FontSpec SpecFromQFont(const QFont& f, const FontSpec& old) {
    FontSpec s = old;
    s.name = f.family();
    s.size = f.pointSize() > 0 ? f.pointSize() : qRound(f.pixelSize() * 72.0 / 96.0);
    s.style = (f.bold() ? FontSpec::Bold : 0) | (f.italic() ? FontSpec::Italic : 0) |
              (f.underline() ? FontSpec::Underline : 0) | (f.strikeOut() ? FontSpec::StrikeOut : 0);
    return s;
}

QColor ColorFromSpec(const FontSpec& spec) {
    return QColor(spec.color & 0xFF, (spec.color >> 8) & 0xFF, (spec.color >> 16) & 0xFF);
}

int SpecColor(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

namespace {

// Qt's own font dialog (not the desktop's) so that its parts can be trimmed and a colour
// choice added. The effects group is the only group box with check boxes; the style list is the
// second of the three lists and its edit the second line edit (the sample is a line edit too).
void HideEffects(QFontDialog& dialog) {
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>())
        if (!box->findChildren<QCheckBox*>().isEmpty())
            box->hide();
}

void HideStyle(QFontDialog& dialog) {
    const QList<QListView*> lists = dialog.findChildren<QListView*>();
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    if (lists.size() != 3 || edits.size() < 3)
        return;
    QWidget* styleEdit = edits.at(1);
    lists.at(1)->hide();
    styleEdit->hide();
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy() == styleEdit)
            label->hide();
}

void AddColourChoice(QFontDialog& dialog, QColor& colour) {
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        if (box->findChildren<QCheckBox*>().isEmpty() || box->layout() == nullptr)
            continue;
        auto* button = new QPushButton(QStringLiteral("Colour…"), box);
        button->setObjectName(QStringLiteral("fontColour"));
        auto paint = [button, &colour] {
            QPixmap swatch(14, 14);
            swatch.fill(colour);
            button->setIcon(QIcon(swatch));
        };
        paint();
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &colour, paint] {
            const QColor chosen = QColorDialog::getColor(colour, &dialog);
            if (chosen.isValid()) {
                colour = chosen;
                paint();
            }
        });
        box->layout()->addWidget(button);
        return;
    }
}

} // namespace

bool ChooseFont(QWidget* parent, FontSpec& font, FontDialogKind kind) {
    QFontDialog dialog(QFontFromSpec(font), parent);
    dialog.setObjectName(QStringLiteral("fontDialog"));
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (kind == FontDialogKind::LabelGlyphs)
        options |= QFontDialog::ScalableFonts;
    dialog.setOptions(options);
    QColor colour = ColorFromSpec(font);
    // Labels are coloured by item type and cannot draw lines through or under names, so the
    // label font offers neither; the quick-info card takes neither a style nor effects.
    if (kind == FontDialogKind::Full)
        AddColourChoice(dialog, colour);
    else
        HideEffects(dialog);
    if (kind == FontDialogKind::PlainFace)
        HideStyle(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FontSpec chosen = SpecFromQFont(dialog.selectedFont(), font);
    if (kind == FontDialogKind::Full)
        chosen.color = SpecColor(colour);
    else if (kind == FontDialogKind::PlainFace)
        chosen.style = font.style; // the dialog offered no style choice
    if (kind == FontDialogKind::LabelGlyphs) {
        chosen.size = std::clamp(chosen.size, kLabelFontMinSize, kLabelFontMaxSize);
        chosen.style &= FontSpec::Bold | FontSpec::Italic; // labels draw no lines
    }
    font = chosen;
    return true;
}

} // namespace zev
