/*
 * Serves settings from an INI file that is parsed once, in the constructor; later reads come from
 * memory. A set value goes both into the map the getters search, so it is visible at once, and
 * into an ordered list that a derived class can read to save the changes. Commit here always
 * reports failure.
 */
#include "formats/IniFileStore.h"

#include <cstdlib>

#include "formats/FileRead.h"

namespace novu {

std::string DefaultSettingsPath() {
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + "/.config";
    }
    return folder + "/Local AppWizard-Generated Applications/NOVU.ini";
}

IniFileStore::IniFileStore(std::string path) : m_path(std::move(path)) {
    const FileRead read = ReadRegularFile(m_path, MaxSettingsFileBytes);
    if (read.Ok()) {
        m_values = ParseIni(read.bytes);
    } else if (read.status != FileReadStatus::Missing) {
        m_readError = m_path + " " + read.reason;
    }
}

std::optional<int> IniFileStore::GetInt(const std::string& section, const std::string& key) {
    const auto it = m_values.find({section, key});
    // A hand-edited value that is not a whole number counts as missing so the
    // field keeps its current value.
    return it == m_values.end() ? std::nullopt : IniInt(it->second);
}

std::optional<std::string> IniFileStore::GetText(const std::string& section,
                                                 const std::string& key) {
    const auto it = m_values.find({section, key});
    return it == m_values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void IniFileStore::SetInt(const std::string& section, const std::string& key, int value) {
    // Kept as decimal text, the same form as values parsed from the file, so GetInt converts both
    // alike through IniInt.
    SetText(section, key, std::to_string(value));
}

void IniFileStore::SetText(const std::string& section, const std::string& key,
                           const std::string& value) {
    m_values[{section, key}] = value;
    // The index is recorded only for a new key, and it is the slot the push_back below fills.
    // Setting A, B and A again leaves two entries, A first with its newest value. Entries are
    // never removed, so recorded indexes stay valid.
    const auto [it, added] = m_entryIndex.try_emplace({section, key}, m_entries.size());
    if (added) {
        m_entries.push_back(IniEntry{section, key, value});
    } else {
        m_entries[it->second].value = value;
    }
}

StoreCommit IniFileStore::Commit() {
    return StoreCommit{false, m_path, "this store only reads the file"};
}

} // namespace novu
