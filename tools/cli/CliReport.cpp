#include "tools/cli/CliReport.h"

#include <cstdio>
#include <optional>
#include <span>

#include "engine/PictureRows.h"
#include "engine/ProtocolEngine.h"
#include "engine/SilentUnits.h"
#include "engine/TrackingAnswer.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/HexDigit.h"
#include "protocol/StatusAnswer.h"
#include "tools/cli/CliJson.h"

namespace novu::cli {

namespace {

// One value of a decoded answer, for both outputs.
struct Field {
    std::string label; // for people
    std::string key;   // in JSON
    std::string text;
    std::optional<long long> number; // JSON shows the number when there is one
    std::string hint;                // for people only, after the value
    bool jsonOnly = false;
    bool null = false; // JSON null (a value the answer does not hold)
};

struct Decoded {
    bool complete = false;
    std::string note; // why it is not complete
    std::vector<Field> fields;
};

Field Text(std::string label, std::string key, std::string text) {
    return {std::move(label), std::move(key), std::move(text), std::nullopt, {}, false, false};
}

Field Number(std::string label, std::string key, long long n, std::string hint = {}) {
    return {std::move(label), std::move(key), std::to_string(n), n, std::move(hint), false, false};
}

std::optional<int> Celsius(uint8_t v) {
    if (v == 0xFF) {
        return std::nullopt;
    }
    return v <= 0x7F ? int(v) : -int(0xFF - v);
}

uint8_t At(const std::vector<uint8_t>& frame, std::size_t i) {
    return i < frame.size() ? frame[i] : 0;
}

Decoded DecodeStatusAnswer(const std::vector<uint8_t>& answer) {
    static const char* const keys[StatusFieldCount] = {
        "quvaId",    "power",     "input",      "resolution",   "globalOffset",
        "colorTemp", "autoPower", "fanStatus",  "temperature1", "temperature2",
        "fan",       "firmware",  "novuVersion"};
    Decoded d;
    const StatusView v = DecodeStatus(std::span<const uint8_t>(answer));
    if (v.verdict == StatusVerdict::NotStatus) {
        d.note = "the answer is no status answer";
        return d;
    }
    d.complete = v.verdict == StatusVerdict::Decoded;
    if (!d.complete) {
        d.note = "the status answer is not whole (the console shows \"Check Power\")";
    }
    for (int i = 0; i < StatusFieldCount; ++i) {
        Field f = Text(StatusFieldLabels[std::size_t(i)], keys[i], v.texts[std::size_t(i)]);
        if (i == int(StatusField::QuvaId)) {
            f.number = At(answer, 3);
        }
        d.fields.push_back(f);
        if (d.complete &&
            (i == int(StatusField::Temperature1) || i == int(StatusField::Temperature2))) {
            Field c = Text("", std::string(keys[i]) + "Celsius", "");
            const auto celsius =
                Celsius(At(answer, std::size_t(3 + 10 + (i - int(StatusField::Temperature1)))));
            c.jsonOnly = true;
            c.number = celsius ? std::optional<long long>(*celsius) : std::nullopt;
            c.null = !celsius;
            d.fields.push_back(c);
        }
    }
    if (d.complete) {
        d.fields.push_back(Text("IP S/N", "ipSerial", DigitsText(v.ipSerial)));
        long long hours = 0;
        for (const uint8_t digit : v.elapsed) {
            hours = hours * 10 + digit;
        }
        Field elapsed = Number("Elapsed Time", "elapsedHours", hours);
        elapsed.text = DigitsText(v.elapsed) + " hr.";
        d.fields.push_back(elapsed);
    }
    return d;
}

std::string RangeHint(ValueRange r, int value) {
    const std::string range = std::to_string(r.min) + ".." + std::to_string(r.max);
    return r.Contains(value) ? "(" + range + ")" : "(outside " + range + ")";
}

Decoded DecodePictureAnswer(const std::vector<uint8_t>& answer) {
    Decoded d;
    const std::span<const uint8_t> frame(answer);
    if (!IsPictureFrame(frame)) {
        d.note = "the answer is no picture answer";
        return d;
    }
    if (!IsCompletePictureAnswer(frame)) {
        d.note = "the picture answer is not whole";
        return d;
    }
    d.complete = true;
    const auto values = DecodePictureValues(frame);
    for (std::size_t i = 0; i < PictureRows.size(); ++i) {
        d.fields.push_back(Number(PictureRowNames[i].cli, PictureRowNames[i].json, values[i],
                                  RangeHint(PictureRows[i].range, values[i])));
    }
    return d;
}

Decoded DecodeTrackingAnswer(const std::vector<uint8_t>& answer) {
    Decoded d;
    const TrackingRead read = DecodeTracking(std::span<const uint8_t>(answer));
    if (read.verdict != TrackingVerdict::Values) {
        d.note = "the answer is no tracking answer";
        return d;
    }
    d.complete = true;
    for (std::size_t i = 0; i < TrackingRows.size(); ++i) {
        d.fields.push_back(Number(TrackingRowNames[i].cli, TrackingRowNames[i].json, read.values[i],
                                  RangeHint(TrackingRows[i].range, read.values[i])));
    }
    return d;
}

// The converter decoders read a whole answer buffer.
std::array<uint8_t, RxFrameSize> Buffer(const std::vector<uint8_t>& answer) {
    std::array<uint8_t, RxFrameSize> rx{};
    std::copy_n(answer.begin(), std::min(answer.size(), rx.size()), rx.begin());
    return rx;
}

Field Optional(std::string label, std::string key, const std::optional<uint8_t>& v) {
    if (v) {
        return Number(std::move(label), std::move(key), *v);
    }
    Field f = Text(std::move(label), std::move(key), "out of range");
    f.null = true;
    return f;
}

Decoded DecodeConverterAnswer(Reading reading, const std::vector<uint8_t>& answer) {
    Decoded d;
    const auto rx = Buffer(answer);
    const uint8_t* p = rx.data();
    switch (reading) {
    case Reading::ConverterStatus: {
        if (!IsConverterStatusAnswer(p)) {
            d.note = "the answer is no converter status answer";
            return d;
        }
        const ConverterStatus st = DecodeConverterStatus(p);
        d.fields = {Text("Input Source", "input", st.InputSource),
                    Text("Input Resolution", "inputResolution", st.InputResolution),
                    Text("Output Resolution", "outputResolution", st.OutputResolution),
                    Text("Picture Mode", "pictureMode", st.PictureMode),
                    Text("Aspect Ratio", "aspectRatio", st.AspectRatio),
                    Text("PIP Mode", "pipMode", st.PipMode),
                    Text("Test Pattern", "testPattern", st.TestPattern),
                    Text("Sync Mode", "syncMode", st.SyncMode),
                    Text("Key Lock", "keyLock", st.KeyLock),
                    Text("Firmware Version", "firmware", st.Firmware)};
        break;
    }
    case Reading::ConverterPip: {
        if (!IsPipDataAnswer(p)) {
            d.note = "the answer is no PIP answer";
            return d;
        }
        const PipData pip = DecodePipData(p);
        d.fields = {Text("PIP Mode", "mode", std::string(PipModeText(pip.Mode))),
                    Optional("Horizontal", "h", pip.HPosition),
                    Optional("Vertical", "v", pip.VPosition),
                    Text("Sub Input", "subInput", std::string(PipInputCodeText(pip.SubInput)))};
        break;
    }
    case Reading::ConverterPattern: {
        if (!IsPatternAnswer(p)) {
            d.note = "the answer is no pattern answer";
            return d;
        }
        const PatternData pat = DecodePatternData(p);
        d.fields = {Text("Test Pattern", "pattern", std::string(TestPatternText(pat.Pattern))),
                    Text("Sync Mode", "syncMode", pat.Lock ? "Lock" : "FreeRun")};
        break;
    }
    case Reading::ConverterTracking: {
        if (!IsConverterTrackingAnswer(p)) {
            d.note = "the answer is no converter tracking answer";
            return d;
        }
        const TrackingData t = DecodeTrackingData(p);
        d.fields = {Number("frequency", "frequency", t.Frequency),
                    Number("phase", "phase", t.Phase),
                    Number("line-start", "lineStart", t.LineStart),
                    Number("pixel-start", "pixelStart", t.PixelStart)};
        break;
    }
    case Reading::ConverterPicture: {
        if (!IsTotalPictureAnswer(p)) {
            d.note = "the answer is no converter picture answer";
            return d;
        }
        const TotalPictureData t = DecodeTotalPictureData(p);
        d.fields = {Optional("brightness", "brightness", t.Brightness),
                    Optional("contrast", "contrast", t.Contrast),
                    Optional("sharpness", "sharpness", t.Sharpness),
                    Optional("color", "color", t.Color), Optional("tint", "tint", t.Tint)};
        break;
    }
    default:
        return d;
    }
    d.complete = true;
    return d;
}

Decoded DecodeAnswer(Reading reading, const std::vector<uint8_t>& answer) {
    switch (reading) {
    case Reading::Status:
        return DecodeStatusAnswer(answer);
    case Reading::Picture:
        return DecodePictureAnswer(answer);
    case Reading::Tracking:
        return DecodeTrackingAnswer(answer);
    case Reading::ConverterStatus:
    case Reading::ConverterPip:
    case Reading::ConverterPattern:
    case Reading::ConverterTracking:
    case Reading::ConverterPicture:
        return DecodeConverterAnswer(reading, answer);
    default:
        return {};
    }
}

const char* ReadingKey(Reading reading) {
    switch (reading) {
    case Reading::Status:
    case Reading::ConverterStatus:
        return "status";
    case Reading::Picture:
    case Reading::ConverterPicture:
        return "picture";
    case Reading::Tracking:
    case Reading::ConverterTracking:
        return "tracking";
    case Reading::ConverterPip:
        return "pip";
    case Reading::ConverterPattern:
        return "pattern";
    default:
        return nullptr;
    }
}

std::string DecodedJson(const Decoded& d) {
    JsonObject o;
    o.Add("complete", d.complete);
    if (!d.complete) {
        o.Add("note", d.note);
    }
    for (const Field& f : d.fields) {
        if (f.null) {
            o.AddNull(f.key);
        } else if (f.number) {
            o.Add(f.key, *f.number);
        } else {
            o.Add(f.key, f.text);
        }
    }
    return o.Text();
}

std::string ChannelName(int channel) {
    return channel == ChannelDvic1 ? "DVIC1" : "DVIC2";
}

std::string TargetName(const Request& request, const Target& t) {
    if (t.channel >= 0) {
        return "converter " + std::to_string(request.converterId.value_or(1)) + " " +
               ChannelName(t.channel);
    }
    return "unit " + std::to_string(t.unit);
}

const char* AddressingName(const Request& request, const Plan& plan) {
    switch (request.command.shape) {
    case Shape::Converter:
    case Shape::ConverterRead:
        return "converter";
    case Shape::Raw:
        return "raw";
    case Shape::Monitor:
        return "none";
    default:
        break;
    }
    if (plan.broadcast) {
        return "broadcast";
    }
    return request.addressing == Addressing::All ? "all" : "unit";
}

bool Answered(const RunOutcome& o) {
    for (const TargetOutcome& t : o.targets) {
        if (t.state != TargetOutcome::State::Answered) {
            return false;
        }
    }
    return true;
}

std::string Padded(const std::string& s, std::size_t width) {
    // Labels are ASCII; values may not be, and come last.
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

} // namespace

Exit ExitCodeOf(const Plan& plan, const RunOutcome& outcome) {
    if (outcome.signal != 0) {
        return Exit(128 + outcome.signal);
    }
    if (outcome.linkLost) {
        return Exit::Link;
    }
    if (outcome.timedOut || !outcome.boxes.empty()) {
        return Exit::Failure;
    }
    const bool raw = !plan.jobs.empty() && plan.jobs.front().entry == Job::Entry::Raw;
    if (raw) {
        return outcome.frames.empty() ? Exit::Silent : Exit::Ok;
    }
    return Answered(outcome) ? Exit::Ok : Exit::Silent;
}

std::string AnswerJson(Reading reading, const std::vector<uint8_t>& answer) {
    if (ReadingKey(reading) == nullptr) {
        return {};
    }
    return DecodedJson(DecodeAnswer(reading, answer));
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
    if (ReadingKey(cmd.reading) == nullptr) {
        return lead + " answered\n";
    }
    const Decoded d = DecodeAnswer(cmd.reading, t.answer);
    std::string out = lead + "\n";
    if (!d.complete) {
        out += "    " + d.note + "\n";
    }
    for (const Field& f : d.fields) {
        if (f.jsonOnly) {
            continue;
        }
        std::string line = "    " + Padded(f.label, 18) + f.text;
        if (!f.hint.empty()) {
            line = "    " + Padded(f.label, 18) + Padded(f.text, 6) + f.hint;
        }
        out += line + "\n";
    }
    return out;
}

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
    if (o.signal != 0) {
        out += "stopped by signal " + std::to_string(o.signal) + "; no further frame was sent\n";
    }
    if (o.linkLost) {
        out += "the link was lost: " + o.linkProblem + "\n";
    }
    if (o.timedOut) {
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
    if (t.channel >= 0) {
        o.Add("converter", request.converterId.value_or(1));
        o.Add("channel", ChannelName(t.channel));
    } else {
        o.Add("unit", t.unit);
    }
    return o;
}

JsonObject Document(const char* type, const std::string& command) {
    JsonObject o;
    o.Add("schema", JsonSchemaVersion).Add("type", type).Add("command", command);
    return o;
}

} // namespace

std::string TargetJson(const Report& r, const TargetOutcome& t) {
    const CliCommand& cmd = r.request.command;
    JsonObject item = Document("result", cmd.name);
    if (!r.wall.empty()) {
        item.Add("wallName", r.wall);
    }
    AddTargetId(item, r.request, t.target);
    item.Add("answered", t.state == TargetOutcome::State::Answered);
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
        doc.Add("answered", !o.frames.empty());
    } else {
        std::vector<std::string> answered, silent, notReached;
        for (const TargetOutcome& t : o.targets) {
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
            boxes.push_back(JsonString(b));
        }
        doc.AddRaw("refused", JsonArray(boxes));
    }
    doc.Add("exitCode", int(ExitCodeOf(r.plan, o)));
    return doc.Text();
}

std::string JsonText(const Report& r) {
    std::string out;
    for (const TargetOutcome& t : r.outcome.targets) {
        if (t.state != TargetOutcome::State::NotReached) {
            out += TargetJson(r, t) + "\n";
        }
    }
    return out + SummaryJson(r) + "\n";
}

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

const char* ConverterCommandName(uint8_t code) {
    switch (code) {
    case 0x42:
        return "dmcInformation";
    case 0x43:
        return "dmcVersionView";
    case 0x4A:
        return "dmcTrackingAuto";
    case 0x4B:
        return "dmcTrackingManualGet";
    case 0x4C:
        return "dmcTrackingManualFrequency";
    case 0x4D:
        return "dmcTrackingManualPhase";
    case 0x4E:
        return "dmcTrackingManualLineStart";
    case 0x4F:
        return "dmcTrackingManualPixelStart";
    case 0x50:
        return "dmcPictureMode";
    case 0x5C:
        return "dmcKeyLockMode";
    case 0x5D:
        return "dmcPIPHPosition";
    case 0x5E:
        return "dmcPIPVPosition";
    case 0x5F:
        return "dmcPIPDataGet";
    case 0x60:
        return "dmcPatternGet";
    case 0x6B:
        return "dmcFreeRunMode";
    case 0x6C:
        return "dmcLockMode";
    case 0x6E:
        return "dmcOSDMenuUp";
    case 0x6F:
        return "dmcOSDMenuDown";
    case 0x70:
        return "dmcOSDMenuLeft";
    case 0x71:
        return "dmcOSDMenuRight";
    case 0x72:
        return "dmcOSDMenuSet";
    case 0x80:
        return "dmcAutoCalibration";
    case 0x87:
        return "dmcCurrentStateGet";
    case 0x88:
        return "dmcTotalDataGet";
    case 0x8F:
        return "dmcBrightness";
    case 0x90:
        return "dmcContrast";
    case 0x91:
        return "dmcSharpness";
    case 0x92:
        return "dmcColor";
    case 0x93:
        return "dmcTint";
    case 0x94:
        return "dmcColorTempMode";
    case 0x95:
        return "dmcAspectRatio";
    case 0x96:
        return "dmcTestPatternMode";
    case 0x97:
        return "dmcFirmwareDefault";
    case 0x98:
        return "dmcPIPMode";
    case 0x99:
        return "dmcPIPSwapMode";
    case 0x9A:
        return "dmcPIPPosition";
    case 0xA0:
        return "dmcPIPInputSelect";
    case 0xA2:
        return "mcDCOutputResolutionSelect";
    case 0xA4:
        return "mcDCInputSelectDVI";
    case 0xA5:
        return "mcDCInputSelectHDMI";
    case 0xA6:
        return "mcDCInputSelectHDSDI";
    case 0xA7:
        return "mcDCInputSelectPC";
    case 0xA8:
        return "mcDCInputSelectDTV";
    case 0xA9:
        return "mcDCInputSelectDVD";
    case 0xAA:
        return "mcDCInputSelectSVIDEO";
    case 0xAB:
        return "mcDCInputSelectVIDEO";
    default:
        return nullptr;
    }
}

bool IsConverterAddress(uint8_t address) {
    return address > 100 && address <= 109;
}

std::string Joined(const Decoded& d) {
    std::string out;
    for (const Field& f : d.fields) {
        if (f.jsonOnly) {
            continue;
        }
        out += (out.empty() ? "" : ", ") + f.label + " " + f.text;
    }
    return out;
}

} // namespace

std::string DescribeSent(const uint8_t* bytes, std::size_t len) {
    if (len < 5 || bytes[0] != Stx || bytes[len - 1] != Etx || std::size_t(bytes[2]) + 4 != len) {
        return "no command frame";
    }
    const uint8_t code = bytes[1];
    const uint8_t address = bytes[3];
    std::string text;
    if (IsConverterAddress(address) && len >= 6) {
        const char* name = ConverterCommandName(code);
        const std::string hex = HexCode(code);
        text = (name ? std::string(name) + " (" + hex + ")" : "command " + hex) + " to converter " +
               std::to_string(address - 100) + " " + ChannelName(bytes[4]);
        if (len == 7) {
            text += ", value " + std::to_string(bytes[5]);
        }
        return text;
    }
    text = CommandName(code);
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
        char layout[48];
        std::snprintf(layout, sizeof layout, ", layout %dx%d, position %d", bytes[5] >> 4,
                      bytes[5] & 0x0F, bytes[6]);
        text += layout;
    } else if (len == 8) {
        text += ", value " + std::to_string((bytes[5] << 8) | bytes[6]);
    }
    return text;
}

std::string DescribeAnswer(const std::vector<uint8_t>& frame) {
    if (frame.size() < 7) {
        return "no answer frame";
    }
    const uint8_t code = frame[1];
    const uint8_t address = frame[3];
    if (IsConverterAddress(address)) {
        const std::string who = "converter " + std::to_string(address - 100);
        Reading reading = Reading::Ack;
        if (IsConverterStatusAnswer(Buffer(frame).data())) {
            reading = Reading::ConverterStatus;
        } else if (code == AnswerPipData) {
            reading = Reading::ConverterPip;
        } else if (code == AnswerPattern) {
            reading = Reading::ConverterPattern;
        } else if (code == AnswerTracking) {
            reading = Reading::ConverterTracking;
        } else if (code == AnswerTotalPicture) {
            reading = Reading::ConverterPicture;
        }
        if (reading != Reading::Ack) {
            const Decoded d = DecodeConverterAnswer(reading, frame);
            if (d.complete) {
                return std::string(ReadingKey(reading)) + " of " + who + ": " + Joined(d);
            }
        }
        const char* name = ConverterCommandName(code);
        const std::string hex = HexCode(code);
        return "answer to " + (name ? std::string(name) + " (" + hex + ")" : hex) + " from " + who;
    }
    const std::string who = "unit " + std::to_string(address);
    Reading reading = Reading::Ack;
    if (code == StatusRequestCode || code == StatusAnswerAltCode) {
        reading = Reading::Status;
    } else if (code == PictureRequestCode) {
        reading = Reading::Picture;
    } else if (code == TrackingReadCode) {
        reading = Reading::Tracking;
    }
    if (reading != Reading::Ack) {
        const Decoded d = DecodeAnswer(reading, frame);
        if (d.complete) {
            return std::string(ReadingKey(reading)) + " of " + who + ": " + Joined(d);
        }
    }
    if (code == 0xE3) {
        return "start-up answer from " + who + ", value " + std::to_string(At(frame, 4));
    }
    return "answer to " + CommandName(code) + " from " + who;
}

std::vector<std::string> TrafficLines(Direction direction, const uint8_t* bytes, std::size_t len,
                                      bool json, const std::string& stamp) {
    const char* dir = direction == Direction::Sent ? "sent" : "recv";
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
    std::size_t inFrames = 0;
    for (const auto& f : frames) {
        lines.push_back(line(f.data(), f.size(), DescribeAnswer(f)));
        inFrames += f.size();
    }
    if (inFrames < len) {
        lines.push_back(line(bytes, len,
                             frames.empty() ? "no answer frame"
                                            : "the whole burst; " + std::to_string(len - inFrames) +
                                                  " bytes outside any answer frame"));
    }
    return lines;
}

} // namespace novu::cli
