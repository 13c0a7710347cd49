/*
 * Gives Qt's standard dialog buttons the program's language texts and provides a one-button
 * message box. InstallButtonWords registers, once per application, a translator that answers only
 * the platform theme's button words. For any other text it returns an empty string, leaving the
 * text to Qt. NoticeBox is a modal dialog with wrapped text above a single button that accepts it.
 */
#include "app/window/boxes.h"

#include "settings/language.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>
#include <QPushButton>
#include <QVBoxLayout>

namespace zev {

namespace {

// Qt asks its platform theme for the standard buttons' words through the translation system;
// this answers with the language file's.
class ButtonWords : public QTranslator {
public:
    using QTranslator::QTranslator;
    // A QTranslator with no loaded file reports itself empty; this one has no file and answers in
    // code, so it claims to be non-empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (context == nullptr || sourceText == nullptr)
            return {};
        const QByteArray c(context);
        // Only contexts ending in "Theme" are answered, so the same words elsewhere keep their
        // usual translation.
        if (!c.endsWith("Theme")) // QPlatformTheme, QGnomeTheme, ...
            return {};
        QByteArray word(sourceText);
        // Mnemonic markers are removed and case is folded, so "&OK", "_Cancel" and "Yes to &All"
        // all match.
        word.replace('&', "").replace('_', "");
        word = word.toLower();
        if (word == "ok")
            return ActiveText(18);
        if (word == "cancel")
            return ActiveText(19);
        if (word == "apply")
            return ActiveText(17);
        if (word == "yes")
            return ActiveText(entry::Yes);
        if (word == "no")
            return ActiveText(entry::No);
        if (word == "yes to all")
            return ActiveText(entry::All);
        if (word == "no to all")
            return ActiveText(entry::NoToAll);
        // Any other word gives an empty string, leaving the text to Qt.
        return {};
    }
};

} // namespace

void InstallButtonWords() {
    // The static pointer turns later calls into no-ops. When no application object exists yet,
    // nothing is installed and a later call can still install.
    static ButtonWords* words = nullptr;
    if (words != nullptr || QCoreApplication::instance() == nullptr)
        return;
    // Parented to the application, which owns it and frees it.
    words = new ButtonWords(QCoreApplication::instance());
    QCoreApplication::installTranslator(words);
}

NoticeBox::NoticeBox(QWidget* parent, const QString& caption, const QString& text) : QDialog(parent) {
    setObjectName(QStringLiteral("NoticeBox"));
    setWindowTitle(caption);
    // With no parent the dialog keeps the application font.
    if (parent != nullptr)
        setFont(parent->font());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    // The minimum width keeps a short message from producing a narrow box with wrapped words.
    label->setMinimumWidth(280);
    layout->addWidget(label);
    auto* ok = new QPushButton(ActiveText(18), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

} // namespace zev
