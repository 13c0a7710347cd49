#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace zev::fuzz {

QString ScratchDir() {
    // Never destroyed before exit: the fuzzer ends with exit(), and the folder goes with it.
    static const auto dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zev-fuzz-XXXXXX"));
        if (!d->isValid())
            std::abort();
        return d;
    }();
    return dir->path();
}

QString WriteScratchFile(const QString& name, const std::uint8_t* data, std::size_t size) {
    const QString path = ScratchDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (size > 0 && file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

} // namespace zev::fuzz
