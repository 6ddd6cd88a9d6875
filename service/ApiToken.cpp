/*
 * Turns a path into a bearer token, and compares a presented token with the expected one. An
 * existing file is taken only when it is a regular file closed to group and others and holds
 * enough characters; a missing one is filled from the kernel's random source. Failures come back
 * as text in the result with the token left empty, so the caller decides whether to go on.
 */
#include "service/ApiToken.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace novu::service {

namespace {

constexpr std::size_t TokenBytes = 32;

std::string Why(const std::string& what, const std::string& path) {
    return "cannot " + what + " the token file " + path + ": " + std::strerror(errno);
}

// Makes each parent in turn: /a/b/api.token tries /a, then /a/b, and leaves the last part alone.
// The results of mkdir are not looked at, since an existing folder fails too; a folder that is
// really missing shows when the file is created.
void MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

} // namespace

TokenFile LoadOrCreateToken(const std::string& path) {
    TokenFile out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        MakeFolders(path);
        uint8_t random[TokenBytes];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            out.error = Why("make", path);
            return out;
        }
        static const char hex[] = "0123456789abcdef";
        std::string token;
        for (const uint8_t b : random) {
            token += hex[b >> 4];
            token += hex[b & 15];
        }
        const std::string text = token + "\n";
        // O_EXCL makes this fail if the file has appeared since the open above, so a token made by
        // another process is never overwritten.
        const int w = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (w < 0) {
            out.error = Why("create", path);
            return out;
        }
        const bool written =
            write(w, text.data(), text.size()) == ssize_t(text.size()) && fsync(w) == 0;
        close(w);
        if (!written) {
            // A half-written file left here would be found by the next start and read as the
            // token.
            unlink(path.c_str());
            out.error = Why("write", path);
            return out;
        }
        out.token = token;
        out.created = true;
        return out;
    }
    if (fd < 0) {
        out.error = Why("open", path);
        return out;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        out.error = "the token file " + path + " is no regular file";
        return out;
    }
    // The mask covers the group's and others' bits: 0640 leaves 040 and is refused, 0600 and 0400
    // leave 0 and pass.
    if ((st.st_mode & 077) != 0) {
        close(fd);
        out.error = "the token file " + path + " may be read or written by others: chmod 600 it";
        return out;
    }
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    std::string token(buf, n > 0 ? std::size_t(n) : 0);
    while (!token.empty() &&
           (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) {
        token.pop_back();
    }
    if (token.size() < 16) {
        out.error = "the token file " + path + " holds no token of at least 16 characters";
        return out;
    }
    out.token = token;
    return out;
}

bool SameToken(std::string_view given, std::string_view expected) {
    // Every byte of the expected token is looked at, whatever the guess.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    // A given token that is too long matches at each position compared here, so only the length
    // test above refuses it.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return diff == 0;
}

} // namespace novu::service
