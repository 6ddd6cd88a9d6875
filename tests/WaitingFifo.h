// A named pipe with a writer waiting for a reader. A Load that opens the
// pipe lets the writer in, which closes at once, so such a Load sees an empty
// file instead of hanging the test; a Load that refuses the pipe before
// opening it leaves the writer waiting, and the fixture lets it go at the end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace novu {

class WaitingFifo {
  public:
    explicit WaitingFifo(std::string path) : m_path(std::move(path)) {
        m_made = mkfifo(m_path.c_str(), 0600) == 0;
        if (m_made) {
            m_writer = std::thread([this] {
                const int fd = open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
                m_readerCame = true;
                if (fd >= 0) {
                    close(fd);
                }
            });
        }
    }
    ~WaitingFifo() {
        if (m_made) {
            // A reader of our own that does not wait, held until the writer
            // has gone.
            const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_writer.join();
            if (fd >= 0) {
                close(fd);
            }
            unlink(m_path.c_str());
        }
    }
    WaitingFifo(const WaitingFifo&) = delete;
    WaitingFifo& operator=(const WaitingFifo&) = delete;

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }
    // Someone opened the pipe for reading.
    bool ReaderCame() const { return m_readerCame; }

  private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_readerCame{false};
    std::thread m_writer;
};

} // namespace novu
