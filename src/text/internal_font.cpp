/*
 * Maps a code page to the program's own TrueType file name and to the names and list positions
 * that the font dialog uses. Code pages 1250 and 1251 each have their own suffix, name and index.
 * Every other value falls back to the Western set, so an unknown page still gets a file.
 * CodePageOfIndex and IndexOfCodePage undo each other over dialog indexes 0–2.
 */
#include "text/internal_font.h"

#include "platform/data_folders.h"

#include <QDir>
#include <QFileInfo>

namespace zev {

QString InternalFontSuffix(int codePage) {
    switch (codePage) {
    case 1250:
        return QStringLiteral("_EE.ttf");
    case 1251:
        return QStringLiteral("_rus.ttf");
    default:
        return QStringLiteral("_WE.ttf");
    }
}

QString InternalFontFileName(const QString& baseName, int codePage, const QString& fontDir) {
    const QString dir = fontDir.isEmpty() ? DataFolder(QStringLiteral("Font")) : fontDir;
    // The parts are joined with no separator, so dir must already end in one.
    const QString exact = dir + baseName + InternalFontSuffix(codePage);
    if (QFileInfo::exists(exact))
        return exact;
    // The font dialog lists base names in lower case ("arial" for Arial_WE.ttf); on a file
    // system that tells cases apart the file is found by comparing without case.
    const QString wanted = baseName + InternalFontSuffix(codePage);
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir + name;
    // When nothing matches, the exact path is returned even though no such file exists.
    return exact;
}

QString CodePageName(int codePage) {
    switch (codePage) {
    case 1250:
        return QStringLiteral("Eastern European");
    case 1251:
        return QStringLiteral("Cyrillic");
    default:
        return QStringLiteral("Latin 1 (US, Western Europe)");
    }
}

// Index 1, and any index outside 0–2, gives 1252.
int CodePageOfIndex(int index) {
    switch (index) {
    case 0:
        return 1250;
    case 2:
        return 1251;
    default:
        return 1252;
    }
}

int IndexOfCodePage(int codePage) {
    switch (codePage) {
    case 1250:
        return 0;
    case 1251:
        return 2;
    default:
        return 1;
    }
}

} // namespace zev
