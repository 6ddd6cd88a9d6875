#include "ui/model/ConverterPanel.h"

#include "engine/SessionState.h"
#include "formats/ArchiveString.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/StatusAnswer.h"

namespace novu {

namespace {

// The output codes run resolution by resolution, each resolution's rates in
// rising order, so the rate lists follow from the code table: the entries
// of one resolution are the consecutive ones of the same size.
struct CodeSpan {
    int first = 0; // index into OutputResolutions
    int count = 0;
};

std::array<CodeSpan, ResolutionItems.size()> BuildSpans() {
    std::array<CodeSpan, ResolutionItems.size()> spans{};
    int group = -1;
    for (int i = 0; i < OutputResolutionCodeCount; ++i) {
        const OutputResolution& r = OutputResolutions[std::size_t(i)];
        const bool sameSize = i > 0 && OutputResolutions[std::size_t(i - 1)].Width == r.Width &&
                              OutputResolutions[std::size_t(i - 1)].Height == r.Height;
        if (!sameSize) {
            ++group;
            spans[std::size_t(group)].first = i;
        }
        spans[std::size_t(group)].count++;
    }
    return spans;
}

const std::array<CodeSpan, ResolutionItems.size()>& Spans() {
    static const auto spans = BuildSpans();
    return spans;
}

std::string_view RateText(uint8_t hz) {
    switch (hz) {
    case 50:
        return " 50Hz";
    case 60:
        return " 60Hz";
    default:
        return " 85Hz";
    }
}

// The converter reports its output in its own numbering; these are the
// outputs it can be switched to, by the output code that selects each.
struct ReportedOutput {
    uint8_t ResolutionCode;
    uint8_t OutputCode;
};
constexpr std::array<ReportedOutput, 18> ReportedOutputs{{
    {0, 1},
    {1, 2},
    {44, 3},
    {3, 4},
    {5, 5},
    {38, 6},
    {6, 7},
    {7, 8},
    {10, 9},
    {39, 10},
    {13, 11},
    {41, 12},
    {42, 13},
    {43, 14},
    {15, 15},
    {17, 16},
    {61, 17},
    {60, 18},
}};

bool ValidIndex(int index, std::size_t size) {
    return index >= 0 && std::size_t(index) < size;
}

std::optional<uint8_t> IdFrom(std::optional<int> number) {
    if (!number || !ConverterIdRange.Contains(*number)) {
        return std::nullopt;
    }
    return uint8_t(*number);
}

} // namespace

std::optional<uint8_t> ChannelForCmndIndex(int index) {
    switch (index) {
    case 0:
        return uint8_t(1);
    case 1:
        return uint8_t(0);
    case 2:
        return uint8_t(2);
    default:
        return std::nullopt;
    }
}

int CmndIndexForChannel(uint8_t channel) {
    switch (channel) {
    case 0:
        return 1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

std::optional<uint8_t> ConverterIdFromText(std::u16string_view text) {
    return IdFrom(ParseDecimal(text));
}

std::optional<uint8_t> ConverterIdFromText(std::string_view text) {
    return IdFrom(ParseDecimal(text));
}

bool ColorTintEnabled(uint8_t converterInput) {
    return converterInput < 1 || converterInput > 4;
}

std::vector<std::string_view> RateItemsFor(int resolutionIndex) {
    std::vector<std::string_view> rates;
    if (!ValidIndex(resolutionIndex, ResolutionItems.size())) {
        return rates;
    }
    const CodeSpan span = Spans()[std::size_t(resolutionIndex)];
    for (int i = 0; i < span.count; ++i) {
        rates.push_back(RateText(OutputResolutions[std::size_t(span.first + i)].Hz));
    }
    return rates;
}

std::optional<uint8_t> OutputCodeFor(int resolutionIndex, int rateIndex) {
    if (!ValidIndex(resolutionIndex, ResolutionItems.size())) {
        return std::nullopt;
    }
    const CodeSpan span = Spans()[std::size_t(resolutionIndex)];
    if (rateIndex < 0 || rateIndex >= span.count) {
        return std::nullopt;
    }
    return uint8_t(span.first + rateIndex + 1);
}

std::optional<ResolutionChoice> ChoiceForResolutionCode(int resolutionCode) {
    for (const ReportedOutput& reported : ReportedOutputs) {
        if (reported.ResolutionCode != resolutionCode) {
            continue;
        }
        const int entry = reported.OutputCode - 1;
        for (std::size_t r = 0; r < Spans().size(); ++r) {
            const CodeSpan span = Spans()[r];
            if (entry >= span.first && entry < span.first + span.count) {
                return ResolutionChoice{int(r), entry - span.first};
            }
        }
    }
    return std::nullopt;
}

std::string SheetDataErrorText(int offset) {
    return "Sheet Data " + std::to_string(offset) + " Error";
}

StatusSyncPlan PlanStatusSync(const uint8_t* rx) {
    StatusSyncPlan plan;
    // Byte 5 counts the inputs 1..7 in the order of the radios, though the
    // commands number S-VIDEO and VIDEO 7 and 8.
    const int input = rx[5];
    if (input >= 1 && input <= int(InputModes.size())) {
        plan.InputRadio = input - 1;
    } else {
        plan.Errors.push_back(SheetDataErrorText(5));
    }
    plan.Output = ChoiceForResolutionCode(rx[7]);
    if (!plan.Output) {
        plan.Errors.push_back(SheetDataErrorText(7));
    }
    const int aspect = rx[9];
    if (aspect >= 1 && aspect <= int(AspectItems.size())) {
        plan.Aspect = aspect - 1;
    } else {
        plan.Errors.push_back(SheetDataErrorText(9));
    }
    const int keyLock = rx[18];
    if (keyLock == 1 || keyLock == 2) {
        plan.KeyLock = keyLock - 1;
    } else {
        plan.Errors.push_back(SheetDataErrorText(18));
    }
    return plan;
}

std::string NovuVersionText() {
    return VersionStampText();
}

WaitStep NextWaitStep(const WaitView& view) {
    if (view.Passed) {
        return WaitStep::Decode;
    }
    if (!view.Connected || !view.SequenceRunning) {
        return WaitStep::GiveUp;
    }
    return view.RetryLeft >= 2 ? WaitStep::LookAgain : WaitStep::GiveUp;
}

KeyVerdict ConverterKeyFilter::Feed(PanelKey key, char letter) {
    if (key == PanelKey::Letter && !m_sequence.empty() &&
        letter == m_sequence[std::size_t(m_progress)]) {
        m_progress = m_progress + 1 == int(m_sequence.size()) ? 0 : m_progress + 1;
        return KeyVerdict::Swallow;
    }
    m_progress = 0;
    switch (key) {
    case PanelKey::Enter:
    case PanelKey::F12:
        return KeyVerdict::Swallow;
    case PanelKey::Escape:
        return KeyVerdict::PlaceBack;
    case PanelKey::Letter:
        return letter == 'E' || letter == 'X' ? KeyVerdict::Swallow : KeyVerdict::Pass;
    default:
        return KeyVerdict::Pass;
    }
}

} // namespace novu
