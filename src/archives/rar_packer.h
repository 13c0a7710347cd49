#pragma once

// Changing RAR archives through the external rar packer. The packer gets an argument vector
// (never a shell line), with "--" before the archive and the names so that no name can be
// taken for a switch.

#include "archives/archive_ops.h"

#include <QString>
#include <QStringList>

namespace zev {

// "a -ep1 [-ap<folder>/] -m4 -- archive files..." : adds files (with -ep1 the names are kept
// without the folders above them) under innerFolder ("" = the root).
QStringList RarAddArguments(const QString& archive, const QStringList& files, const QString& innerFolder);
// "u -ep1 [-ap<folder>/] -m4 -- archive file": replaces the member of file's name in innerFolder.
QStringList RarUpdateArguments(const QString& archive, const QString& file, const QString& innerFolder);
// "d -- archive members...".
QStringList RarDeleteArguments(const QString& archive, const QStringList& members);

// Runs env.WinRAR with arguments and waits for it (env.Cancel ends it). The archive (the
// argument after "--") is changed through a journaled temporary copy beside it, which replaces
// it (synced) only when the packer succeeded. Exit code 0: success; else env.PackerFailedText
// followed by the code, and the archive is as it was.
ArchiveResult RunRarPacker(const ArchiveEnvironment& env, const QStringList& arguments);

} // namespace zev
