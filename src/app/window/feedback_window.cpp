/*
 * The uninstall-feedback dialog shows a text, a choice between mail and the contact form, and an
 * OK button. The constructor builds the dialog, sizes it and centres it. OkClick opens the chosen
 * target through the desktop's URL handler and then ends the application's event loop, so OK is
 * the last step the running program takes.
 */
#include "app/window/feedback_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace zev {

FeedbackWindow::FeedbackWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FeedbackWindow"));
    setWindowTitle(QStringLiteral("Uninstall feedback"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Please, tell us why are you uninstalling our program.\r\n"
                                            "Your opinion is very important to us.\r\n"
                                            "To help us with future versions of ZEV Vedovarov "),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto* group = new QGroupBox(QStringLiteral("Choose a way"), this);
    auto* groupLayout = new QVBoxLayout(group);
    sendEmail_ = new QRadioButton(QStringLiteral("Send Email"), group);
    contactForm_ = new QRadioButton(QStringLiteral("Use Spam Protected Contact Form"), group);
    // The contact form starts checked, so pressing OK without choosing leads to the form.
    contactForm_->setChecked(true);
    groupLayout->addWidget(sendEmail_);
    groupLayout->addWidget(contactForm_);
    layout->addWidget(group);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &FeedbackWindow::OkClick);

    adjustSize();
    // Centring uses the size set by adjustSize just above. When there is no primary screen, the
    // window stays where it was placed.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FeedbackWindow::OkClick() {
    if (sendEmail_->isChecked())
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QLatin1String(FeedbackAddress)));
    else
        QDesktopServices::openUrl(QUrl(QLatin1String(ContactFormUrl)));
    // The whole application exits with code 0 whether or not openUrl succeeded. Closing the dialog
    // by its close button does not reach this line.
    QApplication::exit(0);
}

} // namespace zev
