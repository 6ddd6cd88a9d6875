/*
 * Turns an edit's text and a step into an accepted value or a refusal; both overloads parse, then
 * share one range check.
 */
#include "core/ValueRow.h"

#include "core/ArchiveString.h"

namespace novu {

namespace {

RowRequest Decide(std::optional<int> number, int delta, ValueRange range) {
    if (!number) {
        return {};
    }
    // Widened first, so 2147483647 plus 1 reaches the range check instead of overflowing int.
    const long long wanted = static_cast<long long>(*number) + delta;
    if (!range.Contains(wanted)) {
        return {};
    }
    return {RowVerdict::Accepted, static_cast<int>(wanted)};
}

} // namespace

RowRequest RequestRowValue(std::u16string_view editText, int delta, ValueRange range) {
    return Decide(ParseDecimal(editText), delta, range);
}

RowRequest RequestRowValue(std::string_view editText, int delta, ValueRange range) {
    return Decide(ParseDecimal(editText), delta, range);
}

} // namespace novu
