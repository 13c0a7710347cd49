#pragma once

#include <QString>

namespace zev {

// Folder of the program's read-only data (a folder named by ZEV_DATA_DIR first, when it has it) ("Language", "Font", "texture", "Skins"), ending in "/".
// The folder beside the executable wins (build tree, relocatable installs); otherwise the first
// "zev/<name>" under the XDG data directories (normally <prefix>/share/zev/<name>). When neither
// exists, the folder beside the executable is returned so that messages name a sensible path.
QString DataFolder(const QString& name);

} // namespace zev
