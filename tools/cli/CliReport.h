// What novu-cli prints: the outcome of a command for people or as one JSON
// document, the exit status it earns, and one line per frame for the
// monitor and --trace. The answers are decoded by the core's decoders, the
// ones the console's dialogs use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"
#include "tools/cli/CliRunner.h"

namespace novu::cli {

struct Report {
    const Request& request;
    const RunSettings& settings;
    const Plan& plan;
    const RunOutcome& outcome;
    std::string link;      // "lan 127.0.0.1:9761", "serial COM3 (/dev/ttyS2)"
    std::string wall = {}; // the wall's name from the wall file, or empty
};

// Every JSON document carries "schema": this and a "type": result, summary,
// linkFailure, usageError, traffic, scriptLine. A change that breaks a reader
// raises it.
constexpr int JsonSchemaVersion = 1;

Exit ExitCodeOf(const Plan& plan, const RunOutcome& outcome);

// The output is streamed: one result per target as it settles, then the
// summary (which names the silent and the unreached targets).
std::string TargetText(const Report& report, const TargetOutcome& target);
std::string SummaryText(const Report& report);
// What --quiet keeps of a text run, so that one that did what it was told
// prints nothing (cron mails only a failure): a target's lines when it failed
// or read something, the summary when the run failed or holds what was read.
bool QuietKeepsTarget(const Report& report, const TargetOutcome& target);
bool QuietKeepsSummary(const Report& report, Exit exit);
std::string TargetJson(const Report& report, const TargetOutcome& target); // one line
std::string SummaryJson(const Report& report);                             // one line
// What the stream adds up to once the run is over: every settled target,
// then the summary.
std::string HumanText(const Report& report);
std::string JsonText(const Report& report);

// The document for a command whose link could not be opened.
std::string LinkFailureJson(const std::string& command, const std::string& link,
                            const std::string& problem, const std::string& wall = {});
// The document for refused arguments under --json.
std::string UsageErrorJson(const std::string& message, int exitCode);

// The JSON object of one decoded answer (the value of "status", "picture",
// ...), or empty when the reading has no decoded form.
std::string AnswerJson(Reading reading, const std::vector<uint8_t>& answer);

// One line about a frame that left or an answer frame that came, decoded
// where the core can: "power on (0x40) to unit 1", "status of unit 2: ...".
std::string DescribeSent(const uint8_t* bytes, std::size_t len);
std::string DescribeAnswer(const std::vector<uint8_t>& frame);

// The lines the monitor prints for one burst of traffic: one per frame
// (bytes that hold no answer frame get a line of their own). stamp leads
// each line ("12:03:22.481").
std::vector<std::string> TrafficLines(Direction direction, const uint8_t* bytes, std::size_t len,
                                      bool json, const std::string& stamp);

} // namespace novu::cli
