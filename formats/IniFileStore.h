// The console's configuration store as an INI file, read with the console's
// own INI text code. This is the whole store for a reader (the command-line
// tool reads the console's settings with it and never writes them); the
// console's store builds its saving on it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Seams.h"
#include "formats/IniText.h"

namespace novu {

// Where the console keeps its store: "$XDG_CONFIG_HOME" (when it is an
// absolute path, else "$HOME/.config"), then the organisation, then
// "NOVU.ini".
std::string DefaultSettingsPath();

// A store file larger than this is not the console's and is not read.
constexpr std::size_t MaxSettingsFileBytes = 4u << 20;

class IniFileStore : public IKeyValueStore {
  public:
    // Reads the file now. A missing file is an empty store; one that is no
    // regular file or cannot be read is empty too, and ReadError says why.
    explicit IniFileStore(std::string path);

    std::optional<int> GetInt(const std::string& section, const std::string& key) override;
    std::optional<std::string> GetText(const std::string& section, const std::string& key) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    void SetText(const std::string& section, const std::string& key,
                 const std::string& value) override;
    // Refuses: this store only reads the file. SettingsStore writes it.
    StoreCommit Commit() override;

    const std::string& Path() const { return m_path; }
    const std::string& ReadError() const { return m_readError; }

  protected:
    // Every value set since the store was made, in the order the keys were
    // first set, with its latest value.
    const std::vector<IniEntry>& Entries() const { return m_entries; }

  private:
    std::string m_path;
    std::string m_readError;
    IniValues m_values;
    std::vector<IniEntry> m_entries;
    std::map<std::pair<std::string, std::string>, std::size_t> m_entryIndex;
};

} // namespace novu
