#pragma once

// The member list of a ZIP file, read straight from its central directory.
//
// Listing needs names, sizes and the directory marks only. Opening the archive with libzip
// would also turn every member's DOS time into a time_t with mktime(), which with TZ unset
// stats /etc/localtime on each call and more than doubles the time to list a large archive;
// pinning TZ to avoid that would change the environment every started program inherits and
// hide a later change of the system's time zone. Reading the directory here costs one read of
// its bytes and no time conversion at all.

#include "archives/archive_listing.h"

#include <QByteArray>
#include <QString>

namespace zev {

// Reads the central directory of the ZIP file at nativePath into listing (entry 0 = archive,
// the name archiveFile; then one entry per member: name without a trailing "/", kArchiveDirectoryFlags
// for directories, kZipFileFlags and the unpacked size for files). ZIP64 sizes and counts are
// read; names flagged UTF-8 (or carrying an Info-ZIP Unicode path) are UTF-8, other names are
// taken as UTF-8 when they are valid and as CP437 otherwise. A file without a consistent end
// record fails (listing unchanged, Code a libzip error code); a directory that breaks off
// after its first member gives Damaged with the members read.
ListResult ReadZipDirectory(const QByteArray& nativePath, const QString& archiveFile, ArchiveListing& listing);

// A ZIP name's bytes as text by the rule above (utf8Flag: general-purpose bit 11).
QString ZipNameText(const QByteArray& raw, bool utf8Flag);

} // namespace zev
