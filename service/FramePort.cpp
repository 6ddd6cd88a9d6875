/*
 * Opens one wall to programs on the same machine that speak its frames, over loopback TCP and, if
 * a path is given, a local socket. Both servers hand their connections to Adopt, which registers
 * each one with the wall as a client. Bytes read are cut into whole frames by the connection's own
 * parser and queued with the wall, whose answers come back through the callback given at
 * registration.
 */
#include "service/FramePort.h"

#include <QLocalSocket>
#include <QTcpSocket>

#include <memory>

#include "protocol/CommandFrameParser.h"

namespace novu::service {

QHostAddress FrameAddress(const WallEntry& entry, int index) {
    if (!entry.frameHost.empty()) {
        return QHostAddress(QString::fromStdString(entry.frameHost));
    }
    return QHostAddress((127u << 24) | quint32(index + 1));
}

FramePort::FramePort(ServiceWall& wall, Say say, QObject* parent)
    : QObject(parent), m_wall(wall), m_say(std::move(say)) {
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_tcp.nextPendingConnection()) {
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            Adopt(s,
                  s->peerAddress().toString().toStdString() + ":" + std::to_string(s->peerPort()));
        }
    });
    connect(&m_local, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_local.nextPendingConnection()) {
            Adopt(s, "socket");
        }
    });
}

FramePort::~FramePort() {
    m_tcp.close();
    m_local.close();
}

// Returns an empty string on success, else the reason. The loopback check comes before any socket
// is opened.
std::string FramePort::Listen(const QHostAddress& address, uint16_t port,
                              const std::string& socketPath) {
    if (!address.isLoopback()) {
        return "the frame port " + address.toString().toStdString() + " is not on loopback";
    }
    if (!m_tcp.listen(address, port)) {
        return "cannot listen on " + address.toString().toStdString() + ":" + std::to_string(port) +
               ": " + m_tcp.errorString().toStdString();
    }
    if (!socketPath.empty()) {
        // A socket file left by a process that died would make listen fail, so it is removed
        // first.
        QLocalServer::removeServer(QString::fromStdString(socketPath));
        m_local.setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
        if (!m_local.listen(QString::fromStdString(socketPath))) {
            return "cannot listen on " + socketPath + ": " + m_local.errorString().toStdString();
        }
    }
    return {};
}

void FramePort::Adopt(QIODevice* connection, const std::string& who) {
    connection->setParent(this);
    // The wall answers through a guarded pointer: a connection that went
    // away meanwhile is simply not written to.
    QPointer<QIODevice> guard(connection);
    const int client = m_wall.AddClient([guard](const uint8_t* bytes, std::size_t count) {
        if (guard) {
            guard->write(reinterpret_cast<const char*>(bytes), qint64(count));
        }
    });
    m_say("frame port: client " + std::to_string(client) + " (" + who + ") connected");
    // One parser for each connection, held by the handler below: a frame may arrive in pieces, and
    // pieces from two clients must not mix.
    auto parser = std::make_shared<CommandFrameParser>();
    connect(connection, &QIODevice::readyRead, this, [this, connection, client, parser] {
        const QByteArray bytes = connection->readAll();
        for (CommandFrame& frame : parser->Push(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                std::size_t(bytes.size()))) {
            m_wall.ClientFrame(client, std::move(frame));
        }
    });
    const auto gone = [this, connection, client] {
        m_wall.RemoveClient(client);
        m_say("frame port: client " + std::to_string(client) + " left");
        // This runs inside the socket's own signal, so deletion waits for the event loop.
        connection->deleteLater();
    };
    if (auto* tcp = qobject_cast<QTcpSocket*>(connection)) {
        connect(tcp, &QTcpSocket::disconnected, this, gone);
    } else if (auto* local = qobject_cast<QLocalSocket*>(connection)) {
        connect(local, &QLocalSocket::disconnected, this, gone);
    }
}

} // namespace novu::service
