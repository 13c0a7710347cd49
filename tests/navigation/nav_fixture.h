#pragma once

#include "panels/navigation.h"

#include <QString>
#include <QStringList>

namespace zev::test {

// A side with n directory rows (d001, d002, ...) and the given window.
inline FilePanel SideWithRows(int n, int cursor = 1, int first = 0, int end = 0) {
    FilePanel side;
    side.Path = QStringLiteral("/data/");
    for (int i = 1; i <= n; ++i) {
        Myf item;
        item.Name = QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'));
        item.Attr = kAttrDirectory;
        side.Names.Insert(item);
    }
    side.Cursor = cursor;
    side.First = first;
    side.End = end;
    return side;
}

inline bool AlwaysReady(const QString&) {
    return true;
}
inline bool NeverReady(const QString&) {
    return false;
}

} // namespace zev::test
