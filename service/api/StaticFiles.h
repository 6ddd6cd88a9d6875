// The control page's files, served as they lie in one folder: no templates,
// nothing generated per request. Only plain names of known kinds below the
// folder are served; anything that could climb out of it is not found.
#pragma once

#include <optional>
#include <string>

#include "service/api/HttpListener.h"

namespace novu::service {

class StaticFiles {
  public:
    // folder empty: no page (every request for one is not found).
    explicit StaticFiles(std::string folder);

    const std::string& Folder() const { return m_folder; }
    // The file for a GET of path ("/" is index.html), or nothing when there
    // is no such file to serve.
    std::optional<HttpResponse> Serve(const std::string& path) const;

  private:
    std::string m_folder; // canonical, without a trailing slash
};

// Whether a request path names a file of the page at all: one or more plain
// segments (letters, digits, '.', '-', '_'), none "." or "..", none empty.
bool PlainPagePath(const std::string& path);

// The media type for a file name, or empty for a kind the page never has.
std::string PageMediaType(const std::string& name);

// What every response of the service says about how a browser may use it:
// scripts and styles from the page's own files only, never in a frame.
void AddPageHeaders(HttpResponse& response);

// The page's folder: the one given, else share/novu/web beside the
// program's own prefix (bin/../share), else the source tree's (a build
// that was not installed). Empty when none has an index.html.
std::string FindPageFolder(const std::string& given, const std::string& programDir,
                           const std::string& sourceFolder);

} // namespace novu::service
