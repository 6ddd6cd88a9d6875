#include "transport/CSerialLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include "transport/ComPorts.h"

namespace novu {

namespace {

bool BaudToSpeed(uint32_t baud, speed_t& speed) {
    static constexpr struct {
        uint32_t baud;
        speed_t speed;
    } Table[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& row : Table) {
        if (row.baud == baud) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

bool ApplyLineSettings(int fd, uint32_t baud, uint8_t byteSize, uint8_t stopBits, uint8_t parity) {
    speed_t speed{};
    if (!BaudToSpeed(baud, speed) || byteSize < 5 || byteSize > 8 || stopBits > 2 || parity > 4) {
        return false;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    // Raw bytes both ways: the protocol's STX/ETX (0x02/0x03), CR and the
    // XON/XOFF codes are data, never line editing, signals or flow control.
    tio.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Hardware flow control (CRTSCTS) and the modem lines stay as the driver has them.
    static constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= Sizes[byteSize - 5] | CREAD;
    if (stopBits != 0) {
        tio.c_cflag |= CSTOPB; // Linux has no one and a half
    }
    switch (parity) {
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // With O_NONBLOCK, VMIN 1 makes an empty queue read as EAGAIN, so that a
    // read of 0 bytes means the line hung up. (VMIN 0 would read 0 for both.)
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

CSerialLink::CSerialLink(IKeyValueStore* portMap) : m_portMap(portMap) {}

CSerialLink::~CSerialLink() {
    Close();
}

bool CSerialLink::Open(const std::string& portName, uint32_t baud, uint8_t byteSize,
                       uint8_t stopBits, uint8_t parity) {
    if (m_fd >= 0 || m_watchThread.joinable()) {
        return false;
    }
    m_portName = ResolvePortName(m_portMap, portName);
    m_deviceLost = false;
    m_openError = 0;

    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        m_openError = errno;
        return false;
    }
    m_fd = m_portName.empty()
               ? -1
               : open(m_portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_openError = m_portName.empty() ? ENOENT : errno;
        m_lockHolder = m_openError == EBUSY ? SerialLockHolder(m_portName) : 0;
        Release();
        return false;
    }
    // Two programs on one line would take each other's answers. TIOCEXCL
    // does not bind root, so the line is also taken with an advisory lock
    // that every NOVU program (the console, novu-cli, cron jobs of either)
    // asks for, root included.
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_openError = errno == EWOULDBLOCK ? EBUSY : errno;
        m_lockHolder = SerialLockHolder(m_portName);
        // No flush on the way out: the queues are the holder's.
        close(m_fd);
        m_fd = -1;
        Release();
        return false;
    }
    m_lockHolder = 0;
    // Nobody else may open the port while we hold it (root is not stopped).
    ioctl(m_fd, TIOCEXCL);
    tcflush(m_fd, TCIOFLUSH);
    errno = 0;
    if (!ApplyLineSettings(m_fd, baud, byteSize, stopBits, parity)) {
        m_openError = errno != 0 ? errno : EINVAL; // a line format Linux has no code for
        Release();
        return false;
    }

    m_connected = 1;
    try {
        m_watchThread = std::thread(&CSerialLink::ThreadWatchComm, this);
    } catch (const std::system_error& e) {
        m_openError = e.code().value();
        m_connected = 0;
        Release();
        return false;
    }
    return true;
}

void CSerialLink::Close() {
    m_connected = 0;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
    if (m_watchThread.joinable()) {
        m_watchThread.join();
    }
    Release();
}

std::string LockHolderText(pid_t pid) {
    std::string text = "process " + std::to_string(pid);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) {
        text += " (" + name + ")";
    }
    return text;
}

pid_t SerialLockHolder(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) {
        return 0;
    }
    // "1: FLOCK  ADVISORY  WRITE 4242 00:05:87 0 EOF": the holder's PID, then
    // the device's file system (major:minor in hex) and its inode.
    std::ifstream locks("/proc/locks");
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string index, kind, mode, access, where;
        long pid = 0;
        if (in >> index >> kind >> mode >> access >> pid >> where && kind == "FLOCK" &&
            where == wanted) {
            return pid_t(pid);
        }
    }
    return 0;
}

void CSerialLink::Release() {
    if (m_fd >= 0) {
        tcflush(m_fd, TCIOFLUSH);
        close(m_fd);
        m_fd = -1;
    }
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
        m_wakeFd = -1;
    }
}

uint32_t CSerialLink::Write(const uint8_t* data, uint32_t len) {
    if (m_connected.load() == 0 || m_fd < 0) {
        return 0;
    }
    uint32_t done = 0;
    while (done < len) {
        const ssize_t n = write(m_fd, data + done, len - done);
        if (n > 0) {
            done += uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            const int r = poll(&p, 1, -1);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                break;
            }
            continue;
        }
        break; // the device refuses (hung up, removed): report what it took
    }
    return done;
}

CSerialLink::Overflow CSerialLink::AcknowledgeBuffFull() {
    std::lock_guard<std::mutex> lock(m_overflowMutex);
    m_boxUp = false;
    return std::exchange(m_overflow, Overflow{});
}

std::string CSerialLink::OverflowText(const Overflow& overflow) {
    return "Buff Full: " + std::to_string(overflow.chunks) +
           (overflow.chunks == 1 ? " chunk (" : " chunks (") + std::to_string(overflow.bytes) +
           " bytes) lost";
}

bool CSerialLink::BoxUp() {
    std::lock_guard<std::mutex> lock(m_overflowMutex);
    return m_boxUp;
}

bool CSerialLink::PauseUnlessClosed(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            return m_connected.load() == 1;
        }
        pollfd p{m_wakeFd, POLLIN, 0};
        const int r = poll(&p, 1, int(left));
        if (r > 0 || m_connected.load() == 0) {
            return false;
        }
    }
}

bool CSerialLink::StoreChunk(const uint8_t* data, std::size_t count) {
    if (m_ring.StoreChunk(data, count)) {
        return true;
    }
    // The chunk is lost; the bytes already held stay for the dispatcher. One
    // box stands for every loss until the operator closes it.
    bool raise = false;
    {
        std::lock_guard<std::mutex> lock(m_overflowMutex);
        if (!m_boxUp && m_buffFull) {
            m_boxUp = true;
            raise = true;
        }
        if (m_boxUp) {
            ++m_overflow.chunks;
            m_overflow.bytes += count;
        }
    }
    if (raise) {
        m_buffFull(BuffFullText);
    }
    return false;
}

void CSerialLink::WaitForRoom(std::size_t count) {
    // The dispatcher takes the bytes held only when it is told.
    if (m_notify) {
        m_notify();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(RoomWaitMs);
    while (std::size_t(m_ring.FreeSpace()) <= count && std::chrono::steady_clock::now() < end) {
        if (!PauseUnlessClosed(1)) {
            return;
        }
    }
}

bool CSerialLink::DrainDevice() {
    while (m_connected.load() == 1) {
        const ssize_t n = read(m_fd, m_readBuffer, sizeof m_readBuffer);
        if (n > 0) {
            const auto count = std::size_t(n);
            // After a loss the rest of a burst is kept where the dispatcher
            // can keep up: an answer behind the noise is not lost with it.
            if (count >= std::size_t(m_ring.FreeSpace()) && BoxUp()) {
                WaitForRoom(count);
            }
            if (!StoreChunk(m_readBuffer, count) && m_notify) {
                m_notify(); // so that the dispatcher makes room while we read on
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return true; // queue empty
        }
        // 0 bytes is a hang-up (VMIN 1); EIO is a closed pty master or a
        // removed adapter. Neither comes back on this descriptor.
        return false;
    }
    return true;
}

void CSerialLink::MarkDeviceLost() {
    if (!m_deviceLost.exchange(true) && m_hangUp) {
        m_hangUp();
    }
}

void CSerialLink::ThreadWatchComm() {
    m_watchTid = pid_t(gettid());
    while (m_connected.load() == 1) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
        // A hung-up tty is ready on every poll and reads 0 bytes for ever:
        // once it is gone we only wait for Close, or the thread would spin
        // (or, after each collection pause, wake the UI thread for nothing).
        const nfds_t count = m_deviceLost.load() ? 1 : 2;
        const int r = poll(fds, count, -1);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (m_error) {
                m_error(WatchErrorText + m_portName);
            }
            break;
        }
        if (fds[0].revents != 0) {
            continue; // Close: the loop condition ends the thread
        }
        const short revents = fds[1].revents;
        if (!(revents & POLLIN)) {
            if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
                MarkDeviceLost();
            }
            continue;
        }
        // Let the rest of the burst arrive, so that a frame is mostly read whole.
        if (!PauseUnlessClosed(CollectPauseMs)) {
            break;
        }
        if (!DrainDevice()) {
            MarkDeviceLost();
        }
        if (m_notify) {
            m_notify();
        }
        std::this_thread::yield();
    }
    m_watchTid = 0;
}

std::size_t SerialLinkPort::Write(const uint8_t* data, std::size_t len) {
    const auto count = uint32_t(std::min<std::size_t>(len, std::numeric_limits<uint32_t>::max()));
    return m_link.Write(data, count);
}

} // namespace novu
