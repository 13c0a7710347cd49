#pragma once

// Opening a ZIP archive for a change whose commit the program does itself instead of libzip's
// own file source: the new archive is written under a temporary name recorded in the journal
// (libzip's "<archive>.XXXXXX" would outlive a crash unnoticed), synced, and renamed onto the
// file the path leads to (a link to an archive stays a link; the archive it points to changes).
// A change that leaves no member writes an empty archive instead of deleting the file.

#include <QString>

#include <zip.h>

namespace zev {

// Null with *error set when the archive cannot be opened (or, with create, made).
zip_t* OpenZipForChange(const QString& archive, bool create, QString* error);

} // namespace zev
