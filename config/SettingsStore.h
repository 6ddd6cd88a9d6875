// The per-user configuration store: an INI file under $XDG_CONFIG_HOME, seen
// by the core as sections of integers and texts.
//
// The file is read once, with the console's own INI reader, when the store is
// made. Values set afterwards are kept until Commit writes them: it reads the
// file as it is then, puts our values into its text (whatever else it holds
// stays as it is), checks that the new text reads back as exactly the values
// it should hold, and replaces the file through QSaveFile, so that a failed,
// refused or interrupted save leaves the old file whole.
#pragma once

#include <QString>

#include "formats/IniFileStore.h"

namespace novu {

constexpr const char* SettingsOrganisation = "Local AppWizard-Generated Applications";
constexpr const char* SettingsApplication = "NOVU";

class SettingsStore final : public IniFileStore {
  public:
    // The user's own store: DefaultSettingsPath().
    SettingsStore();
    // A store in the given INI file.
    explicit SettingsStore(const QString& iniPath);

    // Writes every value set since the store was made, all or nothing.
    StoreCommit Commit() override;

    QString FileName() const { return m_qpath; }

  private:
    StoreCommit Failed(const QString& reason) const;

    QString m_qpath;
};

} // namespace novu
