#pragma once

// Named points on the write paths (engine copies, extraction, archive commits) where a test can
// make the step fail or stop the process, to check what a crash or a full disk leaves behind.
// The names: "copy.write", "copy.fsync", "copy.rename", "extract.write", "extract.fsync",
// "extract.rename", "zip.write", "zip.fsync", "zip.rename", "rar.fsync", "rar.rename", "journal.clear".

#include <QByteArray>

namespace zev {

// Returns 0 to go on, or an errno value that the step then fails with.
using FaultHook = int (*)(const char* point, const QByteArray& path);

// Tests only; null (the default) turns the seam off.
void SetFaultHook(FaultHook hook);
int FaultAt(const char* point, const QByteArray& path);

} // namespace zev
