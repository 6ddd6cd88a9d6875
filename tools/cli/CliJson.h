// The JSON writer for the documents novu-cli prints: objects and arrays
// built in key order, strings escaped by nlohmann's writer (always valid
// UTF-8), nothing parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace novu::cli {

// The text of s as a JSON string literal, quotes included; bytes that are
// not UTF-8 become U+FFFD.
std::string JsonString(std::string_view s);

class JsonObject {
  public:
    JsonObject& Add(std::string_view key, std::string_view value);
    JsonObject& Add(std::string_view key, const char* value) {
        return Add(key, std::string_view(value));
    }
    JsonObject& Add(std::string_view key, const std::string& value) {
        return Add(key, std::string_view(value));
    }
    JsonObject& Add(std::string_view key, long long value);
    JsonObject& Add(std::string_view key, int value) {
        return Add(key, static_cast<long long>(value));
    }
    JsonObject& Add(std::string_view key, bool value);
    JsonObject& AddNull(std::string_view key);
    JsonObject& Add(std::string_view key, const std::optional<int>& value);
    // value is already JSON (an object or an array).
    JsonObject& AddRaw(std::string_view key, std::string_view json);

    std::string Text() const { return "{" + m_body + "}"; }

  private:
    void Key(std::string_view key);
    std::string m_body;
};

// The elements are already JSON.
std::string JsonArray(const std::vector<std::string>& elements);

} // namespace novu::cli
