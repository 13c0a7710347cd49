#pragma once

#include <QString>
#include <QStringList>

namespace zev {

// Heavy back ends (FFmpeg for video cards, Qt Multimedia for playback) live in modules that
// are loaded on first use, so a start of the program maps none of their libraries.

// Where a module file is looked for, in order: beside the executable (build tree), the
// install's module folder relative to the executable (a moved install), the absolute one.
QStringList ModuleCandidates(const QString& programDir, const QString& fileName);

// Loads a module and resolves its entry; nullptr (with a warning) when no candidate has it.
// A loaded module stays for the program's life.
void* LoadModuleEntry(const QString& fileName, const char* entry);

} // namespace zev
