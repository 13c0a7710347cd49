#pragma once

#include <QDialog>

namespace zev {

// The "not supported" box: one message, one OK button; caption from the language file.
class NoticeBox : public QDialog {
    Q_OBJECT
public:
    NoticeBox(QWidget* parent, const QString& caption, const QString& text);
};

// Makes the standard buttons of Qt's own boxes (QMessageBox, QDialogButtonBox) speak the
// language shown: OK, Cancel, Yes, No, Apply and the "to All" pair. Once per application; the
// words are looked up each time a box makes its buttons.
void InstallButtonWords();

} // namespace zev
