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

// How a row reads the text of its edit.
enum class RowText {
    // A whole decimal number and nothing else; any other text is refused.
    Whole,
    // Leading blanks, an optional sign, then the digits up to the first
    // other character ("10x" reads 10); no digits at all reads 0.
    Leading,
};

// "-" (delta -1), "+" (delta +1) or Enter (delta 0) on an edit holding text.
// Text the rule does not read as a number counts as out of range.
RowRequest RequestRowValue(std::u16string_view editText, int delta, ValueRange range,
                           RowText rule = RowText::Whole);
RowRequest RequestRowValue(std::string_view editText, int delta, ValueRange range,
                           RowText rule = RowText::Whole);

// The number the Leading rule reads, in full (a huge digit run saturates
// instead of wrapping).
long long LeadingNumber(std::u16string_view text);
long long LeadingNumber(std::string_view text);

// A decimal text as the console's edits and data files hold it: an optional
// '-' and one to ten digits, nothing else (no blanks, no '+'); nullopt
// otherwise or when the number does not fit a 32-bit int.
std::optional<int> ParseDecimal(std::u16string_view text);
std::optional<int> ParseDecimal(std::string_view text);

} // namespace novu
