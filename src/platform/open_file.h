#pragma once

#include <QByteArray>
#include <QString>

namespace zev {

// Starts the desktop's opener (xdg-open) for a file, given the file's on-disk bytes, and does
// not wait for it. The bytes go to the opener unchanged (a name that is not valid UTF-8 stays
// the name of the file), as a single argument (no shell), so that no part of the name
// is read as an option or by a shell. False with the reason when no process could be started.
bool OpenWithDefaultApplication(const QByteArray& nativePath, QString* error = nullptr);

} // namespace zev
