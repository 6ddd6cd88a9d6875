// COM port names of the console and the serial devices behind them. The
// operator's mapping lives in the configuration (section "Ports", key "COM"
// n); without an entry COM n is the n-th on-board UART, /dev/ttyS(n-1).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Seams.h"

namespace novu {

constexpr int MaxComPorts = 30;

// Device path of COM n; empty for n < 1, which names no port.
std::string ComDevicePath(IKeyValueStore& store, int n);

// "COM" followed by a decimal number gives that port's device path; any
// other name is taken as a device path already.
std::string ResolvePortName(IKeyValueStore* store, const std::string& portName);

// True when a serial device is present at path: it opens without becoming our
// controlling terminal, answers tcgetattr, and an on-board UART (/dev/ttyS*)
// reports a known UART type. The device is closed again.
bool SerialDeviceExists(const std::string& path);

using DeviceProbe = std::function<bool(const std::string& path)>;

// Names "COM1".."COM30" whose devices are present, in probe order.
std::vector<std::string> ProbeComPorts(IKeyValueStore& store,
                                       const DeviceProbe& exists = SerialDeviceExists);

} // namespace novu
