// A configuration store held in memory: what the tests and a headless run use
// in place of the per-user settings file.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/Seams.h"

namespace novu {

// Keeps integers and texts in two separate maps, both addressed by the pair of section and key.
// The maps know nothing of each other: after SetInt and SetText under one name both values exist,
// GetInt returns the number and GetText the text, and neither is converted into the other. Only
// Erase and Keys look at both.
class MemoryStore final : public IKeyValueStore {
  public:
    std::optional<int> GetInt(const std::string& section, const std::string& key) override {
        // Uses find, not the index operator, because indexing would create the missing entry and
        // Keys would then list it.
        const auto it = m_ints.find({section, key});
        return it == m_ints.end() ? std::nullopt : std::optional<int>(it->second);
    }
    std::optional<std::string> GetText(const std::string& section,
                                       const std::string& key) override {
        const auto it = m_texts.find({section, key});
        return it == m_texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void SetInt(const std::string& section, const std::string& key, int value) override {
        m_ints[{section, key}] = value;
    }
    void SetText(const std::string& section, const std::string& key,
                 const std::string& value) override {
        m_texts[{section, key}] = value;
    }
    void Erase(const std::string& section, const std::string& key) {
        m_ints.erase({section, key});
        m_texts.erase({section, key});
    }
    // Every key of a section, integer and text alike.
    std::set<std::string> Keys(const std::string& section) const {
        // A set lists a key stored both as integer and as text once.
        std::set<std::string> keys;
        for (const auto& [k, v] : m_ints) {
            if (k.first == section)
                keys.insert(k.second);
        }
        for (const auto& [k, v] : m_texts) {
            if (k.first == section)
                keys.insert(k.second);
        }
        return keys;
    }

  private:
    std::map<std::pair<std::string, std::string>, int> m_ints;
    std::map<std::pair<std::string, std::string>, std::string> m_texts;
};

} // namespace novu
