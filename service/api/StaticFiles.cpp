/*
 * Turns a request path into a response with a page file, or into nothing when the path fails a
 * check. FindPageFolder picks a folder, the constructor stores its canonical form, and Serve then
 * tests the path's spelling, the file's kind, its real location and its size, in that order,
 * before reading. Files are read from disk on each request, and the only state is the folder,
 * which no method changes.
 */
#include "service/api/StaticFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace novu::service {

namespace fs = std::filesystem;

namespace {

// The page's files are small; anything bigger is not one of them.
constexpr std::uintmax_t PageFileLimit = 4 * 1024 * 1024;

// A failure, such as a missing file, gives an empty string rather than an exception.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::canonical(path, ec);
    return ec ? std::string() : p.string();
}

bool HasIndex(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(fs::path(folder) / "index.html", ec);
}

} // namespace

bool PlainPagePath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.back() == '/') {
        return false;
    }
    // Walks the segments between slashes: for /js/app.js, at goes 1, 4, 11 and the segments are js
    // and app.js. A doubled slash yields an empty segment and is refused.
    std::size_t at = 1;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string segment = path.substr(at, slash - at);
        // The leading-dot test also keeps hidden names such as .git out.
        if (segment.empty() || segment == "." || segment == ".." || segment.front() == '.') {
            return false;
        }
        for (const char c : segment) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
            if (!plain) {
                return false;
            }
        }
        at = slash + 1;
    }
    return true;
}

std::string PageMediaType(const std::string& name) {
    static const std::pair<const char*, const char*> Types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".webmanifest", "application/manifest+json"},
    };
    const std::string ext = fs::path(name).extension().string();
    for (const auto& [suffix, type] : Types) {
        if (ext == suffix) {
            return type;
        }
    }
    return {};
}

void AddPageHeaders(HttpResponse& response) {
    // Serialized keeps the last value of a name, so these win over the same names set earlier in
    // the response.
    response.fields.emplace_back(
        "Content-Security-Policy",
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
        "connect-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'self'; "
        "frame-ancestors 'none'");
    response.fields.emplace_back("X-Frame-Options", "DENY");
    response.fields.emplace_back("X-Content-Type-Options", "nosniff");
    response.fields.emplace_back("Referrer-Policy", "no-referrer");
    response.fields.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
}

StaticFiles::StaticFiles(std::string folder) : m_folder(folder.empty() ? "" : Canonical(folder)) {}

std::optional<HttpResponse> StaticFiles::Serve(const std::string& path) const {
    if (m_folder.empty()) {
        return std::nullopt;
    }
    const std::string wanted = path == "/" ? "/index.html" : path;
    if (!PlainPagePath(wanted)) {
        return std::nullopt;
    }
    const std::string type = PageMediaType(wanted);
    if (type.empty()) {
        return std::nullopt;
    }
    // A link inside the folder must not lead out of it either.
    const std::string file = Canonical(m_folder + wanted);
    // The slash belongs to the comparison: with the folder /srv/web, a link to /srv/web2/a.js must
    // not pass as being inside.
    if (file.empty() || file.compare(0, m_folder.size() + 1, m_folder + "/") != 0) {
        return std::nullopt;
    }
    std::error_code ec;
    // On failure file_size returns the largest possible value, so it fails the limit as well.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > PageFileLimit || ec) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    HttpResponse r;
    r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Replaces the JSON type that Serialized puts in by default.
    r.fields.emplace_back("Content-Type", type);
    // Always asked again, so that an updated service never runs an old page.
    r.fields.emplace_back("Cache-Control", "no-cache");
    return r;
}

std::string FindPageFolder(const std::string& given, const std::string& programDir,
                           const std::string& sourceFolder) {
    // A folder that was named explicitly is final: without an index.html the result is empty, and
    // the other places are not tried.
    if (!given.empty()) {
        return HasIndex(given) ? given : std::string();
    }
    const std::string installed = programDir + "/../share/novu/web";
    if (!programDir.empty() && HasIndex(installed)) {
        return Canonical(installed);
    }
    return HasIndex(sourceFolder) ? sourceFolder : std::string();
}

} // namespace novu::service
