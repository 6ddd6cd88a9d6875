#!/usr/bin/env python3
"""How novud shares a wall's line, against the wall simulator, on loopback
only. Four figures:

  round trip   a frame-port client's INFO answered, straight at the
               simulator and through novud while 200 API commands wait
  flood        novud's resident memory before and after one second of a
               client sending as fast as it can, and another client's
               answer times meanwhile
  reloads      commands left "running" after 100 reloads that rebuild a
               wall whose commands run and wait

    bench/measure_line.py BUILD_DIR [--frames N] [--only round-trip|flood|reloads]

--frames sets how many frames the round trip times (300 unless given).
"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

ARGS = sys.argv[1:]


def option(name, default):
    if name in ARGS:
        at = ARGS.index(name)
        value = ARGS[at + 1]
        del ARGS[at:at + 2]
        return value
    return default


FRAMES = int(option("--frames", "300"))
ONLY = option("--only", None)
BUILD = ARGS[0] if ARGS else "build"
SIM = os.path.join(BUILD, "tools/wallsim/novu-wallsim")
NOVUD = os.path.join(BUILD, "service/novud")


def info(unit):
    return bytes([0x02, 0x42, 0x02, unit, 0x01, 0x03])


class Sim:
    def __init__(self, *args):
        self.p = subprocess.Popen([SIM, "--tcp", "0", *args], stdout=subprocess.PIPE, text=True)
        self.port = int(self.p.stdout.readline().rsplit(":", 1)[1])
        threading.Thread(target=lambda: [None for _ in self.p.stdout], daemon=True).start()

    def stop(self):
        self.p.terminate()
        self.p.wait()


class Novud:
    def __init__(self, walls):
        self.dir = tempfile.mkdtemp(prefix="novu-line-")
        self.walls = os.path.join(self.dir, "walls.ini")
        self.write(walls)
        env = dict(os.environ, XDG_CONFIG_HOME=self.dir)
        env.pop("NOTIFY_SOCKET", None)
        self.p = subprocess.Popen(
            [NOVUD, "--walls", self.walls, "--token-dir", self.dir, "--api", "127.0.0.1:0"],
            stderr=subprocess.PIPE, text=True, env=env)
        self.log = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()
        self.api = int(self.wait_for(r"API on 127\.0\.0\.1:(\d+)"))
        self.frame = int(self.wait_for(r"\] frame port 127\.0\.0\.1:(\d+)"))
        self.wait_for(r"link: connected")
        self.token = open(os.path.join(self.dir, "api.token")).read().strip()

    def write(self, walls):
        with open(self.walls, "w") as f:
            f.write(walls)

    def read(self):
        for line in self.p.stderr:
            with self.lock:
                self.log.append(line)

    def wait_for(self, pattern, start=0, bound=30):
        end = time.monotonic() + bound
        while time.monotonic() < end:
            with self.lock:
                for line in self.log[start:]:
                    m = re.search(pattern, line)
                    if m:
                        return m.group(1) if m.groups() else line
            time.sleep(0.01)
        raise RuntimeError("novud never said " + pattern)

    def http(self, method, path, body=None):
        req = urllib.request.Request(
            "http://127.0.0.1:%d%s" % (self.api, path), method=method,
            data=json.dumps(body).encode() if body is not None else None,
            headers={"Authorization": "Bearer " + self.token,
                     "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req) as r:
                return r.status, json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read() or b"{}")

    def rss_kb(self):
        for line in open("/proc/%d/status" % self.p.pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        return -1

    def reload(self, walls):
        with self.lock:
            mark = len(self.log)
        self.write(walls)
        self.p.send_signal(1)  # SIGHUP
        self.wait_for(r"(walls read again|run on as they were)", mark)
        return mark

    def stop(self):
        self.p.terminate()
        self.p.wait()


def round_trips(port, units, count=300, spacing=0.037):
    """INFO to each unit in turn, one at a time: the answer times in ms."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.settimeout(10)
    times = []
    for k in range(count):
        unit = units[k % len(units)]
        t = time.monotonic()
        s.sendall(info(unit))
        got = b""
        while len(got) < 7:
            got += s.recv(64)
        times.append((time.monotonic() - t) * 1000)
        time.sleep(spacing)
    s.close()
    return times


def wall_file(port, extra=""):
    return ("[lobby]\nlan = 127.0.0.1:%d\nsize = 4x3\nretries = 40\n"
            "frame-port = 127.0.0.1:0\n%s" % (port, extra))


def percentile(times, p):
    ordered = sorted(times)
    return ordered[max(0, -(-len(ordered) * p // 100) - 1)]


def figure(name, times):
    print("  %-36s median %6.1f ms  max %6.1f ms  (%d frames)"
          % (name, statistics.median(times), max(times), len(times)))


def measure_round_trip():
    print("round trip of a frame-port client's INFO (4 x 3 wall, unit 3 silent):")
    direct = Sim("--size", "4x3", "--silent", "3")
    straight = round_trips(direct.port, [5, 6, 7, 8], FRAMES)
    figure("straight at the simulator", straight)
    direct.stop()

    sim = Sim("--size", "4x3", "--silent", "3")
    novud = Novud(wall_file(sim.port))
    for _ in range(201):
        status, _ = novud.http("POST", "/api/v1/walls/lobby/commands",
                               {"command": "status", "units": "all"})
        assert status == 202, status
    _, wall = novud.http("GET", "/api/v1/walls/lobby")
    times = round_trips(novud.frame, [5, 6, 7, 8], FRAMES)
    figure("through novud, %d commands waiting" % wall["queue"], times)
    print("  %d of %d frames waited behind one of the engine's frames (over 5 ms)"
          % (sum(t > 5 for t in times), len(times)))
    # One frame of the engine's holds the line for its window, 40 ms.
    bound = 2 * statistics.median(straight) + 40
    print("  %d of %d over 2 x the direct median + 40 ms (%.1f ms); 99th percentile %.1f ms"
          % (sum(t > bound for t in times), len(times), bound,
             sorted(times)[int(len(times) * 0.99) - 1]))
    _, wall = novud.http("GET", "/api/v1/walls/lobby")
    print("  afterwards: queue %d, busy %s" % (wall["queue"], wall["busy"]))
    novud.stop()
    sim.stop()


def measure_flood():
    print("one second of flooding through the frame port (2 x 2 wall):")
    sim = Sim("--size", "2x2")
    novud = Novud("[lobby]\nlan = 127.0.0.1:%d\nsize = 2x2\nframe-port = 127.0.0.1:0\n"
                  % sim.port)
    time.sleep(0.5)
    before = novud.rss_kb()
    flood = socket.create_connection(("127.0.0.1", novud.frame))
    # One socket for both ways, never blocking for long: novud reads a
    # client whose queue is full only as the line takes its frames.
    flood.settimeout(0.05)
    stop = threading.Event()

    def drain():
        while not stop.is_set():
            try:
                if not flood.recv(65536):
                    return
            except (socket.timeout, OSError):
                pass

    threading.Thread(target=drain, daemon=True).start()
    other = []
    t = threading.Thread(
        target=lambda: other.extend(round_trips(novud.frame, [2, 3, 4], 15, 0.05)))
    burst = b"".join(info(1 + i % 4) for i in range(1000))
    sent = 0
    t.start()
    start = time.monotonic()
    while time.monotonic() - start < 1.0:
        try:
            sent += flood.send(burst)
        except socket.timeout:
            pass
    after = novud.rss_kb()
    t.join()
    stop.set()
    _, wall = novud.http("GET", "/api/v1/walls/lobby")
    print("  the flood got %d frames (%d bytes) into its socket in 1 s; resident %d kB before,"
          " %d kB after: %+d kB" % (sent // 6, sent, before, after, after - before))
    print("  frames dropped %d; the flood said: %s" % (
        wall["framesDropped"],
        "yes" if any("oldest frames are dropped" in l for l in novud.log) else "no"))
    figure("another client meanwhile", other)
    novud.stop()
    sim.stop()


def measure_reloads():
    print("100 reloads, each rebuilding a wall whose commands run and wait:")
    sim = Sim("--size", "4x3", "--silent", "1,2,3,4,5,6,7,8,9,10,11,12")
    novud = Novud(wall_file(sim.port))
    ids = []
    for k in range(100):
        for _ in range(3):
            status, body = novud.http("POST", "/api/v1/walls/lobby/commands",
                                      {"command": "status", "units": "all"})
            if status == 202:
                ids.append(body["id"])
        mark = novud.reload(wall_file(sim.port, "delay = %d\n" % (50 + k % 2 * 10)))
        novud.wait_for(r"link: connected", mark)
    time.sleep(1)
    states = {"running": 0, "ended": 0, "gone": 0}
    reloaded = 0
    for i in ids:
        status, body = novud.http("GET", "/api/v1/commands/" + i)
        if status == 404:
            states["gone"] += 1
            continue
        states[body["state"]] += 1
        reloaded += "ended: the wall was reloaded" in body.get("result", {}).get("text", "")
    print("  %d commands: %d running, %d ended (%d of them 'ended: the wall was reloaded'), "
          "%d results no longer kept" % (len(ids), states["running"], states["ended"], reloaded,
                                         states["gone"]))
    novud.stop()
    sim.stop()


if __name__ == "__main__":
    for name, measure in (("round-trip", measure_round_trip), ("flood", measure_flood),
                          ("reloads", measure_reloads)):
        if ONLY in (None, name):
            measure()
