#include "config/SettingsStore.h"

namespace novu {

namespace {

QString KeyPath(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QString::fromLatin1(SettingsOrganisation),
                                             QString::fromLatin1(SettingsApplication))) {}

SettingsStore::SettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

std::optional<int> SettingsStore::GetInt(const std::string& section, const std::string& key) {
    const QVariant value = m_settings->value(KeyPath(section, key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    // The INI text comes back as a string; a hand-edited value that is not a
    // whole number counts as missing so the field keeps its current value.
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < INT32_MIN || number > INT32_MAX) {
        return std::nullopt;
    }
    return int(number);
}

std::optional<std::string> SettingsStore::GetText(const std::string& section,
                                                  const std::string& key) {
    const QVariant value = m_settings->value(KeyPath(section, key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void SettingsStore::SetInt(const std::string& section, const std::string& key, int value) {
    m_settings->setValue(KeyPath(section, key), value);
}

void SettingsStore::SetText(const std::string& section, const std::string& key,
                            const std::string& value) {
    m_settings->setValue(KeyPath(section, key), QString::fromStdString(value));
}

void SettingsStore::Sync() {
    m_settings->sync();
}

QString SettingsStore::FileName() const {
    return m_settings->fileName();
}

} // namespace novu
