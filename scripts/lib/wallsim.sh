# Sourced by the measuring scripts: start_sim SIM SIZE OUT starts the wall
# simulator on a free loopback port, its output in OUT, and sets $simpid and
# $port once it listens.
start_sim() {
    "$1" --tcp 0 --size "$2" >"$3" 2>&1 &
    simpid=$!
    for _ in $(seq 100); do
        port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$3" | head -1)
        [[ -n "$port" ]] && return 0
        sleep 0.05
    done
    echo "the simulator did not start" >&2
    exit 1
}
