// What the service dialog tests share: a console connected to a loopback
// wall, the frames the wall received, and answer frames to send back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTest>

#include <vector>

#include "protocol/FrameCodec.h"
#include "test_main_support.h"

namespace novu::test {

// Connects over the LAN to wall (a new design) and waits for the start-up query.
inline void ConnectLan(Console& c, LoopbackWall& wall) {
    c.AimAt(wall);
    QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(c.state.Connected, 1);
    QTRY_VERIFY(wall.Connections() == 1);
    QTRY_VERIFY(!wall.received.isEmpty());
}

// The command frames (02 code LEN DATA 03) in what the wall received.
inline QList<QByteArray> Frames(const QByteArray& bytes) {
    QList<QByteArray> frames;
    int i = 0;
    while (i + 4 <= bytes.size()) {
        if (bytes[i] != 0x02) {
            ++i;
            continue;
        }
        const int len = static_cast<uint8_t>(bytes[i + 2]);
        if (i + len + 4 > bytes.size()) {
            break;
        }
        frames << bytes.mid(i, len + 4);
        i += len + 4;
    }
    return frames;
}

// The frames of one command code, in the order they came.
inline QList<QByteArray> FramesOf(const LoopbackWall& wall, uint8_t code) {
    QList<QByteArray> out;
    for (const QByteArray& f : Frames(wall.received)) {
        if (static_cast<uint8_t>(f[1]) == code) {
            out << f;
        }
    }
    return out;
}

// Plain letter keys typed into target, as the operator types them.
inline void TypeLetters(QWidget* target, const char* letters) {
    for (const char* l = letters; *l != '\0'; ++l) {
        QTest::keyClick(target, Qt::Key(Qt::Key_A + (*l - 'A')));
    }
}

// A checksummed answer frame with the given data.
inline QByteArray AnswerFrame(uint8_t code, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(data.size() + 5);
    BuildAnswerFrame(code, data.data(), static_cast<uint8_t>(data.size()), out.data());
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

} // namespace novu::test
