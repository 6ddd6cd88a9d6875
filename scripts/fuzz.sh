#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for the
# given number of seconds (default 600): the receive paths, the loading of a
# saved design, the INI text of the configuration store, then the reading
# of a picture data file, of a phosphor file and of a slide data file, the
# wall file, the frame port's parser, novu-cli's script lines, the MQTT
# bridge's payloads and the API's command bodies (this one in a second build
# with Qt and the service). Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
# Every core unless the caller says otherwise (CMAKE_BUILD_PARALLEL_LEVEL).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target novu_fuzz_receive novu_fuzz_config_load \
    novu_fuzz_ini_text novu_fuzz_picture_file novu_fuzz_phosphor_file novu_fuzz_slide_file \
    novu_fuzz_wall_file novu_fuzz_frame_parser novu_fuzz_cli_script novu_fuzz_mqtt_payload
cmake --preset fuzz-service >/dev/null
cmake --build --preset fuzz-service --target novu_fuzz_api_body

run() {
    local name=$1 seeds=$2 build=${3:-build-fuzz}
    mkdir -p "build-fuzz/corpus/$name"
    cp -n "$seeds"/* "build-fuzz/corpus/$name/" 2>/dev/null || true
    "$build/fuzz/novu_fuzz_$name" -max_total_time="$seconds" -max_len=8192 \
        -print_final_stats=1 "build-fuzz/corpus/$name"
}
run receive tests/fixtures/frames
run config_load tests/fixtures/ini
run ini_text tests/fixtures/ini
run picture_file tests/fixtures/pdt
# The phosphor target reads from memory and cleans up its one file: no
# folder of its may be left behind.
leftover_before=$(find /tmp -maxdepth 1 -name 'novu-fuzz-phosphor-*' | wc -l)
run phosphor_file tests/fixtures/cfg
leftover_after=$(find /tmp -maxdepth 1 -name 'novu-fuzz-phosphor-*' | wc -l)
if [[ $leftover_after -ne $leftover_before ]]; then
    echo "the phosphor fuzz target left $((leftover_after - leftover_before)) folders in /tmp" >&2
    exit 1
fi
run slide_file tests/fixtures/ssd
run wall_file tests/fixtures/fuzz/wall_file
run frame_parser tests/fixtures/frames
run cli_script tests/fixtures/fuzz/cli_script
run mqtt_payload tests/fixtures/fuzz/mqtt_payload
run api_body tests/fixtures/fuzz/api_body build-fuzz-service
