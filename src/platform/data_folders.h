#pragma once

#include <QString>

namespace zev {

// Folder of the program's read-only data ("Language", "Font", "texture", "Skins"), ending in "/".
// Looked up in this order: under the folder named by the environment variable ZEV_DATA_DIR, when
// set and it has that folder (tests that run from their own folders); beside the executable
// (build tree, relocatable installs); the first "zev/<name>" under the XDG data directories
// (normally <prefix>/share/zev/<name>). When none exists, the folder beside the executable is
// returned so that messages name a sensible path.
QString DataFolder(const QString& name);

} // namespace zev
