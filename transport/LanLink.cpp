#include "transport/LanLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace novu {

CClientSocket::~CClientSocket() {
    Close();
}

bool CClientSocket::Create() {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return false;
    }
    const int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return true;
}

bool CClientSocket::Connect(const std::string& address, uint16_t port) {
    if (m_fd < 0) {
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
        return false;
    }
    const int r = connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    return r == 0 || errno == EINPROGRESS;
}

long CClientSocket::Send(const uint8_t* data, std::size_t len) {
    if (m_fd < 0) {
        return -1;
    }
    // A peer that has gone must not kill the console with SIGPIPE.
    const long n = long(send(m_fd, data, len, MSG_NOSIGNAL));
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        m_sendError = errno;
    }
    return n;
}

bool CClientSocket::IsConnected() const {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    return m_fd >= 0 && getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

long CClientSocket::Receive(uint8_t* buffer, std::size_t len) {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    return long(recv(m_fd, buffer, len, 0));
}

int CClientSocket::TakeError() {
    int error = 0;
    socklen_t size = sizeof error;
    if (m_fd < 0 || getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

void CClientSocket::ShutDownSend() {
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_WR);
    }
}

void CClientSocket::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

LanLink::LanLink(SessionState& state, IFdWatcher& watcher) : m_s(state), m_watcher(watcher) {}

LanLink::~LanLink() {
    ReleaseSocket(m_reconnectSocket);
    ReleaseSocket(m_main);
}

CClientSocket* LanLink::ActiveSocket() const {
    return m_s.UseReconnectSocket == 1 ? m_reconnectSocket.get() : m_main.get();
}

std::unique_ptr<CClientSocket> LanLink::OpenSocket(int& errorCode) {
    errorCode = 0;
    auto sock = std::make_unique<CClientSocket>();
    errno = 0;
    if (sock->Create() && sock->Connect(m_s.IPaddress, m_s.LanPort)) {
        CClientSocket* raw = sock.get();
        m_watcher.Watch(raw->Fd(), FdEvent::Writable, [this, raw] { OnConnectDone(raw); });
    } else {
        // A name instead of a dotted address fails without an errno of its own.
        errorCode = errno != 0 ? errno : EINVAL;
    }
    return sock;
}

void LanLink::SetStatus(LinkPhase phase, std::string reason) {
    m_status =
        LinkStatus{phase, m_s.IPaddress + ":" + std::to_string(m_s.LanPort), std::move(reason)};
    if (m_onStatus) {
        m_onStatus(m_status);
    }
}

void LanLink::OnConnectDone(CClientSocket* sock) {
    m_watcher.Unwatch(sock->Fd(), FdEvent::Writable);
    int error = sock->TakeError();
    if (error == 0 && !sock->IsConnected()) {
        // The start-up query went out before the refusal was seen, and took it.
        error = sock->LastSendError() != 0 ? sock->LastSendError() : ENOTCONN;
    }
    if (error != 0) {
        // A connection that never completes is not reported to the protocol:
        // the link counts as connected and the engine's retries run out. The
        // socket stays unwatched, since a failed socket would be ready forever.
        SetStatus(LinkPhase::NoPeer, LinkReason(error));
        return;
    }
    m_watcher.Watch(sock->Fd(), FdEvent::Readable, [this] { OnReadable(); });
    SetStatus(LinkPhase::Connected);
}

void LanLink::OnReadable() {
    if (m_s.Connected == 0) {
        return;
    }
    // At most one socket is alive at a time, so the one that woke us is the
    // active one.
    CClientSocket* active = ActiveSocket();
    if (active == nullptr) {
        return;
    }
    std::memset(m_receiveArea, 0, sizeof m_receiveArea);
    const long n = active->Receive(m_receiveArea, sizeof m_receiveArea);
    if (n > 0) {
        if (m_onReceive) {
            m_onReceive(m_receiveArea, std::size_t(n));
        }
        return;
    }
    if (n == 0) {
        OnClosed(active, 0);
        return;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return;
    }
    OnClosed(active, errno);
}

void LanLink::ReleaseSocket(std::unique_ptr<CClientSocket>& sock) {
    if (!sock) {
        return;
    }
    m_watcher.Unwatch(sock->Fd(), FdEvent::Readable);
    m_watcher.Unwatch(sock->Fd(), FdEvent::Writable);
    sock->ShutDownSend();
    sock->Close();
    sock.reset();
}

void LanLink::OpenMain() {
    m_s.UseReconnectSocket = 0;
    ReleaseSocket(m_main);
    SetStatus(LinkPhase::Connecting);
    int error = 0;
    m_main = OpenSocket(error);
    if (error != 0) {
        SetStatus(LinkPhase::NoPeer, LinkReason(error));
    }
}

std::size_t LanLink::SendActive(const uint8_t* data, std::size_t len) {
    CClientSocket* active = ActiveSocket();
    if (active == nullptr) {
        return 0;
    }
    const long n = active->Send(data, len);
    return n > 0 ? std::size_t(n) : 0;
}

void LanLink::Release() {
    // After a close the socket in use may already be gone; there is then
    // nothing to shut down.
    if (m_s.UseReconnectSocket == 1) {
        ReleaseSocket(m_reconnectSocket);
        m_s.UseReconnectSocket = 0;
    } else {
        ReleaseSocket(m_main);
    }
    SetStatus(LinkPhase::Down);
}

void LanLink::OnClosed(CClientSocket* sock, int errorCode) {
    if (sock == nullptr) {
        return;
    }
    if (sock == m_main.get()) {
        ReleaseSocket(m_main);
    } else if (sock == m_reconnectSocket.get()) {
        ReleaseSocket(m_reconnectSocket);
    } else {
        return; // already released
    }
    // The connection was aborted under us (the peer or the path timed out):
    // take up a new one. A peer that closed or reset on purpose is left alone.
    if (errorCode == ETIMEDOUT || errorCode == ECONNABORTED) {
        m_s.UseReconnectSocket = 1;
        SetStatus(LinkPhase::Reconnecting, LinkReason(errorCode));
        int error = 0;
        m_reconnectSocket = OpenSocket(error);
        if (error != 0) {
            SetStatus(LinkPhase::NoPeer, LinkReason(error));
        }
        return;
    }
    SetStatus(LinkPhase::Lost, LinkReason(errorCode));
}

} // namespace novu
