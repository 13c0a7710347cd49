#pragma once

#include <QDialog>

namespace zev {

// The About box: product name, version, credits and a link to the web site.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

// The program's icon (an eye), drawn at run time so that no picture file is needed.
QIcon ProgramIcon();

} // namespace zev
