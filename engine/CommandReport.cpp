/*
 * Puts a command's name, progress, result and refusals into the short texts an operator reads. The
 * functions build on one another: ProgressText includes TimeLeftText, and ResultText picks its
 * sentence by the kind of command first, then by how it ended and how many units it had, using
 * HowFar for an early end and Answers for the tally. Nothing is kept between calls; apart from the
 * display command table, a text depends only on its arguments.
 */
#include "engine/CommandReport.h"

#include <cctype>

#include "engine/DisplayCommands.h"

namespace novu {

std::string OperatorCommandName(uint8_t code) {
    switch (code) {
    case Lcd::PowerOn:
        return "ON";
    case Lcd::PowerOff:
        return "OFF";
    case Lcd::Information:
        return "INFO";
    case Lcd::Input:
        return "input";
    case Lcd::FrameList:
        return "BIC frame list";
    default:
        break;
    }
    const DisplayCommand* command = FindDisplayCommand(code);
    // A code the table lacks, or an entry without a name, falls back to a general word, since a
    // std::string must not be built from a null pointer.
    return command != nullptr && command->name != nullptr ? command->name : "command";
}

std::string ConverterOperatorName(const char* programName) {
    std::string words = "converter";
    const std::string name = programName != nullptr ? programName : "";
    // The lower-case prefix names the program's module, not the command.
    std::size_t i = 0;
    while (i < name.size() && std::islower(static_cast<unsigned char>(name[i]))) {
        ++i;
    }
    // A name without a capital would be skipped whole as prefix, so it is kept entire: "reset"
    // gives "converter reset", with the i == 0 test below supplying the space. A null or empty
    // name leaves just "converter".
    if (i == name.size()) {
        i = 0;
    }
    for (; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (std::isupper(c) || i == 0) {
            words += ' ';
        }
        words += char(std::tolower(c));
    }
    return words;
}

std::string TimeLeftText(int ms) {
    if (ms < 1000) {
        return "under 1 s left";
    }
    // Rounded up so that the time left is not understated: 64001 ms counts as 65 s and reads "1
    // min 5 s left".
    const int seconds = (ms + 999) / 1000;
    if (seconds < 60) {
        return std::to_string(seconds) + " s left";
    }
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s left";
}

std::string ProgressText(const CommandProgress& p) {
    return p.name + ": unit " + std::to_string(p.unit) + " of " + std::to_string(p.count) + ", " +
           TimeLeftText(p.msLeft);
}

std::string ProgressText(const CommandProgress& p, RefusalReason refused) {
    return ProgressText(p) + "; " + RefusalText(refused);
}

std::string UnitListText(const std::vector<int>& units) {
    constexpr std::size_t Shown = 5;
    const std::size_t named = units.size() > Shown ? Shown : units.size();
    std::string text;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) {
            // The closing "and" is placed here only when the whole list is shown; past five units
            // the "more" part brings its own.
            text += (i + 1 == named && units.size() <= Shown) ? " and " : ", ";
        }
        text += std::to_string(units[i]);
    }
    if (units.size() > Shown) {
        text += " and " + std::to_string(units.size() - Shown) + " more";
    }
    return text;
}

namespace {

std::string HowFar(const CommandResult& r) {
    const std::string where =
        r.count > 1 ? " at unit " + std::to_string(r.reached) + " of " + std::to_string(r.count)
                    : "";
    switch (r.end) {
    case CommandEnd::Cancelled:
        return r.name + " cancelled" + where;
    case CommandEnd::LinkClosed:
        return r.name + " stopped, link closed," + where;
    case CommandEnd::Abandoned:
        return r.name + " stopped by disconnect" + where;
    case CommandEnd::Done:
        break;
    }
    return r.name;
}

// A unit the command did not get to is in neither list, so answered and silent can add up to less
// than the count.
std::string Answers(const CommandResult& r) {
    std::string text =
        std::to_string(r.answered.size()) + " of " + std::to_string(r.count) + " answered";
    if (!r.silent.empty()) {
        text += "; " + UnitListText(r.silent) + " silent";
    }
    return text;
}

} // namespace

std::string ResultText(const CommandResult& r) {
    switch (r.kind) {
    case ResultKind::Broadcast:
        return r.end == CommandEnd::Done ? "Broadcast " + r.name + " sent (no answers expected)"
                                         : HowFar(r);
    case ResultKind::Raw:
        return r.name + " sent";
    case ResultKind::Converter:
        if (r.end != CommandEnd::Done) {
            return HowFar(r);
        }
        if (r.count > 1) {
            return r.name + ": " + std::to_string(r.answered.size()) + " of " +
                   std::to_string(r.count) + " channels answered";
        }
        return r.name + (r.answered.empty() ? ": no answer" : ": answered");
    case ResultKind::Units:
        break;
    }
    if (r.count <= 1) {
        const std::string unit = "unit " + std::to_string(r.unit);
        const bool answered = !r.answered.empty();
        const bool silent = !r.silent.empty();
        // An early end with no outcome for the single unit reads "ON cancelled before unit 7
        // answered". The form below serves a known outcome or a normal end.
        if (r.end != CommandEnd::Done && !answered && !silent) {
            return HowFar(r) + " before " + unit + " answered";
        }
        const std::string prefix = r.end == CommandEnd::Done ? r.name : HowFar(r);
        return prefix + ": " + unit +
               (answered ? " answered"
                : silent ? " silent"
                         : " not reached");
    }
    if (r.end == CommandEnd::Done) {
        return r.name + ": " + Answers(r);
    }
    // Joins where it stopped to what had come in by then: "ON cancelled at unit 3 of 12: 2 of 12
    // answered".
    return HowFar(r) + ": " + Answers(r);
}

std::string RefusalText(RefusalReason reason) {
    switch (reason) {
    case RefusalReason::Busy:
        return "refused: a command is running";
    case RefusalReason::NotConnected:
        return "refused: not connected";
    case RefusalReason::NotPossible:
        break;
    }
    return "refused: not possible for this unit";
}

} // namespace novu
