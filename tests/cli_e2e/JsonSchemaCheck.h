// Checks novu-cli's JSON lines against the schema file the package installs.
// Only the keywords that file uses are known here (type, const, enum,
// required, properties, additionalProperties, items, oneOf, $ref); the
// checker refuses a schema that uses any other, so that the file cannot
// grow a rule that is silently not checked.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace novu::test {

// Reads one schema file and walks a JSON document against it, giving a text with the first misfit
// or an empty string. SchemaProblems is the way in for tests: it splits a program's output into
// lines, parses each one and hands it to Problem, which starts Check at the schema's root. Check
// calls itself for definitions, alternatives, properties and array items, and carries along the
// place in the document for its messages. Loaded must be true before Problem is called, since a
// file that cannot be parsed leaves no schema to walk.
class JsonSchemaCheck {
  public:
    using json = nlohmann::json;

    explicit JsonSchemaCheck(const std::string& path) {
        std::ifstream in(path);
        // With exceptions off, a missing or broken file gives a discarded value instead of a
        // throw, and Loaded then reports false.
        m_root = json::parse(in, nullptr, false);
    }
    bool Loaded() const { return m_root.is_object(); }

    // Empty when doc fits; else what does not.
    std::string Problem(const json& doc) const { return Check(m_root, doc, "$"); }

  private:
    static bool HasType(const json& doc, const std::string& type) {
        // An integer is judged by how the number was parsed, so 38 fits and 38.0 does not. Both
        // fit "number" below. A type name not listed here fits nothing.
        if (type == "integer") {
            return doc.is_number_integer();
        }
        return (type == "object" && doc.is_object()) || (type == "array" && doc.is_array()) ||
               (type == "string" && doc.is_string()) || (type == "boolean" && doc.is_boolean()) ||
               (type == "null" && doc.is_null()) || (type == "number" && doc.is_number());
    }

    std::string Check(const json& schema, const json& doc, const std::string& at) const {
        static const std::set<std::string> known{
            "$schema", "$id",      "title",      "description",          "$defs", "type",  "const",
            "enum",    "required", "properties", "additionalProperties", "items", "oneOf", "$ref"};
        for (const auto& [key, value] : schema.items()) {
            if (known.count(key) == 0) {
                return at + ": the checker does not know the keyword " + key;
            }
        }
        if (schema.contains("$ref")) {
            const std::string ref = schema["$ref"];
            const std::string prefix = "#/$defs/";
            // Only references into the root's own $defs are followed. The name is looked up with
            // contains first because operator[] on a const json must not be given a missing key.
            if (ref.rfind(prefix, 0) != 0 || !m_root["$defs"].contains(ref.substr(prefix.size()))) {
                return at + ": unknown $ref " + ref;
            }
            return Check(m_root["$defs"][ref.substr(prefix.size())], doc, at);
        }
        if (schema.contains("oneOf")) {
            int fits = 0;
            std::string why;
            for (const json& alt : schema["oneOf"]) {
                const std::string p = Check(alt, doc, at);
                // Counts the alternatives that fit and keeps the reason of each one that does not.
                // With three shapes of which one fits, fits ends at 1; two fitting shapes are as
                // much a problem as none.
                fits += p.empty();
                why += p.empty() ? "" : "\n  " + p;
            }
            if (fits != 1) {
                return at + ": fits " + std::to_string(fits) + " of the shapes" + why;
            }
        }
        if (schema.contains("type")) {
            const json& t = schema["type"];
            bool ok = false;
            // A single type name is wrapped into an array, so "string" and ["string", "null"] go
            // through the same loop, and one match is enough.
            for (const json& one : t.is_array() ? t : json::array({t})) {
                ok = ok || HasType(doc, one.get<std::string>());
            }
            if (!ok) {
                return at + ": not of type " + t.dump();
            }
        }
        if (schema.contains("const") && doc != schema["const"]) {
            return at + ": not " + schema["const"].dump();
        }
        if (schema.contains("enum")) {
            bool ok = false;
            for (const json& v : schema["enum"]) {
                ok = ok || v == doc;
            }
            if (!ok) {
                return at + ": " + doc.dump() + " not in " + schema["enum"].dump();
            }
        }
        if (doc.is_object()) {
            for (const json& key : schema.value("required", json::array())) {
                if (!doc.contains(key.get<std::string>())) {
                    return at + ": no " + key.get<std::string>();
                }
            }
            // Without a "properties" keyword this is an empty object, so each key of the document
            // falls to the additionalProperties rule, which allows it unless the schema says
            // false.
            const json props = schema.value("properties", json::object());
            for (const auto& [key, value] : doc.items()) {
                if (props.contains(key)) {
                    // The place grows with the descent: key "unit" below "$" is reported as
                    // "$.unit", and element 0 of an array there as "$.unit[0]".
                    if (std::string p = Check(props[key], value, at + "." + key); !p.empty()) {
                        return p;
                    }
                } else if (schema.value("additionalProperties", true) == false) {
                    return at + ": unexpected key " + key;
                }
            }
        }
        if (doc.is_array() && schema.contains("items")) {
            for (std::size_t i = 0; i < doc.size(); ++i) {
                if (std::string p =
                        Check(schema["items"], doc[i], at + "[" + std::to_string(i) + "]");
                    !p.empty()) {
                    return p;
                }
            }
        }
        return {};
    }

    json m_root;
};

// Every line of out is one JSON document that fits the installed schema;
// empty when so, else the first problem. An output without any document
// is a problem too: the check must have something to check.
inline std::string SchemaProblems(const std::string& out) {
    // Static, so the schema is read once per test process, on the first call.
    static const JsonSchemaCheck check(NOVU_CLI_SCHEMA_PATH);
    if (!check.Loaded()) {
        return "the schema file does not parse";
    }
    std::istringstream in(out);
    int documents = 0;
    for (std::string line; std::getline(in, line);) {
        const auto doc = nlohmann::json::parse(line, nullptr, false);
        // An empty line is not JSON either, so a blank line between documents is reported as a
        // problem.
        if (doc.is_discarded()) {
            return "not JSON: " + line;
        }
        if (std::string p = check.Problem(doc); !p.empty()) {
            return p + "\n  in " + line;
        }
        ++documents;
    }
    return documents == 0 ? "no document at all" : "";
}

} // namespace novu::test
