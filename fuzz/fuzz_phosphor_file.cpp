// Fuzzes the phosphor .cfg reader: the input is a file's bytes, read from
// memory for every list entry (and two outside the list). The loader reads a
// file whole and scans those same bytes; that it does so is checked once, at
// start, through a real file in a folder that is removed again. A record that
// is found must decode into ten frames that stay inside their FrameList
// entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "formats/PhosphorFile.h"

namespace {

using namespace novu;

// One file-based case: the loader and the in-memory scan agree on it.
void CheckTheLoaderOnce() {
    char pattern[] = "/tmp/novu-fuzz-phosphor-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    const std::string folder(pattern);
    const std::string text = "junk 02-1 00000000 11111111 22222222 33333333 44444444 "
                             "55555555 66666666 77777777 88888888 99999999 AAAAAAAA\n";
    std::FILE* file = std::fopen((folder + "/phosphor.cfg").c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::abort();
    }
    std::fclose(file);
    const PhosphorLoad load = LoadPhosphor({folder}, 1);
    const PhosphorScan scan = ScanPhosphor(text, 1);
    std::filesystem::remove_all(folder);
    if (load.status != PhosphorLoadStatus::Loaded || load.scan != scan.status ||
        load.chars != scan.chars) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CheckTheLoaderOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int entry = -1; entry <= PhosphorEntryCount; ++entry) {
        const PhosphorScan scan = ScanPhosphor(text, entry);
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
