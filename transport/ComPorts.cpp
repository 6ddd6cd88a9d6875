/*
 * Turns console port names into device paths and finds out which of them have hardware. Both the
 * lookup of one name and the probe of the whole range go through the same mapping step, so a
 * stored entry redirects opening and listing alike. Nothing is cached: each call reads the store
 * or the device anew.
 */
#include "transport/ComPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

namespace novu {

namespace {
constexpr const char* PortsSection = "Ports";
constexpr std::string_view UartPrefix = "/dev/ttyS";

std::string UartPath(int n) {
    return std::string(UartPrefix) + std::to_string(n - 1);
}
} // namespace

std::string ComDevicePath(IKeyValueStore& store, int n) {
    if (n < 1) {
        return {};
    }
    const std::string key = "COM" + std::to_string(n);
    // An empty entry counts as no entry, so clearing a mapping brings the on-board UART back.
    if (auto mapped = store.GetText(PortsSection, key); mapped && !mapped->empty()) {
        return *mapped;
    }
    return UartPath(n);
}

std::string ResolvePortName(IKeyValueStore* store, const std::string& portName) {
    if (portName.size() <= 3 || portName.compare(0, 3, "COM") != 0) {
        return portName;
    }
    int n = 0;
    const char* first = portName.data() + 3;
    const char* last = portName.data() + portName.size();
    auto [end, ec] = std::from_chars(first, last, n);
    // The number must use up the whole rest: "COM3x" or an overflowing number comes back unchanged
    // as a path, while "COM0" and "COM-1" parse and give an empty path.
    if (ec != std::errc{} || end != last) {
        return portName;
    }
    if (store) {
        return ComDevicePath(*store, n);
    }
    return n < 1 ? std::string{} : UartPath(n);
}

bool SerialDeviceExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Without O_NONBLOCK the open could wait for a carrier signal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool present = false;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        present = true;
        // The kernel makes a ttyS node for every possible UART slot; only
        // the ones with hardware behind them know their UART type.
        if (std::string_view(path).starts_with(UartPrefix)) {
            serial_struct info{};
            present = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
        }
    }
    close(fd);
    return present;
}

std::vector<std::string> ProbeComPorts(IKeyValueStore& store, const DeviceProbe& exists) {
    std::vector<std::string> found;
    for (int n = 1; n <= MaxComPorts; ++n) {
        if (exists(ComDevicePath(store, n))) {
            found.push_back("COM" + std::to_string(n));
        }
    }
    return found;
}

} // namespace novu
