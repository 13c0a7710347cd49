#pragma once

// The file mask of the "Select group..." commands: one pattern matched against a whole name.
//   *  any run of characters, also none;  ?  exactly one character;
//   [set]  one character of the set (characters and ranges a-z), [!set] one not in it;
//   anything else matches itself, ASCII letters without regard to case, other letters exactly.
// There is no list separator: "*.txt;*.doc" is one mask holding a semicolon. Names are compared
// by Unicode code point.

#include <QString>
#include <optional>
#include <vector>

namespace zev {

class FileMask {
public:
    // Builds the mask; on a malformed set returns nothing and sets error to
    // "'<mask>' is an invalid mask at (<1-based position>)".
    static std::optional<FileMask> Compile(const QString& mask, QString* error = nullptr);
    bool Matches(const QString& name) const;

private:
    struct Token {
        enum Kind { Literal, Any, Star, Set } kind = Literal;
        char32_t ch = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    std::vector<Token> tokens_;
    bool TokenMatches(const Token& t, char32_t c) const;
};

// The list-to-text form of the mask history: items joined by commas, an item quoted ("...",
// inner quotes doubled) when it holds blanks, control characters, commas or quotes.
QString ToCommaText(const QStringList& items);
// Splits comma text: quoted items, or runs up to a comma or a blank; blanks between items
// are skipped, so "\"*.bmp\"*.txt" reads as *.bmp followed by *.txt.
QStringList FromCommaText(const QString& text);
// The history after a mask was used. picked: index of the list item the user chose, -1 when
// the text was typed. Unchanged when the text equals the first item; a picked item moves to
// the front; a typed text goes in front of the old text as a quoted item (no comma between).
QString UpdateMaskHistory(const QString& history, const QString& text, int picked);

} // namespace zev
