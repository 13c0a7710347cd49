#pragma once

#include <QString>
#include <QStringList>

namespace zev {

// Folder of the program's read-only data ("Language", "Font", "texture", "Skins"), ending in "/".
// Looked up in this order: under the folder named by the environment variable ZEV_DATA_DIR, when
// set and it has that folder (tests that run from their own folders); beside the executable
// (build tree, relocatable installs); "../share/zev/<name>" from the executable's folder (an
// installed tree wherever its prefix was moved to); the install prefix the program was built
// for; the first "zev/<name>" under the XDG data directories. When none exists, the folder beside
// the executable is returned so that messages name a sensible path.
QString DataFolder(const QString& name);

// The places DataFolder tries, in its order, each ending in "/". envBase is ZEV_DATA_DIR (empty:
// unset), installDataDir the built-in "<prefix>/share/zev" (empty: none), xdgDataDirs the XDG
// data directories.
QStringList DataFolderCandidates(const QString& name, const QString& envBase, const QString& programDir,
                                 const QString& installDataDir, const QStringList& xdgDataDirs);

// The first candidate that is a directory, else the one beside the program.
QString FirstDataFolder(const QString& name, const QString& envBase, const QString& programDir,
                        const QString& installDataDir, const QStringList& xdgDataDirs);

} // namespace zev
