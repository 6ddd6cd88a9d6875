// Shared pieces of the transport tests: an in-memory configuration store, a
// pseudo-terminal pair, and the CPU time a thread has used.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Seams.h"
#include "formats/MemoryStore.h"

namespace novu::test {

using novu::MemoryStore;

// The master side stays with the test; the slave path is what the link opens.
class PtyPair {
  public:
    PtyPair() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            if (const char* name = ptsname(m_master)) {
                m_slavePath = name;
            }
        }
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && !m_slavePath.empty(); }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }

    void CloseMaster() {
        if (m_master >= 0) {
            close(m_master);
            m_master = -1;
        }
    }

    bool WriteAll(const std::vector<uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return false;
            }
            done += std::size_t(n);
        }
        return true;
    }

    // As WriteAll, but gives up once stop is set: a reader that stopped
    // reading would keep a blocking write waiting for ever.
    bool WriteAll(const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop) {
        const int flags = fcntl(m_master, F_GETFL);
        fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
        std::size_t done = 0;
        while (done < bytes.size() && !stop) {
            const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += std::size_t(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{m_master, POLLOUT, 0};
                poll(&p, 1, 50);
            } else {
                break;
            }
        }
        fcntl(m_master, F_SETFL, flags);
        return done == bytes.size();
    }

    // Reads until count bytes have come or maxMs have passed.
    std::vector<uint8_t> Read(std::size_t count, int maxMs) {
        std::vector<uint8_t> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                uint8_t buf[512];
                const ssize_t n = read(m_master, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                out.insert(out.end(), buf, buf + n);
            }
        }
        return out;
    }

  private:
    int m_master = -1;
    std::string m_slavePath;
};

inline int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// User plus system CPU time of one thread of this process, in clock ticks.
inline long ThreadCpuTicks(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may hold blanks; the fields after it are plain.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14, stime 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

// Nanoseconds one thread has run, from the scheduler's own account; -1 when
// the kernel keeps none.
inline long long ThreadRunNs(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = -1;
    if (!(stat >> ns)) {
        return -1;
    }
    return ns;
}

// Polls cond every few milliseconds for at most maxMs; the limit only bounds
// a failing test.
template <typename Cond> bool WaitFor(Cond cond, int maxMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) {
            return cond();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace novu::test
