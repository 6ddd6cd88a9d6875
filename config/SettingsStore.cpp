#include "config/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "formats/FileRead.h"

namespace novu {

namespace {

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

// The first value where what a text reads as differs from what it should.
std::optional<std::string> FirstDifference(const IniValues& expected, const IniValues& actual) {
    for (const auto& [name, value] : expected) {
        const auto it = actual.find(name);
        if (it == actual.end() || it->second != value) {
            return "[" + name.first + "] " + name.second;
        }
    }
    for (const auto& [name, value] : actual) {
        if (expected.count(name) == 0) {
            return "[" + name.first + "] " + name.second;
        }
    }
    return std::nullopt;
}

// What the file written so far holds, read through the descriptor that
// wrote it.
std::optional<std::string> ReadBackWritten(int fd, std::size_t size) {
    std::string back(size + 1, '\0');
    std::size_t got = 0;
    while (got < back.size()) {
        const ssize_t n = pread(fd, back.data() + got, back.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    back.resize(got);
    return back;
}

} // namespace

SettingsStore::SettingsStore() : SettingsStore(QFile::decodeName(DefaultSettingsPath().c_str())) {}

SettingsStore::SettingsStore(const QString& iniPath)
    : IniFileStore(QFile::encodeName(iniPath).toStdString()), m_qpath(iniPath) {}

StoreCommit SettingsStore::Failed(const QString& reason) const {
    return StoreCommit{false, m_qpath.toStdString(), reason.toStdString()};
}

StoreCommit SettingsStore::Commit() {
    const QFileInfo info(m_qpath);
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
    const FileRead current = ReadRegularFile(Path(), MaxSettingsFileBytes);
    if (!current.Ok() && current.status != FileReadStatus::Missing) {
        return Failed(QStringLiteral("the file %1").arg(QString::fromStdString(current.reason)));
    }
    const std::string text = IniWithEntries(current.bytes, Entries());

    // The new text must say exactly what the file said, with our values in
    // place: anything else would lose or change a value without a word.
    IniValues expected = ParseIni(current.bytes);
    for (const IniEntry& e : Entries()) {
        expected[{e.section, e.key}] = e.value;
    }
    if (const auto differs = FirstDifference(expected, ParseIni(text))) {
        return Failed(QStringLiteral("the new text would not read back as the values saved (%1)")
                          .arg(QString::fromStdString(*differs)));
    }

    // QSaveFile writes a temporary file next to ours and renames it over ours.
    // Its buffered writes let a failing flush through to the rename, so every
    // write goes straight to the file and is checked here, and the data is on
    // the disk before the rename.
    QSaveFile file(m_qpath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // QSaveFile names the refusal, not always its cause.
        QString reason = file.errorString();
        const QByteArray target = QFile::encodeName(info.exists() ? m_qpath : folder);
        if (access(target.constData(), W_OK) != 0) {
            const QString cause = ErrnoText(errno);
            if (!reason.contains(cause)) {
                reason += QStringLiteral(" (%1)").arg(cause);
            }
        }
        return Failed(reason);
    }
    errno = 0;
    const qint64 written = file.write(text.data(), qint64(text.size()));
    if (written != qint64(text.size())) {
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
    // And the disk gives back what was written, before it replaces the file.
    const std::optional<std::string> back = ReadBackWritten(file.handle(), text.size());
    if (!back || *back != text) {
        const QString reason = back ? QStringLiteral("the file written reads back differently")
                                    : QStringLiteral("the file written could not be read back (%1)")
                                          .arg(ErrnoText(errno));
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
