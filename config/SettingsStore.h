// The per-user configuration store: an INI file under $XDG_CONFIG_HOME kept
// by QSettings, seen by the core as sections of integers and texts.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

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

    // Writes pending changes to the file now.
    void Sync();
    QString FileName() const;

  private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace novu
