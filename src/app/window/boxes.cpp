#include "app/window/boxes.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zev {

NoticeBox::NoticeBox(QWidget* parent, const QString& caption, const QString& text) : QDialog(parent) {
    setObjectName(QStringLiteral("NoticeBox"));
    setWindowTitle(caption);
    if (parent != nullptr)
        setFont(parent->font());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setMinimumWidth(280);
    layout->addWidget(label);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

} // namespace zev
