#!/usr/bin/env python3
"""From an API POST to the command's end as the API reports it, for a status
and a power on of one unit, against novud on a wall of the simulator, all on
loopback. Also the wall's answer time on a connection of its own. Prints one
JSON object.

    bench/measure_api.py BUILD_DIR RUNS
"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import http.client


def wait_for(path, pattern, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(path):
            m = re.search(pattern, open(path).read())
            if m:
                return m
        time.sleep(0.02)
    raise SystemExit(f"{pattern!r} never showed in {path}")


def answer_ms(port, runs, pause_s=0.0):
    """The status request to unit 1 and its whole answer, on one connection;
    with pause_s, each request after that long a quiet line (a wall read in
    turn: both ends wake from sleep for every frame)."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    times = []
    for _ in range(runs):
        if pause_s:
            time.sleep(pause_s)
        start = time.perf_counter()
        s.sendall(bytes([0x02, 0x87, 0x02, 0x01, 0x01, 0x03]))
        got = b""
        while len(got) < 3 or len(got) < got[2] + 5:
            got += s.recv(512)
        times.append((time.perf_counter() - start) * 1e3)
    s.close()
    return statistics.median(times)


def main():
    build, runs = sys.argv[1], int(sys.argv[2])
    work = tempfile.mkdtemp()
    procs = []
    try:
        sim_out = os.path.join(work, "sim.out")
        procs.append(subprocess.Popen([f"{build}/tools/wallsim/novu-wallsim", "--tcp", "0",
                                       "--size", "1x1"], stdout=open(sim_out, "w"),
                                      stderr=subprocess.STDOUT))
        sim_port = int(wait_for(sim_out, r"tcp 127\.0\.0\.1:(\d+)").group(1))
        answer = answer_ms(sim_port, runs)
        # At the rhythm of a wall read in turn: 20 ms quiet before each frame.
        answer_paced = answer_ms(sim_port, max(runs, 20), 0.02)
        walls = os.path.join(work, "walls.ini")
        with open(walls, "w") as f:
            f.write(f"[w]\nlan = 127.0.0.1:{sim_port}\nsize = 1x1\nframe-port = 0\n")
        log = os.path.join(work, "novud.log")
        procs.append(subprocess.Popen([f"{build}/service/novud", "--walls", walls,
                                       "--api", "127.0.0.1:0", "--token-dir",
                                       os.path.join(work, "tokens")],
                                      stdout=open(log, "w"), stderr=subprocess.STDOUT,
                                      env=dict(os.environ, XDG_CONFIG_HOME=work)))
        api_port = int(wait_for(log, r"API on 127\.0\.0\.1:(\d+)").group(1))
        wait_for(log, r"link: connected")
        token = open(os.path.join(work, "tokens", "api.token")).read().strip()

        # One kept-alive connection, as a dashboard would hold it.
        conn = http.client.HTTPConnection("127.0.0.1", api_port)
        headers = {"Authorization": f"Bearer {token}", "Content-Type": "application/json"}

        def call(method, path, body=None):
            conn.request(method, "/api/v1" + path,
                         body=None if body is None else json.dumps(body), headers=headers)
            r = conn.getresponse()
            return json.loads(r.read() or b"{}")

        def walls_ms():
            start = time.perf_counter()
            call("GET", "/walls")
            return (time.perf_counter() - start) * 1e3

        def ended_ms(body):
            """POST, then ask for the command's state until it has ended."""
            start = time.perf_counter()
            cid = call("POST", "/walls/w/commands", body)["id"]
            while call("GET", f"/commands/{cid}").get("state") != "ended":
                pass
            return (time.perf_counter() - start) * 1e3

        out = {"answer_ms": answer, "answer_paced_ms": answer_paced,
               "get_ms": statistics.median(walls_ms() for _ in range(max(runs, 20)))}
        for name, body in (("status", {"command": "status", "units": [1]}),
                           ("power_on", {"command": "power", "on": True, "units": [1]})):
            ended_ms(body)  # the first one warms the connection and the wall
            times = []
            for _ in range(runs):
                times.append(ended_ms(body))
                # The closing pause still holds the line: the next command waits for it
                # anyway, so the run does not time that wait.
                time.sleep(0.6)
            out[name + "_ms"] = statistics.median(times)
        print(json.dumps(out))
    finally:
        for p in reversed(procs):
            p.terminate()
            p.wait()


if __name__ == "__main__":
    main()
