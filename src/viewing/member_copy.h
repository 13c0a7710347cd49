#pragma once

#include <QString>

namespace zev {

// Writes a copy of one archive member (a ZIP or RAR member, named by the folder inside the
// archive and its file name) to target, through a temporary file and a rename. Returns an
// empty text on success, else why it failed. Used to view members read-only.
QString CopyArchiveMember(const QString& archiveFile, int archiveMode, const QString& innerFolder,
                          const QString& name, const QString& target);

} // namespace zev
