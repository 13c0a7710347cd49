#include "config/about_box.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QVBoxLayout>

namespace zev {

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        QPainterPath eye;
        eye.moveTo(0.04 * s, 0.5 * s);
        eye.quadTo(0.5 * s, 0.05 * s, 0.96 * s, 0.5 * s);
        eye.quadTo(0.5 * s, 0.95 * s, 0.04 * s, 0.5 * s);
        p.setPen(QPen(QColor(30, 40, 110), std::max(1.0, s / 24)));
        p.setBrush(QColor(245, 247, 255));
        p.drawPath(eye);
        QRadialGradient iris(QPointF(0.5 * s, 0.5 * s), 0.2 * s);
        iris.setColorAt(0, QColor(90, 150, 255));
        iris.setColorAt(1, QColor(20, 60, 170));
        p.setPen(Qt::NoPen);
        p.setBrush(iris);
        p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.2 * s, 0.2 * s);
        p.setBrush(QColor(10, 10, 30));
        p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.08 * s, 0.08 * s);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(364, 292);

    auto* outer = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QVBoxLayout(panel);

    auto* top = new QHBoxLayout;
    auto* iconLabel = new QLabel(panel);
    iconLabel->setPixmap(ProgramIcon().pixmap(64, 64));
    top->addWidget(iconLabel);
    auto* names = new QVBoxLayout;
    auto* product = new QLabel(QStringLiteral("ZEV Vedovarov"), panel);
    QFont big = product->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    product->setFont(big);
    names->addWidget(product);
    names->addWidget(new QLabel(QStringLiteral("Version 1.03"), panel));
    top->addLayout(names, 1);
    panelLayout->addLayout(top);

    auto* credits = new QLabel(QStringLiteral("A two-panel file manager in one OpenGL scene.\n\n"
                                              "Built with Qt, FreeType, libzip and libarchive;\n"
                                              "labels use the Liberation Sans font."),
                               panel);
    credits->setWordWrap(true);
    panelLayout->addWidget(credits, 1);

    auto* link = new QLabel(QStringLiteral("<a href=\"https://pelmora.example/\">pelmora.example</a>"), panel);
    link->setOpenExternalLinks(true);
    panelLayout->addWidget(link);
    outer->addWidget(panel, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(ok, 0, Qt::AlignHCenter);

    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace zev
