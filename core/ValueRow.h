// The rule every value row of the tool dialogs follows ("-", a number edit,
// "+"): the value a step or an Enter asks for is computed in full integers
// from the edit's text and accepted only inside the row's range, so a typed
// 300 never wraps into a small number that is then sent.
#pragma once

#include <optional>
#include <string_view>

namespace novu {

struct ValueRange {
    int min = 0;
    int max = 0;
    bool Contains(long long v) const { return v >= min && v <= max; }
};

enum class RowVerdict { Accepted, OutOfRange };

struct RowRequest {
    RowVerdict verdict = RowVerdict::OutOfRange;
    int value = 0; // the accepted value
};

// "-" (delta -1), "+" (delta +1) or Enter (delta 0) on an edit holding text.
// Text that is not a whole number counts as out of range.
RowRequest RequestRowValue(std::u16string_view editText, int delta, ValueRange range);
RowRequest RequestRowValue(std::string_view editText, int delta, ValueRange range);

} // namespace novu
