/*
 * Turns a command line into a Request that can be run, or into the text to print instead: help or
 * a usage error. ParseArguments hands the arguments to a Parser, which first separates options
 * from command words, then lets the words pick a command recipe, and last checks that the options
 * suit that command. The three steps share the parser's members and must run in that order, since
 * the last one reads the shape and mode the second one set. A refusal at any depth records one
 * message and returns false up to Run, which formats it. No link is opened and nothing is sent
 * here; AimOf later turns a finished Request into the aim a plan is built from.
 */
#include "tools/cli/CliCommands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>

#include "engine/ConverterCommands.h"
#include "engine/ConverterRows.h"
#include "engine/DisplayCommands.h"
#include "engine/PictureRows.h"
#include "engine/TrackingAnswer.h"
#include "engine/ValueRow.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/HexDigit.h"

namespace novu::cli {

// True for exactly four fields of one to three digits, each at most 255, with single dots between
// them. Leading zeros are accepted. Empty text, a doubled dot and a dot at either end all produce
// an empty field and are refused.
bool IsDottedIpv4(std::string_view text) {
    int fields = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view field = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The limit of three digits also keeps the value at 999 or less, so the conversion below
        // cannot overflow and its result needs no check.
        if (field.empty() || field.size() > 3 ||
            !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        int value = 0;
        std::from_chars(field.data(), field.data() + field.size(), value);
        if (value > 255) {
            return false;
        }
        // Counted before the test for the last dot, so that the field after that dot is included.
        ++fields;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // The loop accepts any number of good fields; too few or too many are turned down here.
    return fields == 4;
}

// Copies the addressing part of a request into the form the plan builder takes. Default addressing
// is passed on as it is, so what it means is decided by whoever receives the aim.
wall::Aim AimOf(const Request& request) {
    wall::Aim aim;
    aim.addressing = request.addressing;
    aim.units = request.units;
    // ReadUnits fills both the list and the single unit. A Request made another way, with just the
    // single unit set, still aims at that unit.
    if (request.addressing == Addressing::Unit && aim.units.empty()) {
        aim.units = {request.unit};
    }
    aim.converterId = request.converterId;
    aim.channel = request.channel;
    return aim;
}

namespace {

// ---------------------------------------------------------------------------
// Help texts

constexpr const char* GeneralText =
    R"(usage: novu-cli [OPTIONS] COMMAND [ARGUMENTS]
Drives a video wall of QUVA LCD units from the shell, with the NOVU console's
own command engine: the same frames and retries as its buttons, but a read
ends on its answer instead of waiting out the console's schedule.

Link (without --lan or --serial, the console's saved configuration is used):
  --lan HOST[:PORT]   TCP to a host name or dotted IPv4 address, port 9761
                      unless given
  --serial DEVICE     a serial device path, or a COM name (COM1..COM30)
                      mapped to a device as the console maps it
  --size CxR          a wall of C columns by R rows (each 1..15, at most
                      100 units; default 1x1 or the console's)
  --retries N         transmissions per unit before it counts as silent, 1..100
                      (default 20 or the console's)
  --delay MS          resend period in milliseconds, 40..1000 (default 50 or
                      the console's); power steps keep their 350 ms spacing,
                      which gives each unit its supply time, and a status or
                      picture read that gets no answer resends every 400 ms
  --gap MS            a read (status, picture, tracking, IP S/N, converter
                      gets) ends when its answer is complete; the line then
                      stays quiet this long before the next frame, 5..1000
                      (default 20; 5 at the least, so that a serial bus keeps
                      its turn-around)
  --nominal-timing    reads wait out the console's own schedule instead, to
                      the millisecond (a status or picture read 400 ms and a
                      500 ms close)
  --connect-timeout MS  how long the TCP connection may take (default 5000)
  --timeout SECONDS   end the whole run after this long, link included; no
                      frame goes out after it (exit status 1)
  --wall NAME         a wall of the wall file instead of a link (repeatable;
                      "all" for every wall); the walls run in parallel, one
                      link each, every line tagged with the wall's name
  --walls FILE        the wall file (default $XDG_CONFIG_HOME/novu/walls.ini)

Addressing (without one of these: --unit 1):
  --unit LIST         units by ID: 3, or a list like 1,3,5-8, in that order
  --all               every unit in turn, one result per unit
  --broadcast         every unit at once in one frame; nothing answers

Output:
  --json              one JSON line per unit as it settles, then a summary line
                      (schema 1, see novu-cli(1))
  --quiet             nothing when all went well: no progress, no "answered"
                      lines, no summary; what was read and what failed
                      still show (--json lines are kept)
  --trace             every frame sent and received, on standard error
  --wait MS           raw: how long to wait for what comes back (default 1000)
  --help              this text; COMMAND --help shows that command's usage
  --version           the program's version

Commands:
  power on|off                  switch units on or off
  input dvi|pc|video            select the input
  status                        the decoded status of each unit
  picture                       the twenty picture values
  picture set NAME VALUE        one picture value
  tracking                      the four tracking values (a unit on PC)
  tracking set NAME VALUE       one tracking value
  tracking auto                 automatic tracking
  info                          the information command
  pattern red|green|blue|white|screen
  colortemp normal|studio
  fan auto|full|check|uncheck
  offset on|off                 global offset
  autopower on|off
  overscan on|off               DTV over-scan
  overtemp on|off               over-temperature power down
  converter [--id N] [--channel 1|2|all] SUBCOMMAND
                                the DVI converter (novu-cli converter --help)
  raw HEX...                    send bytes as they are, show what comes back
  monitor                       show every frame until interrupted or the
                                end of input; lines typed on standard input
                                run as commands
  script [--keep-going] FILE|-  the commands of a file, one per line, on one
                                link (novu-cli script --help)
  help [COMMAND]                this text, or one command's usage

Exit status: 0 every addressed unit answered, 2 usage error (nothing sent),
3 the link could not be opened, is in use by another program, or was lost,
4 some unit stayed silent after all its transmissions, 130 and 143 stopped by
SIGINT or SIGTERM, 1 any other failure (an output that cannot be written, the
--timeout passed).
)";

// Usage text for one command, looked up by its exact word. A null text marks a command whose help
// is built when asked for, as picture's is.
struct HelpEntry {
    const char* name;
    const char* text;
};

// clang-format off
const HelpEntry HelpEntries[] = {
    {"power", "usage: novu-cli [OPTIONS] power on|off\n"
              "Switches units on or off; with --all the units are addressed in turn,\n"
              "350 ms apart.\n"},
    {"input", "usage: novu-cli [OPTIONS] input dvi|pc|video\n"
              "With --all every unit of the wall takes the input, each on its own, as\n"
              "the console's PLAY does; with --unit N only that unit; with --broadcast\n"
              "one frame for the whole wall.\n"},
    {"status", "usage: novu-cli [OPTIONS] status\n"
               "Power, input, resolution, global offset, colour temperature, auto power,\n"
               "fan mode, temperatures, fan health, firmware, IP serial number and\n"
               "elapsed hours of each addressed unit. No broadcast form.\n"},
    {"picture", nullptr},
    {"tracking", "usage: novu-cli [OPTIONS] tracking\n"
                 "       novu-cli [OPTIONS] tracking set NAME VALUE\n"
                 "       novu-cli [OPTIONS] tracking auto\n"
                 "Tracking applies to a unit on the PC input; another unit does not\n"
                 "answer the read. NAME and its range:\n"
                 "  frequency -50..50, phase 0..63, line-start -23..10, pixel-start -50..40\n"
                 "Reading and setting have no broadcast form; auto follows the addressing.\n"},
    {"info", "usage: novu-cli [OPTIONS] info\n"},
    {"pattern", "usage: novu-cli [OPTIONS] pattern red|green|blue|white|screen\n"},
    {"colortemp", "usage: novu-cli [OPTIONS] colortemp normal|studio\n"},
    {"fan", "usage: novu-cli [OPTIONS] fan auto|full|check|uncheck\n"},
    {"offset", "usage: novu-cli [OPTIONS] offset on|off\n"},
    {"autopower", "usage: novu-cli [OPTIONS] autopower on|off\n"},
    {"overscan", "usage: novu-cli [OPTIONS] overscan on|off\n"},
    {"overtemp", "usage: novu-cli [OPTIONS] overtemp on|off\n"},
    {"converter",
     "usage: novu-cli [LINK OPTIONS] converter [--id N] [--channel 1|2|all] SUBCOMMAND\n"
     "The DVI converter with ID N (1..9, default 1), channel DVIC1 (1, the\n"
     "default), DVIC2 (2) or both (all). SUBCOMMAND:\n"
     "  status                                 input, resolutions, modes, firmware\n"
     "  input dvi|hdmi|hdsdi|pc|dtv|svideo|video\n"
     "  output CODE                            output resolution, CODE 1..18 or\n"
     "                                         WIDTHxHEIGHT@HZ (1706x960@60)\n"
     "  aspect 16:9|4:3|lb(16:9)|lbs(16:9)|14:9|lb(14:9)|lbs(14:9)\n"
     "  pattern                                read the test pattern and sync mode\n"
     "  pattern screen|white|red|green|blue|8-color|white(10%)|16-gray\n"
     "  sync lock|freerun\n"
     "  keylock on|off\n"
     "  osd up|down|left|right|set|info\n"
     "  pip                                    read the PIP settings\n"
     "  pip mode normal|pip|pbp\n"
     "  pip swap on|off\n"
     "  pip corner r/b|l/b|l/t|r/t|adjust\n"
     "  pip input dvi|hdmi|hdsdi|pc|dtv|s-video|video\n"
     "  pip h|v 0..100                         PIP position\n"
     "  picture                                read the picture values\n"
     "  picture set NAME VALUE                 brightness 0..100, contrast 0..100,\n"
     "                                         sharpness 0..28, color 0..100, tint 0..90\n"
     "  tracking                               read the tracking values\n"
     "  tracking set NAME VALUE                frequency -50..50, phase 0..63,\n"
     "                                         line-start -23..10, pixel-start -50..40\n"
     "  tracking auto\n"
     "  calibrate                              automatic calibration\n"
     "  default                                firmware default\n"},
    {"raw", "usage: novu-cli [LINK OPTIONS] [--wait MS] raw HEX...\n"
            "Sends the bytes as the data view does (no frame is added, nothing is\n"
            "resent) and shows what comes back within --wait milliseconds (default\n"
            "1000). HEX is a list of bytes: 02 42 02 01 01 03, 024202010103 or\n"
            "0x02 0x42 ...\n"
            "Exit status 4 when no answer frame came back.\n"},
    {"monitor", "usage: novu-cli [LINK OPTIONS] [--json] monitor\n"
                "Keeps the link open and shows every frame in both directions, decoded\n"
                "where the console can, until interrupted (Ctrl+C). Each line typed on\n"
                "standard input runs as a command with the program's own syntax, for\n"
                "example: power on --all, status --unit 2, raw 02 42 02 01 01 03.\n"},
    {"help", "usage: novu-cli help [COMMAND]\n"},
    {"script", "usage: novu-cli [LINK OPTIONS] [--keep-going] script FILE|-\n"
               "Runs the lines of FILE (- for standard input) on one link, opened once.\n"
               "A line holds the arguments of one command as they would follow the link\n"
               "options (--unit 3 power on), or sleep SECONDS; # starts a comment. Every\n"
               "line is checked before the first runs: one that is refused is named and\n"
               "nothing is sent (exit status 2). Each command's results are followed by\n"
               "a line with its exit status. Without\n"
               "--keep-going the first failing line ends the script; the exit status is\n"
               "that of the first line that failed, 0 when none did.\n"},
};
// clang-format on

std::string PictureHelp() {
    // Built at run time because the ranges come from PictureRows, the same table the parser checks
    // values against. A changed range therefore shows up in the help without an edit here.
    std::string text = "usage: novu-cli [OPTIONS] picture\n"
                       "       novu-cli [OPTIONS] picture set NAME VALUE\n"
                       "NAME and its range (names compare without case, '-' or '_'):\n";
    for (std::size_t i = 0; i < PictureRows.size(); ++i) {
        char line[96];
        // Names and ranges are two tables joined by index, so they must keep the same order. A
        // line longer than 95 characters would be cut and lose its line break.
        std::snprintf(line, sizeof line, "  %-18s %d..%d\n", wall::PictureSettingNames[i].word,
                      PictureRows[i].range.min, PictureRows[i].range.max);
        text += line;
    }
    text += "brightness, contrast, sharpness, dimming and gamma follow the addressing,\n"
            "--broadcast included; the other rows go to one unit at a time.\n";
    return text;
}

// ---------------------------------------------------------------------------
// Parsing

struct Failure {
    // Held without the program's name and without a final line break, both of which Error adds.
    std::string message;
    std::string topic; // the command whose usage applies; empty for the general one
};

// Reads a signed decimal number that must fill the whole text. Spaces, trailing characters as in
// 5x, a lone plus and a number too large for long long all give nullopt, so callers have one
// failure to report and check the range themselves.
std::optional<long long> WholeNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a minus but not a plus, so the plus is stepped over first.
    if (*first == '+') {
        ++first;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Three separate failures: no digits or an overflow, something left after the digits, and
    // nothing at all after a plus.
    if (ec != std::errc{} || end != last || first == last) {
        return std::nullopt;
    }
    return value;
}

// The form used in messages, for example -50..50.
std::string RangeText(ValueRange r) {
    return std::to_string(r.min) + ".." + std::to_string(r.max);
}

// A value for a row of range r, as the console's value rows take it.
std::optional<int> RowValue(std::string_view text, ValueRange r) {
    // "+40" is how a script may well write a positive tracking value.
    if (text.size() > 1 && text[0] == '+' && std::isdigit(static_cast<unsigned char>(text[1]))) {
        // Dropped just ahead of a digit, so a lone plus or a plus before a minus reaches the row
        // check as typed.
        text.remove_prefix(1);
    }
    const RowRequest req = RequestRowValue(text, 0, r, RowText::Whole);
    // Any verdict but Accepted becomes nullopt, whatever value came with it, and the caller then
    // names the permitted range.
    if (req.verdict != RowVerdict::Accepted) {
        return std::nullopt;
    }
    return req.value;
}

// Joins names for a message, as in lock, freerun. The explicit conversion lets one template serve
// string_view, string and C string lists; an empty list gives empty text.
template <typename List> std::string Choices(const List& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) {
            out += ", ";
        }
        out += std::string(n);
    }
    return out;
}

// Index of word among choices, compared as NormalisedName does.
template <typename List>
std::optional<std::size_t> Pick(std::string_view word, const List& choices) {
    // The typed word is normalised once and each choice as it is compared. The first match wins,
    // so two choices that normalise alike would hide the second. Callers use the returned index to
    // reach a parallel table or as the value of a command.
    const std::string key = NormalisedName(word);
    std::size_t i = 0;
    for (const auto& c : choices) {
        if (NormalisedName(std::string_view(c)) == key) {
            return i;
        }
        ++i;
    }
    return std::nullopt;
}

// Parses one argument list and is then spent: options, words and seen names pile up in the
// members, so a second Run on the same object would start from the leftovers of the first.
class Parser {
  public:
    // Keeps a reference and no copy, so the vector must outlive the parser.
    explicit Parser(const std::vector<std::string>& args) : m_args(args) {}

    // Decides the outcome in a fixed order: bad option, version, help, then the command itself.
    // Options may stand before or after the command words, because all of them are read before any
    // word is looked at.
    Parsed Run() {
        Parsed parsed;
        // Comes first even for help, so an unknown option next to --help is reported as an error.
        if (!ReadOptions()) {
            return Error();
        }
        // Wins over --help and over any command words, which are not checked in that case.
        if (m_version) {
            parsed.outcome = ParseOutcome::Version;
            return parsed;
        }
        if (m_words.empty() || m_words[0] == "help") {
            // No words and no --help is the one case here that counts as an error. A plain --help,
            // or the help command, succeeds.
            parsed.outcome = m_words.empty() && !m_help ? ParseOutcome::Error : ParseOutcome::Help;
            // Words after the topic are ignored: help power on shows the usage of power.
            const std::string topic = m_words.size() > 1 ? m_words[1] : "";
            // CommandHelp returns empty text for a command it does not know, which serves as the
            // test for existence.
            if (!topic.empty() && CommandHelp(topic).empty()) {
                m_failure = {"no command '" + topic + "'", ""};
                return Error();
            }
            parsed.text = topic.empty() ? GeneralHelp() : CommandHelp(topic);
            // The full general help is printed in place of the short hint Error would give. The
            // outcome is already set to Error above, so the caller can still tell it from
            // requested help.
            if (m_words.empty() && !m_help) {
                parsed.text = "novu-cli: no command given\n" + GeneralHelp();
            }
            return parsed;
        }
        // COMMAND --help explains the command even when its arguments are missing or wrong, so
        // this must come before ReadCommand.
        if (m_help) {
            parsed.outcome = ParseOutcome::Help;
            parsed.text = CommandHelp(m_words[0]);
            if (parsed.text.empty()) {
                m_failure = {"no command '" + m_words[0] + "'", ""};
                return Error();
            }
            return parsed;
        }
        // ReadCommand has to succeed first: CheckCombination judges by the shape and mode it
        // stored, which would otherwise still be the initial ones.
        if (!ReadCommand() || !CheckCombination()) {
            return Error();
        }
        parsed.outcome = ParseOutcome::Run;
        // Filled in on success alone, so an error or help result carries no half-read request.
        parsed.request = m_request;
        return parsed;
    }

  private:
    // Formats the stored failure: the message behind the program's name, the usage of the command
    // concerned if there is one, and a closing hint.
    Parsed Error() {
        Parsed parsed;
        parsed.outcome = ParseOutcome::Error;
        parsed.text = "novu-cli: " + m_failure.message + "\n";
        // A failure with no topic, or with a topic that has no help text, adds no usage.
        const std::string usage = m_failure.topic.empty() ? "" : CommandHelp(m_failure.topic);
        if (!usage.empty()) {
            parsed.text += usage;
        }
        parsed.text += "(novu-cli --help lists every option and command)\n";
        return parsed;
    }

    // Returns false in every case so that a caller can report and leave in one statement. A later
    // call overwrites an earlier one, so a caller must stop at its first failure to keep the right
    // message.
    bool Fail(std::string message, std::string topic = {}) {
        m_failure = {std::move(message), std::move(topic)};
        return false;
    }

    std::string Topic() const { return m_words.empty() ? "" : m_words[0]; }

    // Splits the arguments in one pass: options go straight into the request, all else is
    // collected in order as command words.
    bool ReadOptions() {
        bool onlyWords = false;
        for (std::size_t i = 0; i < m_args.size(); ++i) {
            const std::string& arg = m_args[i];
            // Four things count as words: anything after a bare double dash, a lone dash (standard
            // input for script), text without a leading dash, and a dash followed by a digit. The
            // last lets a negative value through, as in tracking set line-start -23.
            if (onlyWords || arg.size() < 2 || arg[0] != '-' ||
                std::isdigit(static_cast<unsigned char>(arg[1]))) {
                m_words.push_back(arg);
                continue;
            }
            // Consumed and not kept as a word; from here on even text with a leading dash is a
            // word.
            if (arg == "--") {
                onlyWords = true;
                continue;
            }
            std::string name = arg;
            std::optional<std::string> inlineValue;
            // Split at the first equals sign, so the value may contain further ones. Short options
            // are left whole: -h=x stays one name and ends up unknown.
            if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
            // Called just by options that need a value, because without an inline value it moves i
            // past the next argument. A second call for the same option would swallow another
            // argument. Whatever follows is taken, even if it looks like an option: in --size
            // --json the text --json becomes the size and is refused. An empty inline value is
            // returned as empty text, not as missing.
            auto value = [&]() -> std::optional<std::string> {
                if (inlineValue) {
                    return inlineValue;
                }
                if (i + 1 < m_args.size()) {
                    return m_args[++i];
                }
                return std::nullopt;
            };
            if (!ReadOption(name, value, inlineValue.has_value())) {
                return false;
            }
        }
        return true;
    }

    // Applies one option to the request, or records why it cannot. An option that takes a value
    // must call value exactly once; a flag must not call it, or it would eat the word behind it.
    // hasInline lets a flag refuse a form like --json=yes.
    template <typename ValueFn>
    bool ReadOption(const std::string& name, ValueFn value, bool hasInline) {
        // Options left out of this set have their own rule. --lan and --serial refuse a second
        // link by its kind, --wall may be repeated with different names, and a repeated flag sets
        // the same thing again.
        static const std::set<std::string> once{
            "--unit",    "--size",  "--retries", "--delay",
            "--wait",    "--id",    "--channel", "--connect-timeout",
            "--timeout", "--walls", "--gap"};
        // A second value would silently replace the first: the wrong unit
        // switched, the wrong wall driven.
        if (once.count(name) != 0 && !m_seen.insert(name).second) {
            return Fail(name + " is given twice" +
                        (name == "--unit" ? "; give a list instead: --unit 1,3,5-8" : ""));
        }
        auto flag = [&](bool& target) {
            if (hasInline) {
                return Fail(name + " takes no value");
            }
            target = true;
            return true;
        };
        // Shared by the options with a bounded whole number. A missing value and a bad one give
        // the same message, but just the bad one is quoted, as in: --gap takes milliseconds
        // 5..1000, not '3'.
        auto number = [&](const char* what, ValueRange range, std::optional<int>& target) {
            const auto text = value();
            const auto n = text ? WholeNumber(*text) : std::nullopt;
            if (!n || !range.Contains(*n)) {
                return Fail(name + " takes " + what + " " + RangeText(range) +
                            (text ? ", not '" + *text + "'" : ""));
            }
            // Written after the check, so a refused value leaves the field unset.
            target = int(*n);
            return true;
        };
        if (name == "--help" || name == "-h") {
            return flag(m_help);
        }
        if (name == "--version") {
            return flag(m_version);
        }
        if (name == "--json") {
            return flag(m_request.json);
        }
        if (name == "--quiet") {
            return flag(m_request.quiet);
        }
        if (name == "--trace") {
            return flag(m_request.trace);
        }
        if (name == "--keep-going") {
            return flag(m_request.keepGoing);
        }
        if (name == "--nominal-timing") {
            return flag(m_request.nominalTiming);
        }
        if (name == "--gap") {
            return number("milliseconds", {MinReadGapMs, MaxReadGapMs}, m_request.gapMs);
        }
        if (name == "--wall") {
            const auto wall = value();
            if (!wall || wall->empty()) {
                return Fail("--wall takes the name of a wall of the wall file, or all");
            }
            // Names are compared exactly as typed, so two spellings of one wall would both be
            // kept.
            if (std::find(m_request.walls.begin(), m_request.walls.end(), *wall) !=
                m_request.walls.end()) {
                return Fail("--wall " + *wall + " is given twice");
            }
            m_request.walls.push_back(*wall);
            return true;
        }
        if (name == "--walls") {
            const auto file = value();
            if (!file || file->empty()) {
                return Fail("--walls takes the path of a wall file");
            }
            m_request.wallFile = *file;
            return true;
        }
        if (name == "--all" || name == "--broadcast") {
            // The flag helper is used just for its refusal of an inline value; the choice itself
            // is one of several addressings and is stored by SetAddressing.
            bool dummy = false;
            if (!flag(dummy)) {
                return false;
            }
            return SetAddressing(name == "--all" ? Addressing::All : Addressing::Broadcast, name);
        }
        if (name == "--unit") {
            // The list is checked before the conflict with other addressing options, so a
            // malformed list is the error that gets reported.
            return ReadUnits(value()) && SetAddressing(Addressing::Unit, name);
        }
        if (name == "--connect-timeout") {
            return number("milliseconds", {1, 600000}, m_request.connectTimeoutMs);
        }
        if (name == "--timeout") {
            // Read in seconds into a local first, so that the range and the message are in the
            // unit the user typed.
            std::optional<int> seconds;
            if (!number("seconds", {1, 86400}, seconds)) {
                return false;
            }
            // The largest value, 86400 seconds, becomes 86400000 ms, which fits in a 32-bit int.
            m_request.timeoutMs = *seconds * 1000;
            return true;
        }
        if (name == "--lan") {
            return ReadLan(value());
        }
        if (name == "--serial") {
            const auto device = value();
            if (!device || device->empty()) {
                return Fail("--serial takes a device path or a COM name");
            }
            // Just upper-case COM followed by something is treated as a port name, and then the
            // rest must be a number in range. COM1x is refused here, while com1 is taken as a
            // device path.
            if (device->size() > 3 && device->compare(0, 3, "COM") == 0) {
                const auto n = WholeNumber(std::string_view(*device).substr(3));
                if (!n || *n < 1 || *n > MaxComPort) {
                    return Fail("--serial: the COM names are COM1..COM" +
                                std::to_string(MaxComPort) + ", not '" + *device + "'");
                }
            }
            // FromConfig stands for no link given yet, so any other kind means that --lan or
            // --serial came before.
            if (m_request.link.kind != LinkOption::Kind::FromConfig) {
                return Fail("give one link: --lan or --serial, once");
            }
            m_request.link.kind = LinkOption::Kind::Serial;
            // Stored as typed, a COM name included; it is not turned into a device path at this
            // point.
            m_request.link.device = *device;
            return true;
        }
        if (name == "--size") {
            return ReadSize(value());
        }
        if (name == "--retries") {
            return number("a count", {RetryFieldMin, RetryFieldMax}, m_request.retries);
        }
        if (name == "--delay") {
            return number("milliseconds", {DelayFieldMin, DelayFieldMax}, m_request.delay);
        }
        if (name == "--wait") {
            return number("milliseconds", {1, 600000}, m_request.waitMs);
        }
        if (name == "--id") {
            return number("a converter ID", {1, 9}, m_request.converterId);
        }
        if (name == "--channel") {
            const auto text = value();
            if (text && (*text == "1" || *text == "2" || *text == "all")) {
                m_request.channel = *text == "1"   ? ChannelDvic1
                                    : *text == "2" ? ChannelDvic2
                                                   : ChannelBoth;
                return true;
            }
            return Fail("--channel takes 1, 2 or all" +
                            (text ? ", not '" + *text + "'" : std::string()),
                        "converter");
        }
        // Reached when no name above matched. Any value behind the unknown option has not been
        // consumed, but parsing ends here anyway.
        return Fail("unknown option " + name);
    }

    // "3", "1,3,5-8": unit IDs 1..100, each once.
    bool ReadUnits(const std::optional<std::string>& text) {
        const std::string bad =
            "--unit takes a unit ID 1.." + std::to_string(MaxCliUnits) + ", or a list like 1,3,5-8";
        if (!text || text->empty()) {
            return Fail(bad);
        }
        std::vector<int> units;
        std::size_t start = 0;
        // The comparison includes the end of the text on purpose. After a trailing comma, as in
        // 1,3, start equals the size, so one more, empty item is read and refused. After a normal
        // last item start is one past the size and the loop ends.
        while (start <= text->size()) {
            // A missing comma yields npos, which min turns into the end of the text.
            const std::size_t comma = std::min(text->find(',', start), text->size());
            const std::string_view item = std::string_view(*text).substr(start, comma - start);
            const std::size_t dash = item.find('-');
            const auto first = WholeNumber(item.substr(0, dash));
            // A single ID is a range of one. A leading dash, as in -3, leaves the first number
            // empty and is refused below.
            const auto last =
                dash == std::string_view::npos ? first : WholeNumber(item.substr(dash + 1));
            // Testing the low end against 1, the high end against the limit and their order bounds
            // both numbers, and with them the length of the loop that follows.
            if (!first || !last || *first < 1 || *last > MaxCliUnits || *first > *last) {
                return Fail(bad + ", not '" + *text + "'");
            }
            for (long long id = *first; id <= *last; ++id) {
                // Overlaps count as well: 5-8,6 is refused at the 6. The list keeps the typed
                // order, so 1,3,5-8 gives 1, 3, 5, 6, 7, 8.
                if (std::find(units.begin(), units.end(), int(id)) != units.end()) {
                    return Fail("--unit names unit " + std::to_string(id) + " twice");
                }
                units.push_back(int(id));
            }
            start = comma + 1;
        }
        m_request.units = units;
        // The single unit mirrors the first of the list, which cannot be empty here because each
        // item accepted adds at least one ID.
        m_request.unit = units.front();
        return true;
    }

    // The same choice made again is accepted, so --all twice passes; a different one is refused,
    // whichever comes first. --unit given twice has already been stopped before this.
    bool SetAddressing(Addressing a, const std::string& name) {
        if (m_request.addressing != Addressing::Default && m_request.addressing != a) {
            return Fail("give one of --unit, --all and --broadcast (" + name +
                        " came after another)");
        }
        m_request.addressing = a;
        return true;
    }

    bool ReadLan(const std::optional<std::string>& text) {
        // Covers a repeated --lan as well as a --serial given earlier.
        if (m_request.link.kind != LinkOption::Kind::FromConfig) {
            return Fail("give one link: --lan or --serial, once");
        }
        if (!text) {
            return Fail("--lan takes HOST[:PORT], a host name or a dotted IPv4 address");
        }
        std::string host = *text;
        uint16_t port = DefaultLanPort;
        // Split at the first colon. A colon with nothing behind it gives an empty port and is
        // refused, and so is text with a second colon, since the rest is then no number.
        if (const auto colon = text->find(':'); colon != std::string::npos) {
            host = text->substr(0, colon);
            const auto n = WholeNumber(std::string_view(*text).substr(colon + 1));
            if (!n || *n < 1 || *n > 65535) {
                return Fail("--lan: the port must be 1..65535, not '" + text->substr(colon + 1) +
                            "'");
            }
            // The range check above makes the cast to 16 bits lossless.
            port = uint16_t(*n);
        }
        // A host name is resolved when the link opens, as the wall file's
        // are; digits and dots alone are an address, and a wrong one is a
        // typing mistake, not a name to look up.
        const bool numeric = host.find_first_not_of("0123456789.") == std::string::npos;
        // Three refusals: no host before the colon, digits and dots that do not form an address,
        // and characters that show a path, a URL or a user name was pasted.
        if (host.empty() || (numeric && !IsDottedIpv4(host)) ||
            host.find_first_of(" /\\@") != std::string::npos) {
            return Fail("--lan takes a host name or a dotted IPv4 address like 127.0.0.1, not '" +
                        host + "'");
        }
        // The device, the last member, stays empty for a TCP link.
        m_request.link = {LinkOption::Kind::Lan, host, port, {}};
        return true;
    }

    bool ReadSize(const std::optional<std::string>& text) {
        const std::string bad = "--size takes CxR, C columns by R rows, each 1..15 and at most " +
                                std::to_string(MaxCliUnits) + " units";
        if (!text) {
            return Fail(bad);
        }
        // Either case of the letter separates columns from rows: 3x2 is three columns by two rows.
        // A second x ends up in the rows part and makes it invalid.
        const auto x = text->find_first_of("xX");
        if (x == std::string::npos) {
            return Fail(bad + ", not '" + *text + "'");
        }
        const auto c = WholeNumber(std::string_view(*text).substr(0, x));
        const auto r = WholeNumber(std::string_view(*text).substr(x + 1));
        // Both sides are known to be within 1..15 before they are multiplied. The product still
        // needs its own test: 10x10 is exactly the limit of 100, while 15x15 would be 225.
        if (!c || !r || *c < 1 || *c > 15 || *r < 1 || *r > 15 || *c * *r > MaxCliUnits) {
            return Fail(bad + ", not '" + *text + "'");
        }
        // Columns and rows are set together, which is why CheckCombination can test columns alone
        // to learn whether a size was given.
        m_request.columns = int(*c);
        m_request.rows = int(*r);
        return true;
    }

    // ---- commands: the words pick a command of the wall's table

    bool Expect(std::size_t count, const char* what) {
        // The count includes the command word itself, so power on needs 2. Too few words are
        // answered with what is missing, too many with the first surplus word and the one before
        // it. The count must be at least 1 for that.
        if (m_words.size() < count) {
            return Fail(std::string("'") + m_words[0] + "' needs " + what, Topic());
        }
        if (m_words.size() > count) {
            return Fail("unexpected '" + m_words[count] + "' after '" + m_words[count - 1] + "'",
                        Topic());
        }
        return true;
    }

    // Joins the words from an index to the end with single spaces, for messages.
    std::string Words(std::size_t from = 0) const {
        std::string out;
        for (std::size_t i = from; i < m_words.size(); ++i) {
            if (!out.empty()) {
                out += ' ';
            }
            out += m_words[i];
        }
        return out;
    }

    // Replaces just the recipe part of the command and leaves the mode and the other members as
    // they were. Returns true so that it can close a chain of checks with the logical and.
    bool Take(wall::CommandRecipe recipe) {
        static_cast<wall::CommandRecipe&>(m_cmd) = std::move(recipe);
        return true;
    }

    // A command word with fixed choices, each a row of the table.
    bool Choice() {
        // The rows drive both the matching and the text of the refusals, so a choice added to the
        // table is accepted and listed without a change here.
        const auto rows = wall::ChoicesOf(m_words[0]);
        std::string list;
        for (const wall::ChoiceRow* r : rows) {
            list += list.empty() ? r->word : std::string("|") + r->word;
        }
        // Checked before the second word is read below, which may not exist.
        if (!Expect(2, list.c_str())) {
            return false;
        }
        for (const wall::ChoiceRow* r : rows) {
            if (NormalisedName(m_words[1]) == NormalisedName(r->word)) {
                return Take(wall::ChoiceCommand(*r));
            }
        }
        return Fail("'" + m_words[0] + "' takes " + list + ", not '" + m_words[1] + "'", Topic());
    }

    // Dispatches on the first word, which Run has made sure exists. Each branch checks its own
    // word count and then stores a recipe with Take or a mode with Own.
    bool ReadCommand() {
        const std::string& verb = m_words[0];
        bool ok = false;
        // Asked first, so every command with a fixed list of words in the wall's table is handled
        // without a branch of its own.
        if (!wall::ChoicesOf(verb).empty()) {
            ok = Choice();
        } else if (verb == "input") {
            ok = ReadInput();
        } else if (verb == "status") {
            // The text for missing words is empty because the command word alone already satisfies
            // a count of 1; just surplus words can fail here.
            ok = Expect(1, "") && Take(wall::StatusCommand());
        } else if (verb == "picture") {
            ok = ReadPicture();
        } else if (verb == "tracking") {
            ok = ReadTracking();
        } else if (verb == "info") {
            ok = Expect(1, "") && Take(wall::InfoCommand());
        } else if (verb == "converter") {
            ok = ReadConverter();
        } else if (verb == "raw") {
            ok = ReadRaw();
        } else if (verb == "monitor") {
            ok = Expect(1, "") && Own(Mode::Monitor, "monitor");
        } else if (verb == "script") {
            ok = Expect(2, "FILE, or - for standard input") &&
                 Own(Mode::Script, "script " + m_words[1]);
            // Without the test a bare script would read a second word that is not there.
            m_request.scriptFile = ok ? m_words[1] : "";
        } else {
            return Fail("no command '" + verb + "'");
        }
        if (ok) {
            // Copied into the request once the command is complete, never half filled.
            m_request.command = m_cmd;
        }
        return ok;
    }

    // One of the program's own modes: nothing of the wall's table.
    bool Own(Mode mode, std::string name) {
        // With no shape, the tests in CheckCombination for converter, raw and per-unit commands do
        // not match, and the mode alone decides what is allowed.
        m_cmd.shape = Shape::None;
        m_cmd.mode = mode;
        m_cmd.name = std::move(name);
        return true;
    }

    bool ReadInput() {
        // The temporary string lives until the whole condition has been evaluated, so its pointer
        // stays valid during the call.
        if (!Expect(2, wall::InputChoices("", "|", "|").c_str())) {
            return false;
        }
        const auto input = wall::InputFromWord(m_words[1]);
        if (!input) {
            return Fail("'input' takes " + wall::InputChoices() + ", not '" + m_words[1] + "'",
                        "input");
        }
        return Take(wall::InputCommand(*input));
    }

    // NAME VALUE of a value row: the row's index, or a refusal naming the
    // names or the range.
    template <typename Names, typename Rows>
    std::optional<std::pair<std::size_t, int>> RowAndValue(const Names& names, const Rows& rows,
                                                           const char* what, const char* topic) {
        // Reads words 2 and 3, so the caller must have checked for four words first. The index
        // found in the names is used on the rows, which have to be in the same order.
        const auto index = wall::FindName(m_words[2], names);
        if (!index) {
            // The result of Fail is dropped because this method reports through an empty optional;
            // the callers turn that into false without a message of their own.
            Fail(std::string("no ") + what + " value '" + m_words[2] + "'; the names are " +
                     wall::NameChoices(names),
                 topic);
            return std::nullopt;
        }
        const ValueRange range = rows[*index].range;
        const auto value = RowValue(m_words[3], range);
        if (!value) {
            Fail(std::string(names[*index].word) + " takes a whole number " + RangeText(range) +
                     ", not '" + m_words[3] + "'",
                 topic);
            return std::nullopt;
        }
        return std::pair{*index, *value};
    }

    bool ReadPicture() {
        // Alone, the word reads the values; with set it writes one of them.
        if (m_words.size() == 1) {
            return Take(wall::PictureReadCommand());
        }
        if (m_words[1] != "set") {
            return Fail("'picture' takes nothing, or set NAME VALUE; not '" + m_words[1] + "'",
                        "picture");
        }
        if (!Expect(4, "set NAME VALUE")) {
            return false;
        }
        const auto row = RowAndValue(wall::PictureSettingNames, PictureRows, "picture", "picture");
        // An empty row has already left its message, so false is passed up and no recipe is
        // stored.
        return row && Take(wall::PictureSetCommand(row->first, row->second));
    }

    bool ReadTracking() {
        if (m_words.size() == 1) {
            return Take(wall::TrackingReadCommand());
        }
        if (m_words[1] == "auto") {
            // Handled ahead of set because it has its own word count: two words instead of four.
            return Expect(2, "auto") && Take(wall::TrackingAutoCommand());
        }
        if (m_words[1] != "set") {
            return Fail("'tracking' takes nothing, set NAME VALUE, or auto; not '" + m_words[1] +
                            "'",
                        "tracking");
        }
        if (!Expect(4, "set NAME VALUE")) {
            return false;
        }
        const auto row =
            RowAndValue(wall::TrackingSettingNames, TrackingRows, "tracking", "tracking");
        return row && Take(wall::TrackingSetCommand(row->first, row->second));
    }

    // ---- converter

    template <std::size_t N>
    bool ConverterPick(std::size_t at, const std::array<std::string_view, N>& texts, uint8_t code) {
        // at is the position of the chosen word, which must be the last one. For converter pip
        // swap on it is 3, and four words are required.
        if (m_words.size() != at + 1) {
            return Fail("'converter " + Words(1) + "' needs one of " + Choices(texts), "converter");
        }
        const auto i = Pick(m_words[at], texts);
        if (!i) {
            // Quotes the words before the choice, here pip swap, and then the rejected word by
            // itself.
            return Fail("'converter " + Words(1, at) + "' takes one of " + Choices(texts) +
                            ", not '" + m_words[at] + "'",
                        "converter");
        }
        // The index in texts is passed on as the value of the command, so the order of those
        // arrays matters and must not be changed for looks. The command's name uses the table's
        // spelling and not the one typed.
        return Take(
            wall::ConverterCommand(code, Words(1, at) + " " + std::string(texts[*i]), int(*i)));
    }

    // The end index is excluded, and an index beyond the last word is harmless.
    std::string Words(std::size_t from, std::size_t to) const {
        std::string out;
        for (std::size_t i = from; i < to && i < m_words.size(); ++i) {
            out += out.empty() ? m_words[i] : " " + m_words[i];
        }
        return out;
    }

    bool ConverterValueRow(std::size_t nameAt, std::initializer_list<uint8_t> codes,
                           const char* group) {
        // Exactly a name and a value must follow, counted from where the name is expected.
        if (m_words.size() != nameAt + 2) {
            return Fail("'converter " + Words(1, nameAt) + "' needs NAME VALUE", "converter");
        }
        std::vector<const wall::ConverterSetting*> rows;
        std::vector<std::string> names;
        // Picks the settings of one group out of the common table by command code. The two lists
        // are filled in step, so an index found in the names also fits the rows.
        for (const wall::ConverterSetting& r : wall::ConverterSettings) {
            if (std::find(codes.begin(), codes.end(), r.row->Command) != codes.end()) {
                rows.push_back(&r);
                names.push_back(r.name.word);
            }
        }
        const auto i = Pick(m_words[nameAt], names);
        if (!i) {
            return Fail(std::string("no converter ") + group + " value '" + m_words[nameAt] +
                            "'; the names are " + Choices(names),
                        "converter");
        }
        // The lead gives the command its full name: for converter picture set it is the words
        // picture set and a space.
        return ConverterRowValue(*rows[*i], m_words[nameAt + 1], Words(1, nameAt) + " ");
    }

    // The last step for the named settings and for the two pip positions, which pass an empty
    // lead.
    bool ConverterRowValue(const wall::ConverterSetting& r, const std::string& text,
                           const std::string& lead) {
        const auto value = RowValue(text, r.row->Range);
        if (!value) {
            return Fail(std::string(r.name.word) + " takes a whole number " +
                            RangeText(r.row->Range) + ", not '" + text + "'",
                        "converter");
        }
        return Take(wall::ConverterSettingCommand(r, *value, lead));
    }

    bool ReadConverter() {
        if (m_words.size() < 2) {
            return Fail("'converter' needs a subcommand", "converter");
        }
        // Normalised like the other converter words, whereas the main command word has to match
        // exactly.
        const std::string sub = NormalisedName(m_words[1]);
        const std::size_t n = m_words.size();
        // Used where at least count words are known to be present. A mismatch can then just mean a
        // surplus word, so the one at count exists and can be quoted.
        auto only = [&](std::size_t count) {
            if (n != count) {
                return Fail("unexpected '" + m_words[count] + "' after '" + Words(0, count) + "'",
                            "converter");
            }
            return true;
        };
        if (sub == "status") {
            return only(2) && Take(wall::ConverterReadCommand(Reading::ConverterStatus));
        }
        if (sub == "input") {
            std::vector<std::string_view> names;
            for (const InputMode& m : InputModes) {
                names.push_back(m.Text);
            }
            // The word is looked up just when exactly one follows. A missing word, a surplus one
            // and an unknown one share the refusal below, but just the unknown one is quoted.
            const auto i = n == 3 ? Pick(m_words[2], names) : std::nullopt;
            if (!i) {
                return Fail("'converter input' takes one of " + Choices(names) +
                                (n == 3 ? ", not '" + m_words[2] + "'" : std::string()),
                            "converter");
            }
            return Take(wall::ConverterInputCommand(InputModes[*i]));
        }
        if (sub == "output") {
            return n == 3 ? ReadOutput(m_words[2])
                          : Fail("'converter output' needs a code 1..18 or WIDTHxHEIGHT@HZ",
                                 "converter");
        }
        if (sub == "aspect") {
            return ConverterPick(2, AspectCodeTexts, Dvi::AspectRatio);
        }
        if (sub == "pattern") {
            if (n == 2) {
                return Take(wall::ConverterReadCommand(Reading::ConverterPattern));
            }
            return ConverterPick(2, PatternCodeTexts, Dvi::TestPatternMode);
        }
        if (sub == "sync") {
            // These are two separate command codes and not one code with a value, so
            // ConverterPick, which sends an index, does not fit.
            static constexpr std::array<std::string_view, 2> names{"lock", "freerun"};
            if (n != 3 || !Pick(m_words[2], names)) {
                return Fail("'converter sync' takes lock or freerun", "converter");
            }
            // The lookup cannot come back empty here, because the condition above has already
            // returned for that case.
            const bool lock = *Pick(m_words[2], names) == 0;
            return Take(wall::ConverterCommand(lock ? Dvi::LockMode : Dvi::FreeRunMode,
                                               lock ? "sync lock" : "sync freerun"));
        }
        if (sub == "keylock") {
            return ConverterPick(2, KeyLockCodeTexts, Dvi::KeyLockMode);
        }
        if (sub == "osd") {
            std::vector<const char*> names;
            for (const wall::OsdKey& k : wall::OsdKeys) {
                names.push_back(k.word);
            }
            const auto i = n == 3 ? Pick(m_words[2], names) : std::nullopt;
            if (!i) {
                return Fail("'converter osd' takes one of " + Choices(names), "converter");
            }
            // The index is the position in OsdKeys because the names were collected from it in
            // order.
            const wall::OsdKey& key = wall::OsdKeys[*i];
            return Take(wall::ConverterCommand(key.code, "osd " + std::string(key.word)));
        }
        if (sub == "pip") {
            return ReadPip();
        }
        if (sub == "picture") {
            if (n == 2) {
                return Take(wall::ConverterReadCommand(Reading::ConverterPicture));
            }
            if (NormalisedName(m_words[2]) != "set") {
                return Fail("'converter picture' takes nothing, or set NAME VALUE", "converter");
            }
            // The word after set is at index 3. Just these five codes are offered, so a tracking
            // name typed here is refused with the list of picture names.
            return ConverterValueRow(
                3, {Dvi::Brightness, Dvi::Contrast, Dvi::Sharpness, Dvi::Color, Dvi::Tint},
                "picture");
        }
        if (sub == "tracking") {
            if (n == 2) {
                return Take(wall::ConverterReadCommand(Reading::ConverterTracking));
            }
            if (NormalisedName(m_words[2]) == "auto") {
                // Three words are certain at this point, as the form with two has returned above.
                return only(3) && Take(wall::ConverterCommand(Dvi::TrackingAuto, "tracking auto"));
            }
            if (NormalisedName(m_words[2]) != "set") {
                return Fail("'converter tracking' takes nothing, set NAME VALUE, or auto",
                            "converter");
            }
            return ConverterValueRow(3,
                                     {Dvi::TrackingManualFrequency, Dvi::TrackingManualPhase,
                                      Dvi::TrackingManualLineStart, Dvi::TrackingManualPixelStart},
                                     "tracking");
        }
        if (sub == "calibrate") {
            return only(2) && Take(wall::ConverterCommand(Dvi::AutoCalibration, "calibrate"));
        }
        if (sub == "default") {
            return only(2) && Take(wall::ConverterCommand(Dvi::FirmwareDefault, "default"));
        }
        return Fail("no converter subcommand '" + m_words[1] + "'", "converter");
    }

    bool ReadPip() {
        const std::size_t n = m_words.size();
        // Alone, the words read the settings. Below this a third word is present and can be read
        // without a check.
        if (n == 2) {
            return Take(wall::ConverterReadCommand(Reading::ConverterPip));
        }
        const std::string what = NormalisedName(m_words[2]);
        if (what == "mode") {
            return ConverterPick(3, PipModeCodeTexts, Dvi::PipMode);
        }
        if (what == "swap") {
            return ConverterPick(3, PipSwapCodeTexts, Dvi::PipSwapMode);
        }
        if (what == "corner") {
            return ConverterPick(3, CornerCodeTexts, Dvi::PipPosition);
        }
        if (what == "input") {
            return ConverterPick(3, PipInputCodeTexts, Dvi::PipInputSelect);
        }
        if (what == "h" || what == "v") {
            if (n != 4) {
                return Fail("'converter pip " + m_words[2] + "' needs a position 0..100",
                            "converter");
            }
            // Picked by position: the first two rows of ConverterSettings must stay the ones for h
            // and v, in that order.
            return ConverterRowValue(wall::ConverterSettings[what == "h" ? 0 : 1], m_words[3], "");
        }
        return Fail("no converter pip setting '" + m_words[2] + "'", "converter");
    }

    bool ReadOutput(const std::string& text) {
        const auto code = WholeNumber(text);
        // Codes start at 1, so 0 can stand for not found.
        int found = 0;
        if (code && *code >= 1 && *code <= OutputResolutionCodeCount) {
            // A number outside the codes, such as 99, goes on to the comparison with the names,
            // matches none of them and is answered with the whole list.
            found = int(*code);
        } else {
            // WIDTHxHEIGHT@HZ, with an optional p after the height (1920x1080p@60).
            for (int i = 0; i < OutputResolutionCodeCount && !found; ++i) {
                const OutputResolution& r = OutputResolutions[std::size_t(i)];
                // Both spellings come from the same row, so 1706x960@60 and 1706x960p@60 select
                // the same code.
                const std::string plain = std::to_string(r.Width) + "x" + std::to_string(r.Height) +
                                          "@" + std::to_string(r.Hz);
                const std::string progressive = std::to_string(r.Width) + "x" +
                                                std::to_string(r.Height) + "p@" +
                                                std::to_string(r.Hz);
                if (NormalisedName(text) == NormalisedName(plain) ||
                    NormalisedName(text) == NormalisedName(progressive)) {
                    // The code is the index plus one, which also ends the loop through its
                    // condition. The order of OutputResolutions therefore fixes the codes.
                    found = i + 1;
                }
            }
        }
        if (found == 0) {
            std::string list;
            for (int i = 0; i < OutputResolutionCodeCount; ++i) {
                const OutputResolution& r = OutputResolutions[std::size_t(i)];
                list += "  " + std::to_string(i + 1) + "  " + std::to_string(r.Width) + "x" +
                        std::to_string(r.Height) + "@" + std::to_string(r.Hz) + "\n";
            }
            // Given without a topic: the message brings its own list of codes, and the long
            // converter usage is not added to it.
            return Fail("'converter output' takes a code 1..18 or one of these, not '" + text +
                        "':\n" + list);
        }
        return Take(wall::ConverterOutputCommand(found));
    }

    bool ReadRaw() {
        std::vector<std::string> tokens(m_words.begin() + 1, m_words.end());
        std::string error;
        // All words after raw are handed over together, none at all included, and the message for
        // a refusal comes from the parser of the bytes.
        const auto bytes = ParseHexBytes(tokens, error);
        if (!bytes) {
            return Fail(error, "raw");
        }
        return Take(wall::RawCommand(*bytes));
    }

    // Options that only mean something with some commands.
    bool CheckCombination() {
        // The checks run in order and the first conflict is the one reported. They need the
        // command, so they cannot be made while the options are read.
        const Shape shape = m_cmd.shape;
        const Mode mode = m_cmd.mode;
        const bool converter = shape == Shape::Converter || shape == Shape::ConverterRead;
        if (!converter && (m_request.converterId || m_request.channel)) {
            // With both options given, --id is the one named.
            return Fail(std::string(m_request.converterId ? "--id" : "--channel") +
                        " is for converter commands");
        }
        if (m_request.keepGoing && mode != Mode::Script) {
            return Fail("--keep-going is for script");
        }
        // A wall from the wall file brings its own link and size, so a second source for either is
        // refused instead of one quietly winning.
        if (!m_request.walls.empty() && m_request.link.kind != LinkOption::Kind::FromConfig) {
            return Fail("--wall names its link in the wall file: give no --lan or --serial");
        }
        if (!m_request.walls.empty() && m_request.columns) {
            return Fail("--wall names its size in the wall file: give no --size");
        }
        if (!m_request.walls.empty() && mode == Mode::Monitor) {
            return Fail("monitor watches one link: give no --wall");
        }
        // Converter commands, raw bytes and the program's own modes have no units to address.
        // Default addressing is let through, since it means that none of the three options was
        // given.
        const bool unitless = converter || shape == Shape::Raw || mode != Mode::Command;
        if (unitless && m_request.addressing != Addressing::Default) {
            return Fail("--unit, --all and --broadcast do not apply to '" + m_words[0] + "'",
                        Topic());
        }
        if (m_request.waitMs && shape != Shape::Raw) {
            return Fail("--wait is for raw");
        }
        // A command of this shape goes to one unit at a time, so a single frame to the whole wall
        // cannot carry it. Commands of other shapes pass.
        if (m_request.addressing == Addressing::Broadcast && shape == Shape::PerUnit) {
            return Fail(
                "'" + m_cmd.name +
                    "' has no broadcast form: it goes to one unit at a time; use --unit N or --all",
                Topic());
        }
        return true;
    }
    const std::vector<std::string>& m_args;
    // The arguments that are not options, in the order typed; the first is the command.
    std::vector<std::string> m_words;
    bool m_help = false;
    bool m_version = false;
    // Holds just the names that may be given once, each added when it is first read.
    std::set<std::string> m_seen;
    Request m_request;
    // Built up by Take or Own and copied into the request when the command has been accepted.
    CliCommand m_cmd;
    Failure m_failure;
};

} // namespace

std::string GeneralHelp() {
    return GeneralText;
}

// Returns empty text for an unknown command, and callers rely on that to tell whether a command
// exists. The word must match exactly, case included.
std::string CommandHelp(std::string_view command) {
    // Comes before the table because the entry there has no text.
    if (command == "picture") {
        return PictureHelp();
    }
    for (const HelpEntry& e : HelpEntries) {
        if (command == e.name && e.text != nullptr) {
            return e.text;
        }
    }
    return {};
}

// A fresh parser for each call, so nothing from one command line, such as options already seen,
// reaches the next.
Parsed ParseArguments(const std::vector<std::string>& args) {
    return Parser(args).Run();
}

} // namespace novu::cli
