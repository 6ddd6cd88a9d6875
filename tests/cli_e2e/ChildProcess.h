// A program run as a child of a test: its standard output and error are
// collected line by line, each with the time it arrived, by a reader thread
// per stream, so that a test can watch a long-running simulator while it
// runs novu-cli beside it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/TiedChild.h"

namespace novu::test {

class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        Clock::time_point at;
        std::string text;
    };

    // env entries ("NAME=value") are added to the test's own environment,
    // in place of the test's entry of the same name: a child finds the first
    // of two, so an entry added after it would not count.
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> env = {},
                 bool pipeStdin = false) {
        int out[2], err[2], in[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
            (pipeStdin && pipe2(in, O_CLOEXEC) != 0)) {
            return;
        }
        const int devNull = pipeStdin ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::vector<std::string> envs = MergedEnvironment(env);
        // Tied to this process: a killed test leaves no child running.
        m_pid =
            StartTiedChild(argv, ChildStdio{pipeStdin ? in[0] : devNull, out[1], err[1]}, &envs);
        const int rc = m_pid > 0 ? 0 : -1;
        if (devNull >= 0) {
            close(devNull);
        }
        close(out[1]);
        close(err[1]);
        if (pipeStdin) {
            close(in[0]);
            m_stdin = in[1];
        }
        if (rc != 0) {
            m_pid = -1;
            close(out[0]);
            close(err[0]);
            return;
        }
        m_readers.emplace_back([this, fd = out[0]] { Read(fd, m_out); });
        m_readers.emplace_back([this, fd = err[0]] { Read(fd, m_err); });
    }

    ~ChildProcess() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            Wait(5000);
        }
        CloseStdin();
        for (auto& t : m_readers) {
            t.join();
        }
    }

    bool Started() const { return m_pid > 0; }

    // The test's environment with env's entries replacing those of their names.
    static std::vector<std::string> MergedEnvironment(const std::vector<std::string>& env) {
        const auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> out;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string inherited(*e);
            const bool replaced =
                std::any_of(env.begin(), env.end(), [&](const std::string& given) {
                    return name(given) == name(inherited);
                });
            if (!replaced) {
                out.push_back(inherited);
            }
        }
        out.insert(out.end(), env.begin(), env.end());
        return out;
    }
    pid_t Pid() const { return m_pid; }
    void Signal(int sig) {
        if (m_pid > 0 && !m_status)
            kill(m_pid, sig);
    }
    void Write(const std::string& text) {
        if (m_stdin >= 0) {
            [[maybe_unused]] ssize_t n = write(m_stdin, text.data(), text.size());
        }
    }
    void CloseStdin() {
        if (m_stdin >= 0) {
            close(m_stdin);
            m_stdin = -1;
        }
    }

    // The exit status, or nothing when it ran longer than ms (or was killed
    // by a signal: then 128 + the signal).
    std::optional<int> Wait(int ms) {
        if (m_status) {
            return m_status;
        }
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            int status = 0;
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                // The streams end with the process; let the readers finish.
                for (auto& t : m_readers) {
                    t.join();
                }
                m_readers.clear();
                return m_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    // Waits until a line of standard output satisfies match.
    bool WaitForLine(const std::function<bool(const std::string&)>& match, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const Line& l : m_out) {
                if (match(l.text))
                    return true;
            }
            return false;
        });
    }

    std::vector<Line> OutLines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_out;
    }
    std::string Out() const { return Join(m_out); }
    std::string Err() const { return Join(m_err); }

  private:
    std::string Join(const std::vector<Line>& lines) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text;
        for (const Line& l : lines) {
            text += l.text + "\n";
        }
        return text;
    }

    void Read(int fd, std::vector<Line>& lines) {
        std::string partial;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            const auto at = Clock::now();
            partial.append(buf, std::size_t(n));
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
                lines.push_back({at, partial.substr(0, nl)});
                partial.erase(0, nl + 1);
            }
            m_cv.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!partial.empty()) {
            lines.push_back({Clock::now(), partial});
        }
        close(fd);
        m_cv.notify_all();
    }

    pid_t m_pid = -1;
    int m_stdin = -1;
    std::optional<int> m_status;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Line> m_out, m_err;
    std::vector<std::thread> m_readers;
};

} // namespace novu::test
