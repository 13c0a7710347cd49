#pragma once

// Shared by the fuzz targets: most routines under test read files by path, so each input is
// written to a scratch file first.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace zev::fuzz {

// A folder of this process's own, made on first use and removed at exit.
QString ScratchDir();

// Writes the bytes to ScratchDir() + "/" + name (replacing it) and returns the full path.
QString WriteScratchFile(const QString& name, const std::uint8_t* data, std::size_t size);

} // namespace zev::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
