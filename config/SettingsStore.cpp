#include "config/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace novu {

namespace {

QString KeyPath(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

QString DefaultPath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromLatin1(SettingsOrganisation),
                     QString::fromLatin1(SettingsApplication))
        .fileName();
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The rename is only lasting once the folder's entry for it is on the disk.
void SyncFolder(const QString& folder) {
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

SettingsStore::SettingsStore() : SettingsStore(DefaultPath()) {}

SettingsStore::SettingsStore(const QString& iniPath) : m_path(iniPath) {
    const QSettings file(iniPath, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        m_values.insert(key, file.value(key).toString());
    }
}

std::optional<int> SettingsStore::GetInt(const std::string& section, const std::string& key) {
    const auto it = m_values.constFind(KeyPath(section, key));
    if (it == m_values.constEnd()) {
        return std::nullopt;
    }
    // A hand-edited value that is not a whole number counts as missing so the
    // field keeps its current value.
    bool ok = false;
    const qlonglong number = it->trimmed().toLongLong(&ok);
    if (!ok || number < INT32_MIN || number > INT32_MAX) {
        return std::nullopt;
    }
    return int(number);
}

std::optional<std::string> SettingsStore::GetText(const std::string& section,
                                                  const std::string& key) {
    const auto it = m_values.constFind(KeyPath(section, key));
    if (it == m_values.constEnd()) {
        return std::nullopt;
    }
    return it->toStdString();
}

void SettingsStore::SetInt(const std::string& section, const std::string& key, int value) {
    Set(section, key, QString::number(value), QByteArray::number(value));
}

void SettingsStore::SetText(const std::string& section, const std::string& key,
                            const std::string& value) {
    const QString text = QString::fromStdString(value);
    Set(section, key, text, IniEncodeText(text));
}

void SettingsStore::Set(const std::string& section, const std::string& key, const QString& text,
                        QByteArray encoded) {
    const QString path = KeyPath(section, key);
    m_values.insert(path, text);
    const auto it = m_entryIndex.constFind(path);
    if (it != m_entryIndex.constEnd()) {
        m_entries[*it].value = std::move(encoded);
        return;
    }
    m_entryIndex.insert(path, m_entries.size());
    m_entries.push_back(IniEntry{QByteArray::fromStdString(section), QByteArray::fromStdString(key),
                                 std::move(encoded)});
}

StoreCommit SettingsStore::Failed(const QString& reason) const {
    return StoreCommit{false, m_path.toStdString(), reason.toStdString()};
}

StoreCommit SettingsStore::Commit() {
    const QFileInfo info(m_path);
    if (info.isDir()) {
        return Failed(QStringLiteral("a folder of that name is where the file should be"));
    }
    const QString folder = info.absolutePath();
    std::error_code folderError;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), folderError);
    if (folderError) {
        return Failed(QStringLiteral("its folder could not be made (%1)")
                          .arg(QString::fromLocal8Bit(folderError.message().c_str())));
    }

    // What the file holds now, so that keys written by others since we read
    // it survive as well.
    QByteArray current;
    if (info.exists()) {
        QFile old(m_path);
        if (!old.open(QIODevice::ReadOnly)) {
            return Failed(QStringLiteral("the file could not be read (%1)").arg(old.errorString()));
        }
        current = old.readAll();
        if (old.error() != QFileDevice::NoError) {
            return Failed(QStringLiteral("the file could not be read (%1)").arg(old.errorString()));
        }
    }
    const QByteArray text = IniWithEntries(current, m_entries);

    // QSaveFile writes a temporary file next to ours and renames it over ours.
    // Its buffered writes let a failing flush through to the rename, so every
    // write goes straight to the file and is checked here, and the data is on
    // the disk before the rename.
    QSaveFile file(m_path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // QSaveFile names the refusal, not always its cause.
        QString reason = file.errorString();
        const QByteArray target = QFile::encodeName(info.exists() ? m_path : folder);
        if (access(target.constData(), W_OK) != 0) {
            const QString cause = ErrnoText(errno);
            if (!reason.contains(cause)) {
                reason += QStringLiteral(" (%1)").arg(cause);
            }
        }
        return Failed(reason);
    }
    errno = 0;
    const qint64 written = file.write(text);
    if (written != text.size()) {
        const int error = errno;
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                               : error != 0                         ? ErrnoText(error)
                                            : QStringLiteral("the file was written only in part");
        file.cancelWriting();
        return Failed(reason);
    }
    if (fsync(file.handle()) != 0) {
        const QString reason = ErrnoText(errno);
        file.cancelWriting();
        return Failed(reason);
    }
    if (!file.commit()) {
        return Failed(file.errorString());
    }
    SyncFolder(folder);
    return {};
}

} // namespace novu
