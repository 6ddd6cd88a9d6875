/*
 * Turns the text of a script or of the monitor's input into commands that are ready to run.
 * InputLines gathers bytes into whole lines, LineWords cuts a line into words, and ReadScriptLine
 * sorts it into blank, sleep, command or refused. A command goes through ParseArguments and
 * BuildPlan, with the outer settings filling in what the line leaves out. Nothing is run here; a
 * line that cannot run comes back as Refused with its message.
 */
#include "tools/cli/CliScript.h"

#include <unistd.h>

#include <cerrno>

#include <cmath>
#include <cstdlib>

#include "tools/cli/CliJson.h"
#include "tools/cli/CliReport.h"

namespace novu::cli {

std::vector<std::string> LineWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line) {
        // A quote only toggles the mode and is dropped, so a"b c"d becomes the one word ab cd.
        // Setting inWord makes "" count as an empty word, and an unclosed quote runs to the end of
        // the line.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

namespace {

ScriptLine Refuse(std::string why) {
    ScriptLine line;
    line.kind = ScriptLine::Kind::Refused;
    line.error = std::move(why);
    return line;
}

} // namespace

ScriptLine ReadScriptLine(const std::string& text, const Request& outer,
                          const RunSettings& settings) {
    const std::vector<std::string> words = LineWords(text);
    // The first word can be empty when the line starts with "", so it is tested before its first
    // character is looked at.
    if (words.empty() || (!words.front().empty() && words.front().front() == '#')) {
        return {};
    }
    if (words.front() == "sleep") {
        char* end = nullptr;
        const double seconds =
            words.size() == 2 ? std::strtod(words[1].c_str(), &end) : std::nan("");
        // The range is tested in negated form so that NaN, which fails every comparison, is
        // refused too. The upper bound keeps the milliseconds, at most 86400000, within an int.
        if (words.size() != 2 || end == words[1].c_str() || *end != '\0' ||
            !(seconds >= 0 && seconds <= 86400)) {
            return Refuse("novu-cli: 'sleep' takes SECONDS, 0..86400");
        }
        ScriptLine line;
        line.kind = ScriptLine::Kind::Sleep;
        // Rounded by hand: std::lround alone would link libm into the tool.
        line.sleepMs = int(seconds * 1000 + 0.5);
        return line;
    }
    const Parsed parsed = ParseArguments(words);
    if (parsed.outcome != ParseOutcome::Run) {
        const std::string first = parsed.text.substr(0, parsed.text.find('\n'));
        return Refuse(parsed.outcome == ParseOutcome::Error
                          ? first
                          : "novu-cli: --help and --version do not run in a script");
    }
    const Request& request = parsed.request;
    if (request.command.mode != Mode::Command) {
        return Refuse("novu-cli: '" + request.command.name + "' does not run inside a script");
    }
    if (request.link.kind != LinkOption::Kind::FromConfig || !request.walls.empty()) {
        return Refuse("novu-cli: a line runs on the script's own link; it names no link or wall");
    }
    ScriptLine line;
    line.kind = ScriptLine::Kind::Command;
    line.request = request;
    // The flags are joined with OR: a line can switch them on for itself but cannot switch off
    // what the outer request set.
    line.request.json = request.json || outer.json;
    line.request.quiet = request.quiet || outer.quiet;
    line.settings = settings;
    // The wall size is replaced only as a pair; otherwise both outer values stay.
    if (request.columns && request.rows) {
        line.settings.columns = *request.columns;
        line.settings.rows = *request.rows;
    }
    line.settings.retries = request.retries.value_or(settings.retries);
    line.settings.delay = request.delay.value_or(settings.delay);
    line.plan = BuildPlan(line.request, line.settings);
    if (!line.plan.error.empty()) {
        return Refuse("novu-cli: " + line.plan.error);
    }
    return line;
}

std::string ScriptLineJson(int number, const std::string& text, int exitCode) {
    return JsonObject()
        .Add("schema", JsonSchemaVersion)
        .Add("type", "scriptLine")
        .Add("line", number)
        .Add("text", text)
        .Add("exitCode", exitCode)
        .Text();
}

bool InputLines::Read(int fd) {
    if (m_ended) {
        return false;
    }
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
        // At the end of input errno says nothing: a read that saw EAGAIN
        // before (on this descriptor or on the link's socket) left it so.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            if (!m_partial.empty()) {
                m_lines.push_back(m_partial);
                m_partial.clear();
            }
            m_ended = true;
            return false;
        }
        return true; // nothing yet
    }
    m_partial.append(buf, std::size_t(n));
    // One read may complete several lines or none: "a\nbc" queues "a" and keeps "bc" for the next
    // read to continue.
    for (auto nl = m_partial.find('\n'); nl != std::string::npos; nl = m_partial.find('\n')) {
        m_lines.push_back(m_partial.substr(0, nl));
        m_partial.erase(0, nl + 1);
    }
    return true;
}

} // namespace novu::cli
