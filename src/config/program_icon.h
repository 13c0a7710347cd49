#pragma once

#include <QImage>

namespace zev {

// The program's icon (an eye) drawn at size x size pixels on a transparent ground. The same
// drawing makes the window icon at run time and the desktop icon files at build time.
QImage ProgramIconImage(int size);

} // namespace zev
