#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include <optional>

namespace zev {

// A font file as fontconfig names it. faceIndex selects the face inside a collection (.ttc) and
// may carry a variable font's named-instance bits, exactly as FreeType expects them.
struct FontFile {
    QString path;
    int faceIndex = 0;
    QString format; // fontconfig's FC_FONTFORMAT: "TrueType", "CFF", "Type 1", "PCF", ...
};

// True for the formats whose data the glyph store takes: TrueType and OpenType (CFF outlines).
bool IsTrueTypeOrOpenType(const FontFile& file);

// The file fontconfig picks for an installed font (family, weight, italic). fontconfig always
// substitutes something for an unknown family, the way a desktop would; nullopt only when it has
// no usable configuration at all.
std::optional<FontFile> MatchFontFile(const QFont& font);

// The whole TrueType/OpenType file of an installed font, read into memory. Fonts that resolve to
// another format (Type 1, bitmap fonts) or files that cannot be read give an error text and no data.
struct FontData {
    QByteArray bytes;
    int faceIndex = 0;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
FontData ReadFontData(const QFont& font);

// The installed family that fontconfig uses for a family name: the name itself when it is
// installed, or the family a substitution rule puts in its place (Arial → Liberation Sans, the
// metric-compatible aliases). nullopt when fontconfig would only fall back to its default font,
// i.e. the name means nothing to it.
std::optional<QString> SubstitutedFamily(const QString& family);

// A TrueType/OpenType file that has a glyph for the code point, for text the chosen font does not
// cover (CJK names in a Latin font). nullopt when no installed font has one.
std::optional<FontFile> FindFontFileWithCodePoint(char32_t codePoint);
// The same among colour fonts only (emoji); nullopt when no colour font has the code point.
std::optional<FontFile> FindColourFontFileWithCodePoint(char32_t codePoint);

} // namespace zev
