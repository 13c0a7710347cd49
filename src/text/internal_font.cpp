#include "text/internal_font.h"

#include "platform/data_folders.h"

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
    return dir + baseName + InternalFontSuffix(codePage);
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
