#pragma once

#include <QString>

namespace zev {

// The program's own TrueType files live in the "Font" data folder, one per code set:
// <base>_EE.ttf (1250), <base>_rus.ttf (1251), <base>_WE.ttf (1252 and anything else).
inline constexpr int kDefaultCodePage = 1252;

// "_EE.ttf", "_rus.ttf" or "_WE.ttf".
QString InternalFontSuffix(int codePage);
// <fontDir><baseName><suffix>; an empty fontDir means the program's "Font" data folder.
// fontDir, when given, ends in "/".
QString InternalFontFileName(const QString& baseName, int codePage, const QString& fontDir = {});
// The code set's name as the font dialog lists it.
QString CodePageName(int codePage);
// The font dialog lists Eastern European, Western (Latin 1), Cyrillic, in that order.
int CodePageOfIndex(int index);
int IndexOfCodePage(int codePage);

} // namespace zev
