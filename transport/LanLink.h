// The TCP link to the wall, with the console as the client. When the peer's
// connection is aborted, the link opens a replacement connection by itself
// and uses it from then on. Everything here runs on the UI thread; the
// sockets' descriptors are watched by that thread's event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/LinkStatus.h"
#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "transport/FdWatcher.h"

namespace novu {

// One non-blocking TCP client socket.
class CClientSocket {
  public:
    CClientSocket() = default;
    ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // A stream socket on any local address and port, local address reuse on.
    bool Create();
    // Starts a non-blocking connect to a dotted IPv4 address. True when the
    // attempt is under way (or already done); a name or a refused start
    // leaves the socket unconnected.
    bool Connect(const std::string& address, uint16_t port);
    // One send() call; the count sent, or -1.
    long Send(const uint8_t* data, std::size_t len);
    // One recv() call: the count, 0 at an orderly close, -1 with errno set.
    long Receive(uint8_t* buffer, std::size_t len);
    // SO_ERROR, which also clears it.
    int TakeError();
    // Whether the connect went through. A send on a connect that failed
    // takes the socket's error away, so SO_ERROR alone cannot tell.
    bool IsConnected() const;
    // The error of the last send that failed for a reason other than a full
    // buffer; 0 when none did.
    int LastSendError() const { return m_sendError; }
    void ShutDownSend();
    void Close();

    int Fd() const { return m_fd; }

  private:
    int m_fd = -1;
    int m_sendError = 0;
};

class LanLink {
  public:
    static constexpr std::size_t ReceiveAreaSize = 1000;

    LanLink(SessionState& state, IFdWatcher& watcher);
    ~LanLink();
    LanLink(const LanLink&) = delete;
    LanLink& operator=(const LanLink&) = delete;

    // Called with each receive: the area holds count bytes followed by zero
    // bytes up to ReceiveAreaSize.
    void SetReceiveHandler(std::function<void(const uint8_t* received, std::size_t count)> h) {
        m_onReceive = std::move(h);
    }

    // Called on every change of what the link is doing, on the loop's thread.
    void SetStatusHandler(std::function<void(const LinkStatus&)> h) { m_onStatus = std::move(h); }
    const LinkStatus& Status() const { return m_status; }

    // LAN connect: the main socket to IPaddress:LanPort. The outcome of the
    // TCP connection is not waited for.
    void OpenMain();
    // One send on the active socket; nothing when there is none. Returns the
    // count the socket took, which the protocol does not look at.
    std::size_t SendActive(const uint8_t* data, std::size_t len);
    // LAN disconnect: releases the active socket.
    void Release();

    // The connection of sock was closed; errorCode is the errno reason, 0 for
    // an orderly close. The socket watcher calls this; so may a test.
    void OnClosed(CClientSocket* sock, int errorCode);

    CClientSocket* MainSocket() const { return m_main.get(); }
    CClientSocket* ReconnectSocket() const { return m_reconnectSocket.get(); }
    CClientSocket* ActiveSocket() const;

  private:
    // errorCode is set when the connect could not even be started.
    std::unique_ptr<CClientSocket> OpenSocket(int& errorCode);
    void SetStatus(LinkPhase phase, std::string reason = {});
    void OnConnectDone(CClientSocket* sock);
    void OnReadable();
    void ReleaseSocket(std::unique_ptr<CClientSocket>& sock);

    SessionState& m_s;
    IFdWatcher& m_watcher;
    std::unique_ptr<CClientSocket> m_main;
    std::unique_ptr<CClientSocket> m_reconnectSocket;
    std::function<void(const uint8_t*, std::size_t)> m_onReceive;
    std::function<void(const LinkStatus&)> m_onStatus;
    LinkStatus m_status;
    uint8_t m_receiveArea[ReceiveAreaSize]{};
};

// The engine's view of the LAN link.
class LanLinkPort : public ILink {
  public:
    explicit LanLinkPort(LanLink& link) : m_link(link) {}
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        return m_link.SendActive(data, len);
    }

  private:
    LanLink& m_link;
};

} // namespace novu
