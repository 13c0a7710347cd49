#include "viewing/modules.h"

#include <QFileInfo>
#include <QLibrary>

namespace zev {

QStringList ModuleCandidates(const QString& programDir, const QString& fileName) {
    return {programDir + QLatin1Char('/') + fileName,
            programDir + QStringLiteral("/" ZEV_MODULE_RELDIR "/") + fileName,
            QStringLiteral(ZEV_MODULE_DIR "/") + fileName};
}

void* LoadModuleEntry(const QString& fileName, const char* entry) {
    // /proc/self/exe rather than QCoreApplication: a reader may run before or without one.
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& candidate : ModuleCandidates(programDir, fileName)) {
        QLibrary library(candidate);
        if (!library.load())
            continue;
        // Never unloaded: codecs and audio back ends keep threads and static state.
        if (void* function = reinterpret_cast<void*>(library.resolve(entry)))
            return function;
        library.unload();
    }
    qWarning("zev: module %s with %s was not found", qPrintable(fileName), entry);
    return nullptr;
}

} // namespace zev
