#include "service/line/FramePort.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "service/line/FramePeer.h"

#include "protocol/CommandFrameParser.h"

namespace novu::service {

namespace {

// What the service reads ahead of a client's frames, and how soon it looks
// again at a client whose queue was full.
constexpr qint64 ClientReadBuffer = 16 * 1024;
constexpr int ThrottleLookMs = 5;

} // namespace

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
            const std::string who =
                s->peerAddress().toString().toStdString() + ":" + std::to_string(s->peerPort());
            const auto user = TcpPeerUser({s->peerAddress().toIPv4Address(), s->peerPort()},
                                          {s->localAddress().toIPv4Address(), s->localPort()});
            if (!Admit(s, user, who)) {
                continue;
            }
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            Adopt(s, who);
        }
    });
    connect(&m_local, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_local.nextPendingConnection()) {
            if (Admit(s, UnixPeerUser(int(s->socketDescriptor())), "socket")) {
                Adopt(s, "socket");
            }
        }
    });
}

FramePort::~FramePort() {
    m_tcp.close();
    m_local.close();
}

std::string FramePort::Listen(const QHostAddress& address, uint16_t port,
                              const std::string& socketPath) {
    if (!address.isLoopback()) {
        return "the frame port " + address.toString().toStdString() + " is not on loopback";
    }
    m_access.serviceUser = geteuid();
    m_access.everyone = m_wall.Entry().frameEveryone;
    const std::string& group = m_wall.Entry().frameGroup;
    if (!group.empty()) {
        m_access.group = GroupNamed(group);
        if (!m_access.group) {
            return "the frame-group " + group + " is no group of this system";
        }
    }
    if (!m_tcp.listen(address, port)) {
        return "cannot listen on " + address.toString().toStdString() + ":" + std::to_string(port) +
               ": " + m_tcp.errorString().toStdString();
    }
    if (!socketPath.empty()) {
        QLocalServer::removeServer(QString::fromStdString(socketPath));
        m_local.setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
        if (!m_local.listen(QString::fromStdString(socketPath))) {
            return "cannot listen on " + socketPath + ": " + m_local.errorString().toStdString();
        }
        // The socket file's mode and group say who may connect; the peer's
        // user is checked too, as on TCP.
        const mode_t mode = m_access.everyone ? 0777 : m_access.group ? 0770 : 0700;
        if ((m_access.group && chown(socketPath.c_str(), uid_t(-1), *m_access.group) != 0) ||
            chmod(socketPath.c_str(), mode) != 0) {
            return "cannot give " + socketPath + " its mode and group: " + std::strerror(errno);
        }
    }
    return {};
}

bool FramePort::Admit(QIODevice* connection, std::optional<uid_t> user, const std::string& who) {
    if (PeerAdmitted(user, m_access)) {
        return true;
    }
    m_say("frame port: refused " + who + " of " +
          (user ? "user " + std::to_string(*user) : std::string("an unknown user")) +
          ": only the service's user" +
          (m_wall.Entry().frameGroup.empty() ? std::string()
                                             : " and the group " + m_wall.Entry().frameGroup) +
          " may drive the wall here");
    if (auto* tcp = qobject_cast<QTcpSocket*>(connection)) {
        tcp->abort();
    } else if (auto* local = qobject_cast<QLocalSocket*>(connection)) {
        local->abort();
    }
    connection->deleteLater();
    return false;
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
    auto parser = std::make_shared<CommandFrameParser>();
    // A client that sends faster than the line carries is held back by its
    // own socket: the service reads a little at a time, and no more while
    // the client's frames fill its queue (the socket's buffers then fill,
    // and the client waits). What one read brings beyond the queue's bound
    // is dropped oldest first.
    if (auto* socket = qobject_cast<QAbstractSocket*>(connection)) {
        socket->setReadBufferSize(ClientReadBuffer);
    } else if (auto* local = qobject_cast<QLocalSocket*>(connection)) {
        local->setReadBufferSize(ClientReadBuffer);
    }
    auto drain = std::make_shared<std::function<void()>>();
    auto waiting = std::make_shared<bool>(false);
    *drain = [this, guard, client, parser, waiting, weak = std::weak_ptr(drain)] {
        *waiting = false;
        char chunk[512];
        while (guard && !m_wall.ClientBacklogged(client)) {
            const qint64 n = guard->read(chunk, sizeof chunk);
            if (n <= 0) {
                return;
            }
            for (CommandFrame& frame :
                 parser->Push(reinterpret_cast<const uint8_t*>(chunk), std::size_t(n))) {
                m_wall.ClientFrame(client, std::move(frame));
            }
        }
        if (guard && !*waiting) {
            // Its queue is full: read on once the line has taken some of it.
            *waiting = true;
            QTimer::singleShot(ThrottleLookMs, this, [weak] {
                if (const auto d = weak.lock()) {
                    (*d)();
                }
            });
        }
    };
    connect(connection, &QIODevice::readyRead, this, [drain] { (*drain)(); });
    const auto gone = [this, connection, client] {
        m_wall.RemoveClient(client);
        m_say("frame port: client " + std::to_string(client) + " left");
        connection->deleteLater();
    };
    if (auto* tcp = qobject_cast<QTcpSocket*>(connection)) {
        connect(tcp, &QTcpSocket::disconnected, this, gone);
    } else if (auto* local = qobject_cast<QLocalSocket*>(connection)) {
        connect(local, &QLocalSocket::disconnected, this, gone);
    }
}

} // namespace novu::service
