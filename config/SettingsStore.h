// The per-user configuration store: an INI file under $XDG_CONFIG_HOME, seen
// by the core as sections of integers and texts.
//
// The file is read once, with QSettings, when the store is made. Values set
// afterwards are kept here until Commit writes them: it reads the file as it
// is then, puts our values into its text (whatever else it holds stays as it
// is) and replaces the file through QSaveFile, so that a failed or interrupted
// save leaves the old file whole.
#pragma once

#include <QHash>
#include <QString>

#include <string>
#include <vector>

#include "config/IniText.h"
#include "core/Seams.h"

namespace novu {

constexpr const char* SettingsOrganisation = "Local AppWizard-Generated Applications";
constexpr const char* SettingsApplication = "NOVU";

class SettingsStore final : public IKeyValueStore {
  public:
    // The user's own store: INI format, user scope, our organisation and name.
    SettingsStore();
    // A store in the given INI file.
    explicit SettingsStore(const QString& iniPath);

    std::optional<int> GetInt(const std::string& section, const std::string& key) override;
    std::optional<std::string> GetText(const std::string& section, const std::string& key) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    void SetText(const std::string& section, const std::string& key,
                 const std::string& value) override;
    // Writes every value set since the store was made, all or nothing.
    StoreCommit Commit() override;

    QString FileName() const { return m_path; }

  private:
    void Set(const std::string& section, const std::string& key, const QString& text,
             QByteArray encoded);
    StoreCommit Failed(const QString& reason) const;

    QString m_path;
    // Every value by "section/key": as read at the start, then as set.
    QHash<QString, QString> m_values;
    // What Commit writes, in the order the keys were first set.
    std::vector<IniEntry> m_entries;
    QHash<QString, std::size_t> m_entryIndex;
};

} // namespace novu
