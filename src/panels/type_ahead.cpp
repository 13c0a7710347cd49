#include "panels/type_ahead.h"

#include "panels/panel_model.h"

namespace zev {

int TypeAheadRow(const FilePanel& side, const QString& prefix) {
    if (prefix.isEmpty() || side.Path == kDrivePath)
        return 0;
    for (size_t i = 0; i < side.Rows.size(); ++i) {
        // A search result's row names its whole path: the file's own name is what is typed.
        const QString& name = side.Rows[i].Name;
        const QStringView own =
            side.SearchResults ? QStringView(name).mid(name.lastIndexOf(u'/') + 1) : QStringView(name);
        if (own.startsWith(prefix, Qt::CaseInsensitive))
            return int(i) + 1;
    }
    return 0;
}

int TypeAhead::Type(const FilePanel& side, const QString& text) {
    const QString longer = typed_ + text;
    const int row = TypeAheadRow(side, longer);
    if (row != 0)
        typed_ = longer;
    return row;
}

int TypeAhead::Erase(const FilePanel& side) {
    if (typed_.isEmpty())
        return 0;
    // A letter outside the basic plane is two UTF-16 units: it goes as a whole.
    typed_.chop(typed_.size() >= 2 && typed_.back().isLowSurrogate() ? 2 : 1);
    return TypeAheadRow(side, typed_);
}

} // namespace zev
