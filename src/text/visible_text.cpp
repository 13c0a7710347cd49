#include "text/visible_text.h"

namespace zev {
namespace {

bool IsControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

bool HasControls(const QString& text) {
    for (const QChar c : text)
        if (IsControl(c.unicode()))
            return true;
    return false;
}

QString VisibleControls(const QString& text) {
    if (!HasControls(text))
        return text;
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (u >= 0x80 && u <= 0x9F)
            c = QChar(char16_t(0xFFFD));
    }
    return out;
}

} // namespace zev
