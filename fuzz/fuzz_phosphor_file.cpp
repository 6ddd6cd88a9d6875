// Fuzzes the phosphor .cfg reader: the input is a file's bytes. Every list
// entry (and two outside the list) is looked for in memory; one of them, chosen
// by the input, also through a real file by the loader that reads it in
// chunks, and both must agree. A record that is found must decode into ten
// frames that stay inside their FrameList entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/PhosphorFile.h"

namespace {

using namespace novu;

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/novu-fuzz-phosphor-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            std::abort();
        }
        return std::string(made);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = Folder() + "/fuzz.cfg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);

    for (int entry = -1; entry <= PhosphorEntryCount; ++entry) {
        const PhosphorScan scan = ScanPhosphor(text, entry);
        if (entry == (size > 0 ? data[0] % PhosphorEntryCount : 0)) {
            const PhosphorLoad load = LoadPhosphor({Folder()}, entry);
            if (load.status == PhosphorLoadStatus::NoFile ||
                load.status == PhosphorLoadStatus::Unreadable || load.scan != scan.status ||
                load.chars != scan.chars) {
                __builtin_trap();
            }
        }
        if ((entry < 0 || entry >= PhosphorEntryCount) &&
            scan.status != PhosphorScanStatus::NoRecord) {
            __builtin_trap();
        }
        if (scan.status != PhosphorScanStatus::Found) {
            continue;
        }
        const auto coefficients = DecodePhosphorGroups(scan.chars);
        if (!coefficients) {
            __builtin_trap();
        }
        for (const auto& frame : PhosphorFrames(7, *coefficients)) {
            if (frame[0] != 0x02 || frame[1] != 0x6A || frame[2] != 0x09 || frame[12] != 0x03 ||
                frame[13] != 0 || frame[14] != 0 || frame[15] != 0) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
