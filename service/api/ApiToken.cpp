/*
 * Gets the service's bearer token from a file, making the file when there is none, and compares a
 * given token with the expected one. LoadOrCreateToken judges the folder first, then opens the
 * file and checks its kind, owner and mode on the open descriptor before reading a byte. The first
 * check that fails fills error and ends the call with token left empty. Only an open that fails
 * with ENOENT leads to a new token, so a file that is refused is left as it is.
 */
#include "service/api/ApiToken.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace novu::service {

namespace {

// Written as hex, 32 bytes make 64 characters, which lies between TokenLeast and TokenMost, so a
// token made here passes the checks when it is read at the next start.
constexpr std::size_t TokenBytes = 32;
// A token file holds one token and a line end; anything longer is no token
// we made, and is refused rather than cut.
constexpr std::size_t TokenMost = 256;
constexpr std::size_t TokenLeast = 16;

// The mask drops the file type bits: a mode of 0100640 gives "0640".
std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// "token" gives ".", "/token" gives "/" and "/etc/novu/token" gives "/etc/novu". Without the case
// for slash 0 the folder would be an empty path, which stat refuses.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folder must be the service's and writable by nobody else: whoever may
// write it may put a token of their own in place of ours.
std::string FolderFault(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        return "cannot read the token folder " + folder + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "the token folder " + folder + " is no folder";
    }
    if (st.st_uid != geteuid()) {
        return "the token folder " + folder + " belongs to user " + std::to_string(st.st_uid) +
               ", not to the service's user " + std::to_string(geteuid());
    }
    // Mask 022 is the write bit of group and others: 0755 passes, 0775 is refused.
    if ((st.st_mode & 022) != 0) {
        return "the token folder " + folder + " may be written by others (mode " +
               Octal(st.st_mode) + "): chmod 700 it";
    }
    return {};
}

std::string Why(const std::string& what, const std::string& path) {
    return "cannot " + what + " the token file " + path + ": " + std::strerror(errno);
}

// Makes each parent but not the last part: "/a/b/token" makes /a and /a/b. Results are ignored
// because a folder that exists fails with EEXIST and keeps its mode; a folder that could not be
// made is reported by FolderFault afterwards.
void MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

} // namespace

TokenFile LoadOrCreateToken(const std::string& path) {
    TokenFile out;
    MakeFolders(path);
    if (std::string fault = FolderFault(FolderOf(path)); !fault.empty()) {
        out.error = std::move(fault);
        return out;
    }
    // With O_NOFOLLOW a symbolic link in the file's place fails with ELOOP, not ENOENT, so it is
    // refused below instead of being followed or replaced.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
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
        // O_EXCL fails if something has appeared at the path since the open above, so no other
        // file is overwritten. The mode is given at creation, so the token is at no moment
        // readable by others.
        const int w = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (w < 0) {
            out.error = Why("create", path);
            return out;
        }
        const bool written =
            write(w, text.data(), text.size()) == ssize_t(text.size()) && fsync(w) == 0;
        close(w);
        if (!written) {
            // A file cut short must not stay: the next start would refuse it, or take the part as
            // the whole token.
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
    // Asking the descriptor and not the path means that the file judged is the one read below,
    // even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        out.error = "the token file " + path + " is no regular file";
        return out;
    }
    if (st.st_uid != geteuid()) {
        close(fd);
        out.error = "the token file " + path + " belongs to user " + std::to_string(st.st_uid) +
                    ", not to the service's user " + std::to_string(geteuid());
        return out;
    }
    if ((st.st_mode & 077) != 0) {
        close(fd);
        out.error = "the token file " + path + " may be read or written by others (mode " +
                    Octal(st.st_mode) + "): chmod 600 it";
        return out;
    }
    // One byte more than a token and its line end may take, so that a
    // longer file is seen to be one.
    char buf[TokenMost + 3];
    std::size_t n = 0;
    // A read may return less than asked for, so it goes on until the end of the file or a full
    // buffer.
    while (n < sizeof buf) {
        const ssize_t got = read(fd, buf + n, sizeof buf - n);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        n += std::size_t(got);
    }
    close(fd);
    std::string token(buf, n);
    while (!token.empty() &&
           (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) {
        token.pop_back();
    }
    // The buffer holds 259 bytes, and 256 characters with "\r\n" take 258, so a full buffer means
    // a longer file. The size alone would miss 200 characters followed by many blanks, since those
    // are stripped above.
    if (n == sizeof buf || token.size() > TokenMost) {
        out.error = "the token file " + path + " holds more than a token of at most " +
                    std::to_string(TokenMost) + " characters";
        return out;
    }
    if (token.size() < TokenLeast) {
        out.error = "the token file " + path + " holds no token of at least " +
                    std::to_string(TokenLeast) + " characters";
        return out;
    }
    // A token travels in a header field: visible ASCII only, no blanks.
    for (const char ch : token) {
        // Where char is signed, bytes above 127 are negative and fall to the first test; where it
        // is unsigned, the second catches them.
        if (ch <= ' ' || ch > '~') {
            out.error = "the token file " + path +
                        " holds a character a token may not have (visible ASCII only)";
            return out;
        }
    }
    out.token = token;
    return out;
}

// Differences are gathered in diff and judged only at the end, so there is no early return. A
// length mismatch sets diff at the start; otherwise "abcd" would match an expected "abc". Two
// empty strings are equal, so a caller has to rule out an unset token itself.
bool SameToken(std::string_view given, std::string_view expected) {
    // Every byte of the expected token is looked at, whatever the guess.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return diff == 0;
}

} // namespace novu::service
