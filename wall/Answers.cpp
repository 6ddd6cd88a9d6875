/*
 * Turns raw answer frames into labelled fields and writes those out as JSON or as one line of
 * text. ReadingOfAnswer tells from a frame's address and code what kind of reading it holds, and
 * DecodeAnswer passes the bytes to the decoder for a given reading. The decoders check the frame
 * before they take values from it, and leave a note when it is not what was expected. AnswerToJson
 * and AnswerLine work from the decoded fields alone, so a new field needs only a label, a key and
 * a value.
 */
#include "wall/Answers.h"

#include <algorithm>
#include <array>
#include <span>

#include "engine/PictureRows.h"
#include "engine/ProtocolEngine.h"
#include "engine/TrackingAnswer.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/StatusAnswer.h"
#include "wall/Frames.h"

namespace novu::wall {

namespace {

AnswerField Text(std::string label, std::string key, std::string text) {
    return {std::move(label), std::move(key), std::move(text), std::nullopt, {}, false, false};
}

AnswerField Number(std::string label, std::string key, long long n, std::string hint = {}) {
    return {std::move(label), std::move(key), std::to_string(n), n, std::move(hint), false, false};
}

// Reads a byte past the end as 0, so a short frame can still be asked for a fixed position.
uint8_t At(const std::vector<uint8_t>& frame, std::size_t i) {
    return i < frame.size() ? frame[i] : 0;
}

// A status answer that is not whole still yields its text fields, beside the note; the Celsius
// values, the serial number and the elapsed time are added only when it decoded fully.
DecodedAnswer DecodeStatusAnswer(const std::vector<uint8_t>& answer) {
    // Parallel to StatusFieldLabels and the decoded texts: one index serves all three, so the
    // order here must follow StatusField.
    static const char* const keys[StatusFieldCount] = {
        "quvaId",    "power",     "input",      "resolution",   "globalOffset",
        "colorTemp", "autoPower", "fanStatus",  "temperature1", "temperature2",
        "fan",       "firmware",  "novuVersion"};
    DecodedAnswer d;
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
        AnswerField f = Text(StatusFieldLabels[std::size_t(i)], keys[i], v.texts[std::size_t(i)]);
        if (i == int(StatusField::QuvaId)) {
            // The number takes precedence over the text in JSON, so the id comes out there as the
            // raw byte 3, while the text line keeps the decoded wording.
            f.number = At(answer, 3);
        }
        d.fields.push_back(f);
        if (d.complete &&
            (i == int(StatusField::Temperature1) || i == int(StatusField::Temperature2))) {
            // A companion for JSON alone, keyed for example temperature1Celsius: a number when the
            // decoder has a value, otherwise null.
            AnswerField c = Text("", std::string(keys[i]) + "Celsius", "");
            const std::optional<int> celsius =
                i == int(StatusField::Temperature1) ? v.temperature1Celsius : v.temperature2Celsius;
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
            // The digits come most significant first: 1, 2, 3 build up as 1, 12, 123.
            hours = hours * 10 + digit;
        }
        AnswerField elapsed = Number("Elapsed Time", "elapsedHours", hours);
        // Only the text is replaced; the number stays, so JSON gets plain hours and the text line
        // gets the unit.
        elapsed.text = DigitsText(v.elapsed) + " hr.";
        d.fields.push_back(elapsed);
    }
    return d;
}

std::string RangeHint(ValueRange r, int value) {
    const std::string range = std::to_string(r.min) + ".." + std::to_string(r.max);
    // A value outside the range is still reported, only its hint changes: for a range of 0 to 100,
    // 50 gives "(0..100)" and 120 gives "(outside 0..100)".
    return r.Contains(value) ? "(" + range + ")" : "(outside " + range + ")";
}

DecodedAnswer DecodePictureAnswer(const std::vector<uint8_t>& answer) {
    DecodedAnswer d;
    const std::span<const uint8_t> frame(answer);
    if (!IsPictureFrame(frame)) {
        d.note = "the answer is no picture answer";
        return d;
    }
    // Unlike a status answer, a picture answer that is cut short yields no fields at all.
    if (!IsCompletePictureAnswer(frame)) {
        d.note = "the picture answer is not whole";
        return d;
    }
    d.complete = true;
    const auto values = DecodePictureValues(frame);
    // Names, ranges and values are matched by index alone, so the three tables must keep the same
    // order and length.
    for (std::size_t i = 0; i < PictureRows.size(); ++i) {
        d.fields.push_back(Number(PictureSettingNames[i].word, PictureSettingNames[i].json,
                                  values[i], RangeHint(PictureRows[i].range, values[i])));
    }
    return d;
}

DecodedAnswer DecodeTrackingAnswer(const std::vector<uint8_t>& answer) {
    DecodedAnswer d;
    const TrackingRead read = DecodeTracking(std::span<const uint8_t>(answer));
    // Every verdict other than Values ends here with the same note, whatever the decoder's reason.
    if (read.verdict != TrackingVerdict::Values) {
        d.note = "the answer is no tracking answer";
        return d;
    }
    d.complete = true;
    for (std::size_t i = 0; i < TrackingRows.size(); ++i) {
        d.fields.push_back(Number(TrackingSettingNames[i].word, TrackingSettingNames[i].json,
                                  read.values[i],
                                  RangeHint(TrackingRows[i].range, read.values[i])));
    }
    return d;
}

// The converter decoders read a whole answer buffer.
std::array<uint8_t, RxFrameSize> Buffer(const std::vector<uint8_t>& answer) {
    // A short answer is filled up with zeros and a long one is cut at RxFrameSize. The decoders
    // get a bare pointer without a length, so they cannot tell padding from received bytes.
    std::array<uint8_t, RxFrameSize> rx{};
    std::copy_n(answer.begin(), std::min(answer.size(), rx.size()), rx.begin());
    return rx;
}

// A missing value is kept as a field rather than dropped: the text line says "out of range" and
// JSON carries null under the same key.
AnswerField Optional(std::string label, std::string key, const std::optional<uint8_t>& v) {
    if (v) {
        return Number(std::move(label), std::move(key), *v);
    }
    AnswerField f = Text(std::move(label), std::move(key), "out of range");
    f.null = true;
    return f;
}

// Each case first checks that the frame is the answer its reading expects and returns early with a
// note if not; a case that reaches its break has filled the fields and is marked complete at the
// end.
DecodedAnswer DecodeConverterAnswer(Reading reading, const std::vector<uint8_t>& answer) {
    DecodedAnswer d;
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
    // A reading that is not the converter's comes back without fields and without a note.
    default:
        return d;
    }
    d.complete = true;
    return d;
}

} // namespace

DecodedAnswer DecodeAnswer(Reading reading, const std::vector<uint8_t>& answer) {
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

// A display unit and a converter share a key for the same kind of reading, so the key alone does
// not tell them apart. Null means the reading has no decoded form, which AnswerJsonText relies on.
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

Reading ReadingOfAnswer(const std::vector<uint8_t>& frame) {
    // Covers the fixed positions read below, bytes 1 and 3; anything shorter counts as a plain
    // acknowledgement, as does every code not recognised further down.
    if (frame.size() < 7) {
        return Reading::Ack;
    }
    const uint8_t code = frame[1];
    // The address decides which set of codes byte 1 is compared with, so it has to be tested
    // before the code.
    if (IsConverterAddress(frame[3])) {
        // Converter status is recognised by the decoder's own check on the padded frame, before
        // the switch looks at the code.
        if (IsConverterStatusAnswer(Buffer(frame).data())) {
            return Reading::ConverterStatus;
        }
        switch (code) {
        case AnswerPipData:
            return Reading::ConverterPip;
        case AnswerPattern:
            return Reading::ConverterPattern;
        case AnswerTracking:
            return Reading::ConverterTracking;
        case AnswerTotalPicture:
            return Reading::ConverterPicture;
        default:
            return Reading::Ack;
        }
    }
    if (code == StatusRequestCode || code == StatusAnswerAltCode) {
        return Reading::Status;
    }
    if (code == PictureRequestCode) {
        return Reading::Picture;
    }
    if (code == TrackingReadCode) {
        return Reading::Tracking;
    }
    return Reading::Ack;
}

nlohmann::ordered_json AnswerToJson(const DecodedAnswer& d) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["complete"] = d.complete;
    if (!d.complete) {
        o["note"] = d.note;
    }
    for (const AnswerField& f : d.fields) {
        // Null is tested first and text last: a field that has both a number and a text, such as
        // the elapsed time, gives JSON only the number. Hints are not written.
        if (f.null) {
            o[f.key] = nullptr;
        } else if (f.number) {
            o[f.key] = *f.number;
        } else {
            o[f.key] = f.text;
        }
    }
    return o;
}

std::string AnswerJsonText(Reading reading, const std::vector<uint8_t>& answer) {
    if (ReadingKey(reading) == nullptr) {
        return {};
    }
    // An indent of -1 keeps the JSON on one line. The replace handler puts a replacement character
    // where a text is not valid UTF-8; the library's default would throw instead.
    return AnswerToJson(DecodeAnswer(reading, answer))
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Two fields, frequency 5 and phase 3, give "frequency 5, phase 3". Neither the note nor the
// complete flag appears, so an answer that yielded no fields gives an empty string and the caller
// has to look at the note itself.
std::string AnswerLine(const DecodedAnswer& d) {
    std::string out;
    for (const AnswerField& f : d.fields) {
        if (f.jsonOnly) {
            continue;
        }
        out += (out.empty() ? "" : ", ") + f.label + " " + f.text;
    }
    return out;
}

} // namespace novu::wall
