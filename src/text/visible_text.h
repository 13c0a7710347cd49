#pragma once

#include <QString>

namespace zev {

// A name as it is shown: control characters, which fonts draw as nothing or as a box, become
// visible stand-ins so that a name with a newline or a tab can be told from one with a space.
// C0 controls U+0000–U+001F become their control pictures U+2400–U+241F, DEL becomes U+2421 and
// the C1 controls U+0080–U+009F (they have no pictures) become U+FFFD. Everything else stays.
QString VisibleControls(const QString& text);

// True when VisibleControls would change something; lets callers keep the shared string.
bool HasControls(const QString& text);

} // namespace zev
