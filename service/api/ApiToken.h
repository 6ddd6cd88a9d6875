// The API's bearer tokens: random, kept in files only their owner can read,
// made at first start, and compared in constant time so that the time a
// refusal takes tells nothing about how much of a guess was right.
#pragma once

#include <string>
#include <string_view>

namespace novu::service {

struct TokenFile {
    std::string token; // empty when error is set
    std::string error;
    bool created = false;
};

// Reads the token at path, or makes one there (mode 0600, its folder 0700
// when the folder is made too). Refused: a folder or file that is not the
// service's user's, a folder that others may write, a file that others may
// read or write (its token may be known or replaced), and a file that holds
// no usable token (too short, too long, blanks or control characters).
TokenFile LoadOrCreateToken(const std::string& path);

// Whether given equals expected, in a time that depends only on their lengths.
bool SameToken(std::string_view given, std::string_view expected);

} // namespace novu::service
