#include "platform/data_folders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace zev {

QString DataFolder(const QString& name) {
    // ZEV_DATA_DIR points at a folder holding the data folders (tests run from
    // their own folders and use the build tree's copy).
    if (const QString base = qEnvironmentVariable("ZEV_DATA_DIR"); !base.isEmpty()) {
        const QString dir = base + u'/' + name + u'/';
        if (QFileInfo(dir).isDir())
            return dir;
    }
    // Without an application object (benchmarks, command-line helpers) the kernel still knows
    // where the executable is.
    const QString programDir = QCoreApplication::instance() != nullptr
                                   ? QCoreApplication::applicationDirPath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString besideProgram = programDir + u'/' + name + u'/';
    if (QFileInfo(besideProgram).isDir())
        return besideProgram;
    const QString installed = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("zev/") + name, QStandardPaths::LocateDirectory);
    if (!installed.isEmpty())
        return installed.endsWith(u'/') ? installed : installed + u'/';
    return besideProgram;
}

} // namespace zev
