/*
 * Finds the folder of a named set of read-only program data. DataFolderCandidates builds the
 * ordered, duplicate-free list of places from the environment override, the executable's folder, a
 * share folder relative to it, the install prefix and the XDG data folders. FirstDataFolder
 * returns the first of these that is a directory. DataFolder gathers the real inputs; the other
 * two take them as arguments so that they can be called with chosen values.
 */
#include "platform/data_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zev {

namespace {

QString WithSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

} // namespace

QStringList DataFolderCandidates(const QString& name, const QString& envBase, const QString& programDir,
                                 const QString& installDataDir, const QStringList& xdgDataDirs) {
    QStringList out;
    // cleanPath resolves the ".." of the share candidate, and a duplicate keeps its first, more
    // important position. Example: programDir "/opt/z/bin" and name "Font" give "/opt/z/bin/Font/"
    // and "/opt/z/share/zev/Font/".
    auto add = [&](const QString& base) {
        if (base.isEmpty())
            return;
        const QString dir = WithSlash(QDir::cleanPath(base + u'/' + name));
        if (!out.contains(dir))
            out << dir;
    };
    add(envBase);
    add(programDir);
    // Without this guard, an empty programDir would give the root-based "/../share/zev".
    if (!programDir.isEmpty())
        add(programDir + QStringLiteral("/../share/zev"));
    add(installDataDir);
    for (const QString& dir : xdgDataDirs)
        if (!dir.isEmpty())
            add(dir + QStringLiteral("/zev"));
    return out;
}

QString FirstDataFolder(const QString& name, const QString& envBase, const QString& programDir,
                        const QString& installDataDir, const QStringList& xdgDataDirs) {
    for (const QString& dir : DataFolderCandidates(name, envBase, programDir, installDataDir, xdgDataDirs))
        if (QFileInfo(dir).isDir())
            return dir;
    // Even with an empty programDir the result is absolute: "Font" gives "/Font/".
    return WithSlash(QDir::cleanPath(programDir + u'/' + name));
}

// /proc/self/exe is the Linux link to the running executable; canonicalPath resolves it and keeps
// only the folder.
QString DataFolder(const QString& name) {
    // Without an application object (benchmarks, command-line helpers) the kernel still knows
    // where the executable is.
    const QString programDir = QCoreApplication::instance() != nullptr
                                   ? QCoreApplication::applicationDirPath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
#ifdef ZEV_INSTALL_DATADIR
    const QString installDataDir = QStringLiteral(ZEV_INSTALL_DATADIR);
#else
    const QString installDataDir;
#endif
    return FirstDataFolder(name, qEnvironmentVariable("ZEV_DATA_DIR"), programDir, installDataDir,
                           QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}

} // namespace zev
