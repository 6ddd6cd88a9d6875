// The RS-232 link to the wall on a Linux tty. A watch thread of its own
// collects every received byte into the receive ring and tells the owner
// that bytes are waiting; the frames are found later, on the UI thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Seams.h"
#include "protocol/ReceiveRing.h"

namespace novu {

class CSerialLink {
  public:
    static constexpr int ReadChunkSize = 2048;
    static constexpr int CollectPauseMs = 40;
    static constexpr const char* BuffFullText = "ThreadWatchComm() : Buff Full!";
    static constexpr const char* WatchErrorText = "Error while creating ThreadWatchComm, ";
    // While the Buff Full box is up, how long the watch thread holds a chunk
    // that does not fit while the dispatcher makes room for it.
    static constexpr int RoomWaitMs = 200;

    // What a full ring cost while the Buff Full box was up.
    struct Overflow {
        int chunks = 0;
        std::size_t bytes = 0;
    };

    // portMap resolves "COM" n to a device path; without one the on-board
    // UARTs are assumed.
    explicit CSerialLink(IKeyValueStore* portMap = nullptr);
    ~CSerialLink();
    CSerialLink(const CSerialLink&) = delete;
    CSerialLink& operator=(const CSerialLink&) = delete;

    // stopBits: 0 one, 1 one and a half (two on Linux), 2 two. parity: 0 none,
    // 1 odd, 2 even, 3 mark, 4 space. Fails on an open link.
    bool Open(const std::string& portName, uint32_t baud, uint8_t byteSize, uint8_t stopBits,
              uint8_t parity);
    void Close();
    // Blocks until the driver has taken the whole block; returns the count
    // taken, 0 when the link is closed.
    uint32_t Write(const uint8_t* data, uint32_t len);

    // The callbacks run on the watch thread; set them before Open. Notify
    // comes once per drain of the device, even when nothing was stored, and
    // in the middle of a drain when the ring is full, so that the dispatcher
    // makes room.
    void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }
    // The handler gets the Buff Full text when a chunk is lost and no box is
    // up. It must show it without blocking the watch thread, and call
    // AcknowledgeBuffFull once the operator has closed the box. Reception
    // never waits for that: until then further losses are only counted, and
    // a chunk that does not fit is held for up to RoomWaitMs while the
    // dispatcher makes room for it.
    void SetBuffFullHandler(std::function<void(const std::string&)> handler) {
        m_buffFull = std::move(handler);
    }
    void SetErrorHandler(std::function<void(const std::string&)> handler) {
        m_error = std::move(handler);
    }
    // The box is closed: returns what was lost while it was up, the chunk
    // that raised it included. The next loss raises a box again.
    Overflow AcknowledgeBuffFull();
    // The data view's line for what a box stood for.
    static std::string OverflowText(const Overflow& overflow);
    // Called once on the watch thread when the device hangs up or goes away.
    void SetHangUpHandler(std::function<void()> handler) { m_hangUp = std::move(handler); }

    ReceiveRing& Ring() { return m_ring; }
    bool IsOpen() const { return m_connected.load() == 1; }
    const std::string& PortName() const { return m_portName; }
    // Kernel thread ID of the running watch thread, 0 when none.
    pid_t WatchThreadTid() const { return m_watchTid.load(); }
    // True once the device hung up or vanished; the thread then only waits
    // for Close.
    bool DeviceLost() const { return m_deviceLost.load(); }
    // The errno of the last Open that failed, 0 after one that succeeded.
    // EBUSY: another program holds the line; LockHolder names it when the
    // system tells (0 otherwise).
    int OpenError() const { return m_openError; }
    pid_t LockHolder() const { return m_lockHolder; }

  private:
    void ThreadWatchComm();
    // False when the device has gone away.
    bool DrainDevice();
    // False when the chunk was lost.
    bool StoreChunk(const uint8_t* data, std::size_t count);
    // With the box up and a chunk read that the ring cannot take: tells the
    // dispatcher and waits a little for it to make room.
    void WaitForRoom(std::size_t count);
    bool BoxUp();
    // False when Close interrupted the pause.
    bool PauseUnlessClosed(int ms);
    void Release();
    void MarkDeviceLost();

    int m_fd = -1;
    int m_openError = 0;
    pid_t m_lockHolder = 0;
    std::string m_portName;
    std::atomic<int> m_connected{0};
    int m_wakeFd = -1; // Close signals it so that the watch thread ends at once
    std::thread m_watchThread;
    ReceiveRing m_ring;

    IKeyValueStore* m_portMap;
    std::function<void()> m_notify;
    std::function<void(const std::string&)> m_buffFull;
    std::function<void(const std::string&)> m_error;
    std::function<void()> m_hangUp;

    std::mutex m_overflowMutex;
    bool m_boxUp = false;
    Overflow m_overflow;

    std::atomic<pid_t> m_watchTid{0};
    std::atomic<bool> m_deviceLost{false};
    uint8_t m_readBuffer[ReadChunkSize]{};
};

// The process that holds the advisory lock of an open CSerialLink on the
// device, or 0 when none does (or the system does not say).
pid_t SerialLockHolder(const std::string& device);

// "process 4242 (novud)": a lock holder as people are told of it, with the
// program's name when the system tells it, so that a line held by the wall
// service says so.
std::string LockHolderText(pid_t pid);

// The engine's view of the serial link.
class SerialLinkPort : public ILink {
  public:
    explicit SerialLinkPort(CSerialLink& link) : m_link(link) {}
    std::size_t Write(const uint8_t* data, std::size_t len) override;

  private:
    CSerialLink& m_link;
};

} // namespace novu
