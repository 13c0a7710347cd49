/*
 * Builds the About dialog: a framed panel with the program icon, the product name in an enlarged
 * bold font, a version line, credits and a clickable link, then an OK button that accepts the
 * dialog. ProgramIcon, also used here, packs the icon drawn at run time at several sizes into one
 * QIcon.
 */
#include "config/about_box.h"

#include "settings/language.h"

#include "config/program_icon.h"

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

// Five sizes from 16 to 128 pixels let QIcon hand out a drawn image rather than a scaled one at
// each of these sizes, such as the 64 asked for below.
QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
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
    // Stretch 1 gives the credits the spare height, keeping the link at the panel's bottom.
    panelLayout->addWidget(credits, 1);

    auto* link =
        new QLabel(QStringLiteral("<a href=\"https://pelmora.example/\">pelmora.example</a>"), panel);
    // Clicks open the link through the desktop's default handler rather than only emitting
    // linkActivated.
    link->setOpenExternalLinks(true);
    panelLayout->addWidget(link);
    outer->addWidget(panel, 1);

    auto* ok = new QPushButton(ActiveText(18), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(ok, 0, Qt::AlignHCenter);

    // rect() is in the dialog's own coordinates, so this puts the dialog's centre on the centre of
    // the primary screen's free area; with no screen the dialog stays where Qt places it.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace zev
