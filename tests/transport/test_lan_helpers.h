// A loopback TCP server for the LAN link tests: it listens on 127.0.0.1 on a
// port the kernel picks and hands out the connections it accepts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace novu::test {

class LoopbackServer {
  public:
    LoopbackServer() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_listen, 8) != 0) {
            return;
        }
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~LoopbackServer() {
        for (int fd : m_accepted) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (m_listen >= 0) {
            close(m_listen);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return m_port; }
    // Nobody listens any more: a connect to the port is refused.
    void StopListening() {
        if (m_listen >= 0) {
            close(m_listen);
        }
        m_listen = -1;
    }

    // The next connection, or -1 when none comes within maxMs.
    int Accept(int maxMs = 3000) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, maxMs) <= 0) {
            return -1;
        }
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            m_accepted.push_back(fd);
        }
        return fd;
    }

    // Drops a connection with a reset instead of an orderly close.
    void Reset(int fd) {
        const linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Forget(fd);
        close(fd);
    }
    void CloseOrderly(int fd) {
        Forget(fd);
        close(fd);
    }

    static bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Reads what arrives within maxMs (at most count bytes). eof tells
    // whether the peer closed its sending side.
    static std::vector<uint8_t> Read(int fd, std::size_t count, int maxMs, bool* eof = nullptr) {
        std::vector<uint8_t> out;
        if (eof) {
            *eof = false;
        }
        while (out.size() < count) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, maxMs) <= 0) {
                break;
            }
            uint8_t buf[1024];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (eof) {
                    *eof = true;
                }
                break;
            }
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    // True when the peer has closed its side within maxMs.
    static bool SeesEndOfStream(int fd, int maxMs = 3000) {
        bool eof = false;
        Read(fd, 1 << 20, maxMs, &eof);
        return eof;
    }

  private:
    void Forget(int fd) {
        for (int& a : m_accepted) {
            if (a == fd) {
                a = -1;
            }
        }
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<int> m_accepted;
};

// A loopback port with nothing listening on it (bound once, then freed).
inline uint16_t UnusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// A loopback port that is bound but never listens, for as long as this lives:
// a connect to it is refused, and the kernel gives the port to no client
// socket meanwhile (a client that got it would connect to itself).
class RefusingLoopbackPort {
  public:
    RefusingLoopbackPort() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return;
        }
        socklen_t len = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~RefusingLoopbackPort() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;
    uint16_t Port() const { return m_port; }

  private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

} // namespace novu::test
