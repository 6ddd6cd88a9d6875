// The wall's answers decoded once, for every front end: a status, a picture
// or tracking read, a converter read, each as a list of typed values with
// the label people read and the key JSON carries. The CLI's text, its JSON
// and the service's answers are thin layouts over these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wall/CommandTable.h"

namespace novu::wall {

// One value of a decoded answer.
struct AnswerField {
    std::string label; // for people
    std::string key;   // in JSON
    std::string text;
    std::optional<long long> number; // JSON shows the number when there is one
    std::string hint;                // for people only, after the value
    bool jsonOnly = false;
    bool null = false; // JSON null (a value the answer does not hold)
};

struct DecodedAnswer {
    bool complete = false;
    std::string note; // why it is not complete
    std::vector<AnswerField> fields;
};

DecodedAnswer DecodeAnswer(Reading reading, const std::vector<uint8_t>& answer);

// The key a reading's decoded answer goes under ("status", "picture", ...),
// or null when the reading has no decoded form.
const char* ReadingKey(Reading reading);

// The reading an answer frame carries, judged by the frame alone (for the
// traffic of a monitor); Ack when it is no decoded kind.
Reading ReadingOfAnswer(const std::vector<uint8_t>& frame);

// {"complete":true,"quvaId":4,...}: the fields in their order.
nlohmann::ordered_json AnswerToJson(const DecodedAnswer& answer);
// The same, as text (bytes that are not UTF-8 become U+FFFD); empty when the
// reading has no decoded form.
std::string AnswerJsonText(Reading reading, const std::vector<uint8_t>& answer);

// "Power Status ON, Input Source DVI, ...": the fields for people, on one line.
std::string AnswerLine(const DecodedAnswer& answer);

} // namespace novu::wall
