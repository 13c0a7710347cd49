#pragma once

#include <QString>

namespace zev::test {

// The bundled internal font files (Liberation Sans) copied beside the executables by the build.
inline QString FontDir() {
    return QStringLiteral(ZEV_RUNTIME_DIR "/Font/");
}
inline QString LiberationFile() {
    return FontDir() + QStringLiteral("Arial_WE.ttf");
}

} // namespace zev::test
