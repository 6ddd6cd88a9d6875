/*
 * Turns the text of a number edit and a step into an accepted int or a refusal. The text goes
 * through one of two parsers, strict or lenient, each written once as a template so that the
 * UTF-16 and 8-bit overloads read alike. Decide then adds the step in long long, tests the range
 * and only after that narrows to int. No state is kept between calls.
 */
#include "engine/ValueRow.h"

#include <limits>

namespace novu {

namespace {

template <class Char> std::optional<int> ParseDecimalImpl(const Char* text, std::size_t size) {
    std::size_t i = 0;
    bool negative = false;
    if (i < size && text[i] == Char('-')) {
        negative = true;
        ++i;
    }
    // A lone "-" is refused here. Ten digits at most also keep value below 10^10, so the loop
    // cannot overflow; leading zeros count towards the ten.
    if (i == size || size - i > 10) {
        return std::nullopt;
    }
    long long value = 0;
    for (; i < size; ++i) {
        if (text[i] < Char('0') || text[i] > Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - Char('0'));
    }
    if (negative) {
        value = -value;
    }
    // Ten digits can still exceed an int: 2147483648 is refused, while -2147483648 passes because
    // the sign is already applied.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Far above any range, far below overflow when a delta is added.
constexpr long long Saturated = 1'000'000'000'000LL;

template <class Char> long long LeadingImpl(const Char* text, std::size_t size) {
    std::size_t i = 0;
    while (i < size && (text[i] == Char(' ') || text[i] == Char('\t'))) {
        ++i;
    }
    bool negative = false;
    if (i < size && (text[i] == Char('-') || text[i] == Char('+'))) {
        negative = text[i] == Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < size && text[i] >= Char('0') && text[i] <= Char('9'); ++i) {
        // Further digits are consumed but no longer added, so value stays below 10^13 and the
        // later addition of an int step cannot overflow.
        if (value < Saturated) {
            value = value * 10 + (text[i] - Char('0'));
        }
    }
    return negative ? -value : value;
}

// No number and a number outside the range give the same default refusal with value 0. With a
// range of 0 to 255, "255" and a delta of 1 make 256 and are refused. The cast below loses nothing
// because both bounds are ints.
RowRequest Decide(std::optional<long long> number, int delta, ValueRange range) {
    if (!number) {
        return {};
    }
    const long long wanted = *number + delta;
    if (!range.Contains(wanted)) {
        return {};
    }
    return {RowVerdict::Accepted, static_cast<int>(wanted)};
}

} // namespace

long long LeadingNumber(std::u16string_view text) {
    return LeadingImpl(text.data(), text.size());
}

long long LeadingNumber(std::string_view text) {
    return LeadingImpl(text.data(), text.size());
}

RowRequest RequestRowValue(std::u16string_view editText, int delta, ValueRange range,
                           RowText rule) {
    if (rule == RowText::Leading) {
        return Decide(LeadingNumber(editText), delta, range);
    }
    const std::optional<int> number = ParseDecimal(editText);
    return Decide(number ? std::optional<long long>(*number) : std::nullopt, delta, range);
}

RowRequest RequestRowValue(std::string_view editText, int delta, ValueRange range, RowText rule) {
    if (rule == RowText::Leading) {
        return Decide(LeadingNumber(editText), delta, range);
    }
    const std::optional<int> number = ParseDecimal(editText);
    return Decide(number ? std::optional<long long>(*number) : std::nullopt, delta, range);
}

std::optional<int> ParseDecimal(std::u16string_view text) {
    return ParseDecimalImpl(text.data(), text.size());
}

std::optional<int> ParseDecimal(std::string_view text) {
    return ParseDecimalImpl(text.data(), text.size());
}

} // namespace novu
