// The wall protocol itself, offered on loopback for the console, novu-cli
// and scripts: a TCP port and, when the wall file names one, a Unix socket.
// Only local programs of the service's user (and of the wall file's
// frame-group) are let in; see FramePeer.h. Each connection is one client of
// the wall; its bytes are cut into whole command frames, and only whole
// frames reach the line.
#pragma once

#include <QHostAddress>
#include <QLocalServer>
#include <QObject>
#include <QTcpServer>

#include <optional>
#include <string>

#include "service/line/FramePeer.h"
#include "service/line/ServiceWall.h"

namespace novu::service {

class FramePort final : public QObject {
    Q_OBJECT
  public:
    FramePort(ServiceWall& wall, Say say, QObject* parent = nullptr);
    ~FramePort() override;

    // Empty when listening; else why not.
    std::string Listen(const QHostAddress& address, uint16_t port, const std::string& socketPath);
    uint16_t TcpPort() const { return m_tcp.serverPort(); }

  private:
    // Whether the connection's user may drive the wall; a refused one is
    // closed and said.
    bool Admit(QIODevice* connection, std::optional<uid_t> user, const std::string& who);
    void Adopt(QIODevice* connection, const std::string& who);

    ServiceWall& m_wall;
    Say m_say;
    QTcpServer m_tcp;
    QLocalServer m_local;
    FrameAccess m_access;
};

// The frame port's address of the wall at index (from 0): what the wall file
// gives, or 127.0.0.(index + 1).
QHostAddress FrameAddress(const WallEntry& entry, int index);

} // namespace novu::service
