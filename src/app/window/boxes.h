#pragma once

#include <QDialog>

namespace zev {

// The "not supported" box: one message, one OK button; caption from the language file.
class NoticeBox : public QDialog {
    Q_OBJECT
public:
    NoticeBox(QWidget* parent, const QString& caption, const QString& text);
};

} // namespace zev
