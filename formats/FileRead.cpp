/*
 * Reads a whole regular file into memory under a byte limit, or returns a status with a reason
 * worded to follow the file's name. The checks run in a fixed order: kind, measured size, opening,
 * then a chunked read that applies the limit again. Refusals are built afresh by Refused, so they
 * carry no partly read bytes.
 */
#include "formats/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace novu {

namespace {

namespace fs = std::filesystem;

const char* KindText(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return "is a folder, not a file";
    case fs::file_type::fifo:
        return "is a named pipe, not a file";
    case fs::file_type::socket:
        return "is a socket, not a file";
    case fs::file_type::block:
    case fs::file_type::character:
        return "is a device, not a file";
    default:
        return "is not a regular file";
    }
}

FileRead Refused(FileReadStatus status, std::string reason) {
    FileRead read;
    read.status = status;
    read.reason = std::move(reason);
    return read;
}

} // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t limit) {
    // The kind of what the name leads to (through links), asked before
    // opening: the open itself is what would hang on a pipe.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before error, since the library may set error for a missing file as well.
    // IniFileStore depends on the difference: Missing is an empty store, Unreadable is reported.
    if (status.type() == fs::file_type::not_found) {
        return Refused(FileReadStatus::Missing, "does not exist");
    }
    if (error) {
        return Refused(FileReadStatus::Unreadable, "cannot be read: " + error.message());
    }
    if (status.type() != fs::file_type::regular) {
        return Refused(FileReadStatus::NotRegular, KindText(status.type()));
    }
    const std::uintmax_t size = fs::file_size(path, error);
    const std::string tooLarge = "is larger than " + std::to_string(limit) + " bytes";
    // When measuring fails, size holds the largest possible value, so it must not be compared. The
    // read loop then enforces the limit by itself.
    if (!error && size > limit) {
        return Refused(FileReadStatus::TooLarge, tooLarge);
    }

    // The stream gives no cause of its own, so errno is cleared first; otherwise a value left by
    // an earlier call could be reported.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int cause = errno;
        return Refused(FileReadStatus::Unreadable,
                       std::string("cannot be read: ") +
                           (cause != 0 ? std::strerror(cause) : "it could not be opened"));
    }
    FileRead read;
    read.bytes.reserve(std::size_t(std::min<std::uintmax_t>(error ? 0 : size, limit)) + 1);
    // Read on to the end, or to one byte past the limit, which tells a file
    // that grew since it was measured.
    char chunk[16384];
    // With a limit of 65536, four full chunks reach it exactly and a fifth read is still made; a
    // single byte more ends the loop and means TooLarge. The last short read sets the fail state,
    // yet gcount still counts its bytes.
    while (file && read.bytes.size() <= limit) {
        file.read(chunk, sizeof chunk);
        read.bytes.append(chunk, std::size_t(file.gcount()));
    }
    if (file.bad()) {
        const int cause = errno;
        return Refused(FileReadStatus::Unreadable,
                       std::string("cannot be read: ") +
                           (cause != 0 ? std::strerror(cause) : "a read failed"));
    }
    if (read.bytes.size() > limit) {
        return Refused(FileReadStatus::TooLarge, tooLarge);
    }
    read.status = FileReadStatus::Read;
    return read;
}

std::string FileRefusalText(const std::string& name, const FileRead& read) {
    return name + " " + read.reason + ".";
}

} // namespace novu
