/*
 * Finds font files through fontconfig and reads them. MatchFontFile builds a pattern from a
 * QFont's family, weight and slant; Match applies the configured and default substitutions and
 * picks the closest font; FileOf reads its path, face index and format. ReadFontData accepts only
 * TrueType or CFF results and loads the whole file, while SubstitutedFamily tells whether the font
 * picked for a family name is that name or a configured substitute. The code-point searches look
 * for a scalable, optionally colour, font that really holds a character. Patterns and character
 * sets are owned by unique_ptr with fontconfig's destroy functions, so every early return frees
 * them.
 */
#include "platform/font_files.h"

#include <QFile>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace zev {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct CharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using CharSetPtr = std::unique_ptr<FcCharSet, CharSetDeleter>;

// Any other style, normal included, is matched as roman.
int SlantOf(const QFont& font) {
    switch (font.style()) {
    case QFont::StyleItalic:
        return FC_SLANT_ITALIC;
    case QFont::StyleOblique:
        return FC_SLANT_OBLIQUE;
    default:
        return FC_SLANT_ROMAN;
    }
}

// Runs the configuration's substitutions on the pattern and returns the best match.
PatternPtr Match(FcPattern* pattern) {
    // A failing substitution yields no match at all.
    if (!FcConfigSubstitute(nullptr, pattern, FcMatchPattern))
        return nullptr;
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontMatch may return null; the pointer is then empty and every caller checks it.
    return PatternPtr(FcFontMatch(nullptr, pattern, &result));
}

// Without FC_FILE there is no file; a missing index leaves face 0 and a missing format leaves the
// format empty.
std::optional<FontFile> FileOf(const FcPattern* match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    FontFile out;
    out.path = QFile::decodeName(reinterpret_cast<const char*>(file));
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
        out.faceIndex = index;
    FcChar8* format = nullptr;
    if (FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch && format != nullptr)
        out.format = QString::fromUtf8(reinterpret_cast<const char*>(format));
    return out;
}

} // namespace

bool IsTrueTypeOrOpenType(const FontFile& file) {
    // These are the two format names FreeType reports for TrueType outlines and for OpenType with
    // PostScript outlines; Type 1, bitmap and other formats fail here.
    return file.format == QLatin1String("TrueType") || file.format == QLatin1String("CFF");
}

std::optional<FontFile> MatchFontFile(const QFont& font) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return std::nullopt;
    // An empty family is not added, so the defaults choose one.
    const QByteArray family = font.family().toUtf8();
    if (!family.isEmpty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    // Qt 6 weights are the OpenType scale (100 … 900), which fontconfig converts itself.
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(font.weight()));
    FcPatternAddInteger(pattern.get(), FC_SLANT, SlantOf(font));
    PatternPtr match = Match(pattern.get());
    if (!match)
        return std::nullopt;
    return FileOf(match.get());
}

FontData ReadFontData(const QFont& font) {
    FontData out;
    const std::optional<FontFile> file = MatchFontFile(font);
    // Each failure returns with error set and bytes empty; faceIndex is filled only on success.
    if (!file) {
        out.error = QStringLiteral("No font file found for \"%1\"").arg(font.family());
        return out;
    }
    if (!IsTrueTypeOrOpenType(*file)) {
        out.error = QStringLiteral("The font \"%1\" is not a TrueType or OpenType font (%2)")
                        .arg(font.family(), file->path);
        return out;
    }
    QFile f(file->path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("Cannot read the font file %1: %2").arg(file->path, f.errorString());
        return out;
    }
    out.bytes = f.readAll();
    // An empty file counts as a failure, not as font data.
    if (out.bytes.isEmpty()) {
        out.error = QStringLiteral("The font file %1 is empty").arg(file->path);
        return out;
    }
    out.faceIndex = file->faceIndex;
    return out;
}

std::optional<QString> SubstitutedFamily(const QString& family) {
    // A blank name is answered without asking fontconfig.
    if (family.trimmed().isEmpty())
        return std::nullopt;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return std::nullopt;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    PatternPtr match = Match(pattern.get());
    FcChar8* matched = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch ||
        matched == nullptr)
        return std::nullopt;
    const QString used = QString::fromUtf8(reinterpret_cast<const char*>(matched));
    // Fontconfig picked the name itself (case aside): that is the family used.
    if (used.compare(family, Qt::CaseInsensitive) == 0)
        return used;
    // A substitute for the name itself is added with a strong binding (the binding of the name
    // it replaces); the default fonts that every unknown name ends up with are added weak.
    FcPatternIter iter;
    // After substitution the pattern's family list holds the name plus every family the
    // configuration added.
    if (!FcPatternFindIter(pattern.get(), &iter, FC_FAMILY))
        return std::nullopt;
    const int count = FcPatternIterValueCount(pattern.get(), &iter);
    for (int i = 0; i < count; ++i) {
        FcValue value;
        FcValueBinding binding = FcValueBindingWeak;
        if (FcPatternIterGetValue(pattern.get(), &iter, i, &value, &binding) != FcResultMatch ||
            value.type != FcTypeString)
            continue;
        // Example: asking for "A" where the configuration adds "B" strongly returns "B"; if the
        // match is a weak default, the loop finds no strong entry and nothing is returned.
        if (binding == FcValueBindingStrong &&
            used.compare(QString::fromUtf8(reinterpret_cast<const char*>(value.u.s)), Qt::CaseInsensitive) ==
                0)
            return used;
    }
    return std::nullopt;
}

namespace {

std::optional<FontFile> FindWithCodePoint(char32_t codePoint, bool colour) {
    CharSetPtr wanted(FcCharSetCreate());
    PatternPtr pattern(FcPatternCreate());
    // A code point the set refuses gives nothing.
    if (!wanted || !pattern || !FcCharSetAddChar(wanted.get(), codePoint))
        return std::nullopt;
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    // Scalable and colour are only preferences to the matcher, hence the checks on the result
    // below.
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    if (colour)
        FcPatternAddBool(pattern.get(), FC_COLOR, FcTrue);
    PatternPtr match = Match(pattern.get());
    if (!match)
        return std::nullopt;
    // The best match is only the closest font; it need not contain the character at all.
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &has) != FcResultMatch || has == nullptr ||
        !FcCharSetHasChar(has, codePoint))
        return std::nullopt;
    FcBool isColour = FcFalse;
    // A colour search also requires the matched font to declare itself a colour font.
    if (colour && (FcPatternGetBool(match.get(), FC_COLOR, 0, &isColour) != FcResultMatch || !isColour))
        return std::nullopt;
    std::optional<FontFile> file = FileOf(match.get());
    // Only TrueType or CFF files, as ReadFontData accepts.
    if (!file || !IsTrueTypeOrOpenType(*file))
        return std::nullopt;
    return file;
}

} // namespace

std::optional<FontFile> FindFontFileWithCodePoint(char32_t codePoint) {
    return FindWithCodePoint(codePoint, false);
}

std::optional<FontFile> FindColourFontFileWithCodePoint(char32_t codePoint) {
    return FindWithCodePoint(codePoint, true);
}

} // namespace zev
