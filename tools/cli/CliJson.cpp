/*
 * Builds JSON text by appending to one string, with no document tree: members stand in call order,
 * and a repeated key is written again. Plain text is quoted and escaped by JsonString, while
 * AddRaw and JsonArray take finished JSON, so one result can be nested in another.
 */
#include "tools/cli/CliJson.h"

#include <nlohmann/json.hpp>

namespace novu::cli {

std::string JsonString(std::string_view s) {
    // Device paths, host names and a unit's texts are bytes from outside:
    // what is not UTF-8 becomes U+FFFD, so that every document parses.
    return nlohmann::json(std::string(s))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonObject::Key(std::string_view key) {
    // Empty only before the first member, so no comma leads the list.
    if (!m_body.empty()) {
        m_body += ',';
    }
    m_body += JsonString(key);
    m_body += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    m_body += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, long long value) {
    Key(key);
    m_body += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
    Key(key);
    m_body += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::AddNull(std::string_view key) {
    Key(key);
    m_body += "null";
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, const std::optional<int>& value) {
    return value ? Add(key, *value) : AddNull(key);
}

// The caller passes one complete JSON value; it is copied without quoting or escaping.
JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    m_body += json;
    return *this;
}

// Elements are already JSON: 1 and 2 give [1,2], text must first go through JsonString, and an
// empty vector gives [].
std::string JsonArray(const std::vector<std::string>& elements) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += elements[i];
    }
    return out + "]";
}

} // namespace novu::cli
