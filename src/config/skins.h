#pragma once

#include <QString>
#include <QStringList>

namespace zev {

// The program's built-in look: the platform's default Qt style without a style sheet.
inline constexpr char kInternalSkinName[] = "WLM (internal)";

// Skins the user may choose: the built-in look, the Qt styles of this installation and the
// style sheets "<name>.qss" of the skins folder (ending in "/"), each name once.
QStringList SkinNames(const QString& skinsDir);

// Re-skins the application: a style sheet of the skins folder, else a Qt style of that name,
// else (and for the built-in name) the default look. False when the name was not found (the
// default look is then in place).
bool ApplySkinByName(const QString& name, const QString& skinsDir);

} // namespace zev
