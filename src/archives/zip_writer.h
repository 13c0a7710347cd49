#pragma once

// Changing ZIP archives through libzip. libzip writes the new archive to a temporary file
// beside the old one and renames it into place when everything was written, so a failed or
// cancelled change leaves the old archive as it was.

#include "archives/archive_ops.h"

namespace zev {

ArchiveResult ZipAdd(const ArchiveEnvironment& env, const QString& archive, const QStringList& files,
                     const QString& innerFolder);
ArchiveResult ZipDelete(const ArchiveEnvironment& env, const QString& archive, const QStringList& members);
// Replaces member by file's content (adds it when the archive no longer has it).
ArchiveResult ZipReplace(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                         const QString& file);
ArchiveResult ZipRename(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                        const QString& newName);

} // namespace zev
