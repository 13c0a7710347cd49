#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace zev {

// Text is handled by Unicode code point: a character outside the Basic Multilingual Plane is one
// glyph and one position, never two UTF-16 halves. A lone surrogate (what a broken name decodes
// to at worst) counts as U+FFFD.
template <class F> void ForEachCodePoint(QStringView text, F&& f) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            f(static_cast<char32_t>(QChar::surrogateToUcs4(u, text[i + 1].unicode())));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            f(U'\uFFFD');
        } else {
            f(static_cast<char32_t>(u));
        }
    }
}

inline std::u32string ToCodePoints(QStringView text) {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    ForEachCodePoint(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

inline QString FromCodePoints(std::u32string_view codes) {
    return QString::fromUcs4(codes.data(), static_cast<qsizetype>(codes.size()));
}

} // namespace zev
