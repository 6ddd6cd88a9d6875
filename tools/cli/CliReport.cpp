/*
 * Turns the outcome of a command into what the user reads, as plain text or as JSON, and turns raw
 * link bytes into lines of traffic. A Report holds references to the request, settings, plan and
 * outcome, which must outlive it. The per-target functions render one settled target, the summary
 * functions render the run as a whole, and HumanText and JsonText join the two in that order.
 * Traffic takes a separate path: TrafficLines cuts a received burst into frames and has each
 * described, while a sent burst is described as one frame. Nothing is printed or kept here;
 * results go back as values.
 */
#include "tools/cli/CliReport.h"

#include <cstdio>
#include <optional>
#include <span>

#include "engine/ConverterCommands.h"
#include "engine/PictureRows.h"
#include "engine/ProtocolEngine.h"
#include "engine/SilentUnits.h"
#include "engine/TrackingAnswer.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/HexDigit.h"
#include "protocol/StatusAnswer.h"
#include "tools/cli/CliJson.h"
#include "wall/Answers.h"

namespace novu::cli {

namespace {

using wall::AnswerField;
using wall::DecodeAnswer;
using wall::DecodedAnswer;
using wall::ReadingKey;

// An index past the end reads as 0 instead of running off the frame.
uint8_t At(const std::vector<uint8_t>& frame, std::size_t i) {
    return i < frame.size() ? frame[i] : 0;
}

// Every value other than ChannelDvic1 reads as DVIC2, also when DescribeSent passes in a byte
// straight from a frame.
std::string ChannelName(int channel) {
    return channel == ChannelDvic1 ? "DVIC1" : "DVIC2";
}

// A channel of 0 or more marks a converter target; a negative one means the target is a unit. A
// request without a converter id is shown as converter 1, the same default AddTargetId uses, so
// text and JSON name the same target.
std::string TargetName(const Request& request, const Target& t) {
    if (t.channel >= 0) {
        return "converter " + std::to_string(request.converterId.value_or(1)) + " " +
               ChannelName(t.channel);
    }
    return "unit " + std::to_string(t.unit);
}

// The command's shape decides first, whatever the request's addressing says. The plan's broadcast
// flag is tested before the addressing, so a run to all units that goes out as one broadcast is
// reported as "broadcast", not "all".
const char* AddressingName(const Request& request, const Plan& plan) {
    switch (request.command.shape) {
    case Shape::Converter:
    case Shape::ConverterRead:
        return "converter";
    case Shape::Raw:
        return "raw";
    case Shape::None:
        return "none";
    default:
        break;
    }
    if (plan.broadcast) {
        return "broadcast";
    }
    return request.addressing == Addressing::All ? "all" : "unit";
}

// An empty target list counts as answered, so a run that has no targets to wait for can still end
// in Exit::Ok.
bool Answered(const RunOutcome& o) {
    for (const TargetOutcome& t : o.targets) {
        if (t.state != TargetOutcome::State::Answered) {
            return false;
        }
    }
    return true;
}

// At least one space always follows the text, so columns never run together: with width 6, "abc"
// gets three spaces and a text of six or more gets one. The size test also keeps the unsigned
// subtraction from wrapping.
std::string Padded(const std::string& s, std::size_t width) {
    // Labels are ASCII; values may not be, and come last.
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

} // namespace

// The order of the tests is the order of precedence: a signal outranks a lost link, which outranks
// a timeout or a refusal, and only a run free of all of these is judged by its answers.
Exit ExitCodeOf(const Plan& plan, const RunOutcome& outcome) {
    if (outcome.signal != 0) {
        // The shell convention for a process ended by a signal: signal 2 gives 130, signal 15
        // gives 143.
        return Exit(128 + outcome.signal);
    }
    if (outcome.linkLost) {
        return Exit::Link;
    }
    if (outcome.timedOut || !outcome.boxes.empty()) {
        return Exit::Failure;
    }
    // front() needs a job to exist, hence the empty test before it. A raw run is judged by the
    // frames that came back, not by targets; bytes that form no frame still count as silent.
    const bool raw = !plan.jobs.empty() && plan.jobs.front().entry == Job::Entry::Raw;
    if (raw) {
        return outcome.frames.empty() ? Exit::Silent : Exit::Ok;
    }
    return Answered(outcome) ? Exit::Ok : Exit::Silent;
}

std::string AnswerJson(Reading reading, const std::vector<uint8_t>& answer) {
    return wall::AnswerJsonText(reading, answer);
}

std::string TargetText(const Report& r, const TargetOutcome& t) {
    const CliCommand& cmd = r.request.command;
    const std::string lead = cmd.name + ": " + TargetName(r.request, t.target);
    switch (t.state) {
    case TargetOutcome::State::NotReached:
        return lead + " not reached\n";
    case TargetOutcome::State::Silent:
        return lead + " did not answer (" + std::to_string(r.settings.retries) + " transmissions)" +
               (cmd.pcInput ? "; tracking is read only from a unit on the PC input" : "") + "\n";
    case TargetOutcome::State::Answered:
        break;
    }
    // Without a key the command reads nothing, so the fact that an answer came is all there is to
    // tell.
    if (ReadingKey(cmd.reading) == nullptr) {
        return lead + " answered\n";
    }
    const DecodedAnswer d = DecodeAnswer(cmd.reading, t.answer);
    std::string out = lead + "\n";
    // An incomplete answer gets its note first; the fields that could be decoded still follow.
    if (!d.complete) {
        out += "    " + d.note + "\n";
    }
    for (const AnswerField& f : d.fields) {
        if (f.jsonOnly) {
            continue;
        }
        std::string line = "    " + Padded(f.label, 18) + f.text;
        // Only a value followed by a hint is padded. Values start at column 22 (4 + 18) and hints
        // at column 28, unless a longer label or value pushes them right.
        if (!f.hint.empty()) {
            line = "    " + Padded(f.label, 18) + Padded(f.text, 6) + f.hint;
        }
        out += line + "\n";
    }
    return out;
}

// The key test is the one TargetText makes, so the only text dropped is the bare "answered" line.
bool QuietKeepsTarget(const Report& r, const TargetOutcome& t) {
    return t.state != TargetOutcome::State::Answered ||
           ReadingKey(r.request.command.reading) != nullptr;
}

// The bytes of a raw exchange are printed by the summary alone, so it is kept even on success.
bool QuietKeepsSummary(const Report& r, Exit exit) {
    return exit != Exit::Ok || r.request.command.shape == Shape::Raw;
}

// One main part is chosen by the kind of run, then the problem lines are appended. A single target
// that ran without signal or timeout gets no main part, because its own lines already say it; the
// result may then be empty.
std::string SummaryText(const Report& r) {
    const CliCommand& cmd = r.request.command;
    std::string out;
    const RunOutcome& o = r.outcome;
    if (cmd.shape == Shape::Raw) {
        out += "sent      " + HexText(cmd.raw) + "\n";
        if (o.receivedBytes.empty()) {
            out += "nothing came back within " +
                   std::to_string(r.request.waitMs.value_or(DefaultRawWaitMs)) + " ms\n";
        } else {
            out += "received  " + HexText(o.receivedBytes) + "\n";
            for (const auto& frame : o.frames) {
                out += "frame     " + DescribeAnswer(frame) + "\n";
            }
            // Bytes did arrive, but none of them formed a frame, which differs from hearing
            // nothing at all.
            if (o.frames.empty()) {
                out += "no answer frame among the bytes that came back\n";
            }
        }
    } else if (r.plan.broadcast) {
        out += cmd.name + ": " +
               (o.signal != 0 ? "stopped before the broadcast went out"
                              : "sent to every unit at once (broadcast; units "
                                "do not answer it)") +
               "\n";
    } else if (o.targets.size() > 1 || o.signal != 0 || o.timedOut) {
        // Targets that answered are only counted, the others are named. With three units of which
        // unit 2 stays silent, the line ends in "2 of 3 answered; silent: unit 2".
        int answered = 0;
        std::string silent;
        std::string notReached;
        for (const TargetOutcome& t : o.targets) {
            const std::string name = TargetName(r.request, t.target);
            if (t.state == TargetOutcome::State::Answered) {
                ++answered;
            } else if (t.state == TargetOutcome::State::Silent) {
                silent += (silent.empty() ? "" : ", ") + name;
            } else {
                notReached += (notReached.empty() ? "" : ", ") + name;
            }
        }
        out += cmd.name + ": " + std::to_string(answered) + " of " +
               std::to_string(o.targets.size()) + " answered";
        out += silent.empty() ? "" : "; silent: " + silent;
        out += notReached.empty() ? "" : "; not reached: " + notReached;
        out += "\n";
    }
    // These tests are independent of each other and of the part above, so one run may add several
    // lines.
    if (o.signal != 0) {
        out += "stopped by signal " + std::to_string(o.signal) + "; no further frame was sent\n";
    }
    if (o.linkLost) {
        out += "the link was lost: " + o.linkProblem + "\n";
    }
    if (o.timedOut) {
        // Without a positive limit there is no number to quote, so the text only says that the
        // command did not end.
        out += o.timeLimitMs > 0
                   ? "the run passed its time limit of " + std::to_string(o.timeLimitMs) +
                         " ms; no further frame was sent\n"
                   : "the command did not come to an end\n";
    }
    for (const std::string& box : o.boxes) {
        out += "the engine refused the command: " + box + "\n";
    }
    return out;
}

std::string HumanText(const Report& r) {
    std::string out;
    for (const TargetOutcome& t : r.outcome.targets) {
        if (t.state != TargetOutcome::State::NotReached) {
            out += TargetText(r, t);
        }
    }
    return out + SummaryText(r);
}

namespace {

// Which target an object is about, the same shape wherever a target is named.
JsonObject& AddTargetId(JsonObject& o, const Request& request, const Target& t) {
    // Uses the same channel test as TargetName. The object is changed in place and returned for
    // chaining.
    if (t.channel >= 0) {
        o.Add("converter", request.converterId.value_or(1));
        o.Add("channel", ChannelName(t.channel));
    } else {
        o.Add("unit", t.unit);
    }
    return o;
}

// The shared start of results, summaries and link failures. Usage errors and traffic build their
// own, as they have no command to name.
JsonObject Document(const char* type, const std::string& command) {
    JsonObject o;
    o.Add("schema", JsonSchemaVersion).Add("type", type).Add("command", command);
    return o;
}

} // namespace

std::string TargetJson(const Report& r, const TargetOutcome& t) {
    const CliCommand& cmd = r.request.command;
    JsonObject item = Document("result", cmd.name);
    // The name is left out when empty, so a reader must accept documents without "wallName".
    if (!r.wall.empty()) {
        item.Add("wallName", r.wall);
    }
    AddTargetId(item, r.request, t.target);
    // False covers both a silent and an unreached target; the summary's separate lists tell them
    // apart.
    item.Add("answered", t.state == TargetOutcome::State::Answered);
    // The key names the member, so it must be non-null. AddRaw is used because AnswerJson already
    // returns JSON, which Add would turn into a quoted string.
    if (t.state == TargetOutcome::State::Answered && ReadingKey(cmd.reading) != nullptr) {
        item.AddRaw(ReadingKey(cmd.reading), AnswerJson(cmd.reading, t.answer));
    }
    return item.Text();
}

std::string SummaryJson(const Report& r) {
    const CliCommand& cmd = r.request.command;
    const RunOutcome& o = r.outcome;
    JsonObject doc = Document("summary", cmd.name);
    if (!r.wall.empty()) {
        doc.Add("wallName", r.wall);
    }
    doc.Add("link", r.link);
    // This is the size, columns first: 3 columns and 2 rows give "3x2". The wall's name is under
    // "wallName".
    doc.Add("wall", std::to_string(r.settings.columns) + "x" + std::to_string(r.settings.rows));
    doc.Add("retries", r.settings.retries);
    doc.Add("delay", r.settings.delay);
    doc.Add("addressing", AddressingName(r.request, r.plan));
    if (cmd.shape == Shape::Raw) {
        doc.Add("sent", HexText(cmd.raw));
        doc.Add("received", HexText(o.receivedBytes));
        std::vector<std::string> frames;
        for (const auto& frame : o.frames) {
            frames.push_back(JsonObject()
                                 .Add("bytes", HexText(frame))
                                 .Add("text", DescribeAnswer(frame))
                                 .Text());
        }
        doc.AddRaw("frames", JsonArray(frames));
        // For a raw command "answered" is a boolean; for other commands the same member is an
        // array of target ids. Readers must look at the value's type or at "addressing", which is
        // "raw" here.
        doc.Add("answered", !o.frames.empty());
    } else {
        std::vector<std::string> answered, silent, notReached;
        for (const TargetOutcome& t : o.targets) {
            // Each target lands in exactly one of the three lists, so their lengths add up to the
            // number of targets.
            JsonObject id;
            AddTargetId(id, r.request, t.target);
            (t.state == TargetOutcome::State::Answered ? answered
             : t.state == TargetOutcome::State::Silent ? silent
                                                       : notReached)
                .push_back(id.Text());
        }
        doc.Add("broadcast", r.plan.broadcast);
        doc.AddRaw("answered", JsonArray(answered));
        doc.AddRaw("silent", JsonArray(silent));
        doc.AddRaw("notReached", JsonArray(notReached));
    }
    // The members from here to "refused" exist only when the event happened; a reader tests for
    // their presence.
    if (o.signal != 0) {
        doc.Add("signal", o.signal);
    }
    if (o.linkLost) {
        doc.Add("linkProblem", o.linkProblem);
    }
    if (o.timedOut) {
        doc.Add("timedOut", true);
    }
    if (!o.boxes.empty()) {
        std::vector<std::string> boxes;
        for (const std::string& b : o.boxes) {
            // JsonArray takes elements that are already JSON, so plain text has to be quoted
            // first.
            boxes.push_back(JsonString(b));
        }
        doc.AddRaw("refused", JsonArray(boxes));
    }
    doc.Add("exitCode", int(ExitCodeOf(r.plan, o)));
    return doc.Text();
}

// One document per line with the summary last, so a reader can parse line by line.
std::string JsonText(const Report& r) {
    std::string out;
    for (const TargetOutcome& t : r.outcome.targets) {
        if (t.state != TargetOutcome::State::NotReached) {
            out += TargetJson(r, t) + "\n";
        }
    }
    return out + SummaryJson(r) + "\n";
}

// Takes plain strings because no run took place to build a Report from. The exit code is the one a
// link lost during a run gives.
std::string LinkFailureJson(const std::string& command, const std::string& link,
                            const std::string& problem, const std::string& wall) {
    JsonObject doc = Document("linkFailure", command);
    if (!wall.empty()) {
        doc.Add("wallName", wall);
    }
    return doc.Add("link", link)
        .Add("linkProblem", problem)
        .Add("exitCode", int(Exit::Link))
        .Text();
}

std::string UsageErrorJson(const std::string& message, int exitCode) {
    return JsonObject()
        .Add("schema", JsonSchemaVersion)
        .Add("type", "usageError")
        .Add("message", message)
        .Add("exitCode", exitCode)
        .Text();
}

// ---------------------------------------------------------------------------
// Traffic

namespace {

// The converter's own names of its commands, from the core's table.
const char* ConverterCommandName(uint8_t code) {
    // Null for a code the table does not hold; callers then show the hex code alone.
    const ConverterCommand* command = FindConverterCommand(code);
    return command != nullptr ? command->name : nullptr;
}

using wall::IsConverterAddress;

} // namespace

std::string DescribeSent(const uint8_t* bytes, std::size_t len) {
    // The length test comes first because it guards the indexing. Byte 2 counts the address and
    // the data after it; start, code, count and end bytes make up the other 4, so a count of 3
    // means a frame of 7 bytes.
    if (len < 5 || bytes[0] != Stx || bytes[len - 1] != Etx || std::size_t(bytes[2]) + 4 != len) {
        return "no command frame";
    }
    const uint8_t code = bytes[1];
    const uint8_t address = bytes[3];
    std::string text;
    // Byte 4 is the channel, which takes a frame of at least 6 bytes; in one of 5 that place holds
    // the end byte.
    if (IsConverterAddress(address) && len >= 6) {
        const char* name = ConverterCommandName(code);
        const std::string hex = HexCode(code);
        // Converter addresses are offset by 100, so address 101 is converter 1.
        text = (name ? std::string(name) + " (" + hex + ")" : "command " + hex) + " to converter " +
               std::to_string(address - 100) + " " + ChannelName(bytes[4]);
        if (len == 7) {
            text += ", value " + std::to_string(bytes[5]);
        }
        return text;
    }
    text = CommandName(code);
    // In a broadcast frame the value sits in byte 4, one place earlier than in a frame to a single
    // unit.
    if (address == 0) {
        text += " to every unit (broadcast)";
        if (len == 6) {
            text += ", value " + std::to_string(bytes[4]);
        }
        return text;
    }
    text += " to unit " + std::to_string(address);
    if (len == 7) {
        text += ", value " + std::to_string(bytes[5]);
    } else if (len == 8 && (code == 0xDD || code == 0xDE || code == 0xE2)) {
        // One byte packs both layout numbers, four bits each: 0x32 reads as 3x2. The longest text,
        // with 15x15 and position 255, is 28 characters and fits the buffer.
        char layout[48];
        std::snprintf(layout, sizeof layout, ", layout %dx%d, position %d", bytes[5] >> 4,
                      bytes[5] & 0x0F, bytes[6]);
        text += layout;
    } else if (len == 8) {
        // The high byte comes first: 0x01 and 0x2C give 300. Frames of other lengths are described
        // without a value.
        text += ", value " + std::to_string((bytes[5] << 8) | bytes[6]);
    }
    return text;
}

std::string DescribeAnswer(const std::vector<uint8_t>& frame) {
    // Guards the fixed indexes below; anything shorter is not treated as an answer.
    if (frame.size() < 7) {
        return "no answer frame";
    }
    const uint8_t code = frame[1];
    const uint8_t address = frame[3];
    const bool converter = IsConverterAddress(address);
    const std::string who = converter ? "converter " + std::to_string(address - 100)
                                      : "unit " + std::to_string(address);
    // Tries the decoders first. An acknowledgement, or an answer that decodes only in part, falls
    // through to the plain wording below. The key goes straight into a string, so every reading
    // that gets here other than Ack needs one.
    if (const Reading reading = wall::ReadingOfAnswer(frame); reading != Reading::Ack) {
        const DecodedAnswer d = DecodeAnswer(reading, frame);
        if (d.complete) {
            return std::string(ReadingKey(reading)) + " of " + who + ": " + wall::AnswerLine(d);
        }
    }
    if (converter) {
        const char* name = ConverterCommandName(code);
        const std::string hex = HexCode(code);
        return "answer to " + (name ? std::string(name) + " (" + hex + ")" : hex) + " from " + who;
    }
    // Reached only for units, since converter answers have returned above.
    if (code == 0xE3) {
        return "start-up answer from " + who + ", value " + std::to_string(At(frame, 4));
    }
    return "answer to " + CommandName(code) + " from " + who;
}

std::vector<std::string> TrafficLines(Direction direction, const uint8_t* bytes, std::size_t len,
                                      bool json, const std::string& stamp) {
    const char* dir = direction == Direction::Sent ? "sent" : "recv";
    // Both formats are built in one place, so sent frames, received frames and leftover bytes look
    // alike. It captures by reference and is used only within this call.
    auto line = [&](const uint8_t* b, std::size_t n, const std::string& text) {
        if (json) {
            return JsonObject()
                .Add("schema", JsonSchemaVersion)
                .Add("type", "traffic")
                .Add("time", stamp)
                .Add("direction", direction == Direction::Sent ? "sent" : "received")
                .Add("bytes", HexText(b, n))
                .Add("text", text)
                .Text();
        }
        return stamp + " " + dir + "  " + HexText(b, n) + "  " + text;
    };
    std::vector<std::string> lines;
    if (direction == Direction::Sent) {
        lines.push_back(line(bytes, len, DescribeSent(bytes, len)));
        return lines;
    }
    const auto frames = FindFrames(bytes, len);
    // Counts the bytes that frames account for, to detect leftovers.
    std::size_t inFrames = 0;
    for (const auto& f : frames) {
        lines.push_back(line(f.data(), f.size(), DescribeAnswer(f)));
        inFrames += f.size();
    }
    // Leftovers add one line showing the whole burst, after the lines of its frames. A burst of 16
    // bytes with two 7-byte frames gives three lines, the last reporting 2 bytes outside; an empty
    // burst gives none.
    if (inFrames < len) {
        lines.push_back(line(bytes, len,
                             frames.empty() ? "no answer frame"
                                            : "the whole burst; " + std::to_string(len - inFrames) +
                                                  " bytes outside any answer frame"));
    }
    return lines;
}

} // namespace novu::cli
