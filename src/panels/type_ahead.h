#pragma once

// Type-ahead: letters typed over a side jump its cursor to the first row whose name starts
// with them. The typed text lives until a pause, Esc, or a jump elsewhere.

#include <QString>

namespace zev {

struct FilePanel;

// The 1-based row of side whose name starts with prefix, ignoring letter case (in every
// script: "ф" finds "Фото"); the first such row from the top. 0 when there is none or the
// prefix is empty.
int TypeAheadRow(const FilePanel& side, const QString& prefix);

// The typed text and what typing does to it. Pure: the caller moves the cursor and runs the
// clock.
class TypeAhead {
public:
    // Adds text; returns the row found for the longer prefix. A letter that no name continues
    // with is not kept (the cursor stays where the shorter prefix put it), so a slip of the
    // finger can be typed over. Returns 0 then.
    int Type(const FilePanel& side, const QString& text);
    // Backspace: removes the last letter; returns the row for what is left (0 when empty).
    int Erase(const FilePanel& side);
    void Clear() { typed_.clear(); }
    bool Active() const { return !typed_.isEmpty(); }
    const QString& Typed() const { return typed_; }

private:
    QString typed_;
};

} // namespace zev
