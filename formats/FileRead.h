// Reading a file the operator or the console names, whole, into memory.
//
// Only a regular file is read. A named pipe, a device, a folder or a socket
// is refused before anything opens it: opening a pipe waits for a writer
// and reading a device may never end, and the console must not hang on a
// Load. A file larger than the limit of its kind is refused too, and so is
// one that grows past it while it is read.
#pragma once

#include <cstddef>
#include <string>

namespace novu {

enum class FileReadStatus { Read, Missing, NotRegular, TooLarge, Unreadable };

struct FileRead {
    FileReadStatus status = FileReadStatus::Missing;
    std::string bytes;
    // Why it was refused, for the operator: "is a named pipe, not a file",
    // "is larger than 65536 bytes", "cannot be read: Permission denied".
    std::string reason;

    bool Ok() const { return status == FileReadStatus::Read; }
};

FileRead ReadRegularFile(const std::string& path, std::size_t limit);

// The operator's sentence for a refused read: "show.ssd is a named pipe, not
// a file."
std::string FileRefusalText(const std::string& name, const FileRead& read);

} // namespace novu
