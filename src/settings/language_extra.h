#pragma once

// Language entries beyond the classic set: the texts of the sort orders, the counts, the path
// edit, the clipboard menu, the keys window, the file search with its results header and the
// questions of remote folders. They are numbered from kFirstExtraEntry on; the lines between
// the classic entries and that number are free for other additions. A language file that lacks them (or leaves such a line empty)
// gets the built-in English text.

#include <QString>

namespace zev {

inline constexpr int kFirstExtraEntry = 250;
inline constexpr int kLastExtraEntry = 319;

// The built-in English text of extra entry i; null for a number outside the extra entries.
const char* BuiltInExtraText(int i);

} // namespace zev
