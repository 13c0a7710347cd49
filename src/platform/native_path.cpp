#include "platform/native_path.h"

namespace zev {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes there are not one:
// overlong forms, surrogates and values above U+10FFFF are invalid, as QString::fromUtf8
// judges them.
int ValidSequenceAt(const unsigned char* p, qsizetype left) {
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int len = 0;
    unsigned min = 0;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString PathFromNative(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // A run of valid sequences decodes in one go.
        qsizetype j = i;
        int len = 0;
        while (j < n && (len = ValidSequenceAt(p + j, n - j)) > 0)
            j += len;
        if (j > i)
            out += QString::fromUtf8(reinterpret_cast<const char*>(p + i), j - i);
        if (j < n) {
            out += QChar(char16_t(kEscapeBase + p[j]));
            ++j;
        }
        i = j;
    }
    return out;
}

bool HasNativeEscapes(QStringView path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // A low surrogate after a high one is half of a valid pair, not an escape.
        if (IsEscape(c) && (i == 0 || !QChar::isHighSurrogate(path[i - 1].unicode())))
            return true;
    }
    return false;
}

QByteArray NativePath(QStringView path) {
    if (!HasNativeEscapes(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (!IsEscape(c) || (i > 0 && QChar::isHighSurrogate(path[i - 1].unicode())))
            continue;
        out += path.mid(start, i - start).toUtf8();
        out += char(c - kEscapeBase);
        start = i + 1;
    }
    out += path.mid(start).toUtf8();
    return out;
}

QString DisplayPath(const QString& path) {
    if (!HasNativeEscapes(path))
        return path;
    return QString::fromUtf8(NativePath(path));
}

} // namespace zev
