#pragma once

#include <concepts>
#include <ranges>
#include <type_traits>

namespace zev {

// The GL names of one item's rendered name label: the display list that draws the label quad and
// the texture it shows. 0 means "not made yet"; the next frame renders the label again.
struct ItemLabel {
    unsigned list = 0;
    unsigned texture = 0;
};

// Deletes the label's list and texture (those that exist) and zeroes both names. Needs the GL
// context that made them to be current.
void ResetItemLabel(ItemLabel& label);

namespace detail {
inline ItemLabel& AsItemLabel(ItemLabel& label) {
    return label;
}
template <class P>
requires requires(P& p) {
    { *p } -> std::same_as<ItemLabel&>;
}
ItemLabel& AsItemLabel(P& pointer) {
    return *pointer;
}
inline void ResetItemLabelIfAny(ItemLabel* label) {
    if (label != nullptr)
        ResetItemLabel(*label);
}
} // namespace detail

// Forgets every label of the given ranges (the two panels' rows and the spare rows the next
// listing is built in) so that they are rendered again, e.g. with a new font. Elements are
// ItemLabel objects or pointers to them; project other element types with std::views::transform.
// The caller holds the scene lock.
template <std::ranges::input_range... Ranges> void ResetItemLabels(Ranges&&... ranges) {
    auto resetAll = [](auto&& range) {
        for (auto&& element : range) {
            if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(element)>>)
                detail::ResetItemLabelIfAny(element);
            else
                ResetItemLabel(detail::AsItemLabel(element));
        }
    };
    (resetAll(ranges), ...);
}

} // namespace zev
