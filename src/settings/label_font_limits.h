#pragma once

namespace zev {

// Point sizes the glyph store renders; a size outside is clamped to the nearer end (a value
// that is not a number to the smallest). The internal-font dialog and the settings store
// offer and keep the same range.
inline constexpr int kMinLabelFontSize = 4;
inline constexpr int kMaxLabelFontSize = 48;

} // namespace zev
