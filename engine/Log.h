// The diagnostic log of link and command events, for the field: off unless
// someone asks for it. The core and the links write through this seam; the
// console maps each topic onto a logging category of its own.
#pragma once

#include <string>
#include <utility>

namespace novu {

enum class LogTopic {
    Link,   // links opened, closed, lost; what the line said
    Engine, // commands started, refused and ended; units answered or silent
};

class ILog {
  public:
    virtual ~ILog() = default;
    // Asked before a line is built, so that a log nobody reads costs nothing.
    virtual bool Enabled(LogTopic topic) const = 0;
    virtual void Write(LogTopic topic, const std::string& line) = 0;
};

// Writes the line makeLine() builds, only when log is set and the topic is on.
template <class MakeLine> void LogLine(ILog* log, LogTopic topic, MakeLine&& makeLine) {
    if (log != nullptr && log->Enabled(topic)) {
        log->Write(topic, std::forward<MakeLine>(makeLine)());
    }
}

} // namespace novu
