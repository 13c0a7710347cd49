/*
 * Compiles a shell-style mask (*, ?, [set], [!set] and ranges) into tokens and matches names
 * against it, with ASCII letters folded to upper case on both sides. Also writes and reads comma
 * lists of optionally double-quoted items, which hold the mask history that UpdateMaskHistory
 * keeps.
 */
#include "panels/file_mask.h"

#include <QStringList>

namespace zev {

// Only a to z is folded, so any other letter matches only in the same case.
static char32_t FoldAscii(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

std::optional<FileMask> FileMask::Compile(const QString& mask, QString* error) {
    const QList<uint> cps = mask.toUcs4();
    const qsizetype n = cps.size();
    FileMask m;
    auto invalid = [&](qsizetype pos) -> std::optional<FileMask> {
        if (error)
            *error = QStringLiteral("'%1' is an invalid mask at (%2)").arg(mask).arg(pos + 1);
        return std::nullopt;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = cps[i];
        Token t;
        if (c == U'*') {
            // Neighbouring stars are one star.
            if (!m.tokens_.empty() && m.tokens_.back().kind == Token::Star)
                continue;
            t.kind = Token::Star;
        } else if (c == U'?') {
            t.kind = Token::Any;
        } else if (c == U'[') {
            t.kind = Token::Set;
            ++i;
            if (i < n && cps[i] == U'!') {
                t.negated = true;
                ++i;
            }
            while (i < n && cps[i] != U']') {
                const char32_t lo = FoldAscii(cps[i]);
                // A '-' after a member makes a range. Its bounds are folded but not ordered, so
                // "[z-a]" matches nothing.
                if (i + 1 < n && cps[i + 1] == U'-') {
                    i += 2;
                    // A range without an upper end, as in "[a-" or "[a-]", is refused.
                    if (i >= n || cps[i] == U']')
                        return invalid(i);
                    t.ranges.emplace_back(lo, FoldAscii(cps[i]));
                } else {
                    t.ranges.emplace_back(lo, lo);
                }
                ++i;
            }
            // The set has no closing ']', so the error is reported at one past the mask's last
            // character.
            if (i >= n)
                return invalid(i);
        } else {
            t.ch = FoldAscii(c);
        }
        m.tokens_.push_back(std::move(t));
    }
    return m;
}

bool FileMask::TokenMatches(const Token& t, char32_t c) const {
    switch (t.kind) {
    case Token::Literal:
        return t.ch == c;
    case Token::Any:
        return true;
    case Token::Set: {
        bool in = false;
        for (const auto& [lo, hi] : t.ranges)
            if (c >= lo && c <= hi) {
                in = true;
                break;
            }
        return in != t.negated;
    }
    // A star is never matched against a single character; Matches handles stars itself.
    case Token::Star:
        break;
    }
    return false;
}

bool FileMask::Matches(const QString& nameText) const {
    const QList<uint> raw = nameText.toUcs4();
    std::vector<char32_t> name(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i)
        name[size_t(i)] = FoldAscii(raw[i]);
    // Greedy matching with one backtrack point (the last star): linear in practice, never
    // exponential for masks with many stars.
    size_t ti = 0, ni = 0;
    size_t starT = SIZE_MAX, starN = 0;
    while (ni < name.size()) {
        if (ti < tokens_.size() && tokens_[ti].kind == Token::Star) {
            starT = ti++;
            starN = ni;
        } else if (ti < tokens_.size() && TokenMatches(tokens_[ti], name[ni])) {
            ++ti;
            ++ni;
        } else if (starT != SIZE_MAX) {
            ti = starT + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "a*" matches "a".
    while (ti < tokens_.size() && tokens_[ti].kind == Token::Star)
        ++ti;
    return ti == tokens_.size();
}

QString ToCommaText(const QStringList& items) {
    // A lone empty item is written as "" because empty text reads back as no items at all.
    if (items.size() == 1 && items[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList out;
    for (const QString& s : items) {
        bool quote = false;
        for (QChar c : s)
            if (c.unicode() <= ' ' || c == u'"' || c == u',') {
                quote = true;
                break;
            }
        out << (quote ? u'"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : s);
    }
    return out.join(u',');
}

QStringList FromCommaText(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        // Blanks here are the codes from 1 to 32.
        while (i < n && text[i].unicode() >= 1 && text[i].unicode() <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString s;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        s += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > ' ' && text[i] != u',')
                ++i;
            s = text.mid(start, i - start);
        }
        items << s;
        skipBlanks();
        if (i < n && text[i] == u',') {
            // A comma at the very end stands for one more, empty item: "a," reads back as "a" and
            // "".
            if (i + 1 == n)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

QString UpdateMaskHistory(const QString& history, const QString& text, int picked) {
    QStringList items = FromCommaText(history);
    // When the text is already first, the history is returned unchanged.
    if (!items.isEmpty() && items.first() == text)
        return history;
    if (picked >= 0 && picked < items.size()) {
        // Picking an entry of the list moves that entry to the front instead of adding a copy.
        items.move(picked, 0);
        return ToCommaText(items);
    }
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' + history;
}

} // namespace zev
