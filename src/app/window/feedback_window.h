#pragma once

#include <QDialog>

class QRadioButton;

namespace zev {

// Addresses behind the feedback window and the "Email" menu item.
inline constexpr const char* FeedbackAddress = "feedback@pelmora.example";
inline constexpr const char* SupportAddress = "support@pelmora.example";
inline constexpr const char* ContactFormUrl = "https://pelmora.example/contact";
inline constexpr const char* WebSiteUrl = "https://pelmora.example/";

// The uninstall-feedback window: asks why the program is being removed and
// opens either a mail or the contact form.
class FeedbackWindow : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackWindow(QWidget* parent = nullptr);

private:
    void OkClick();
    QRadioButton* sendEmail_ = nullptr;
    QRadioButton* contactForm_ = nullptr;
};

} // namespace zev
