#!/usr/bin/env python3
"""Hostile and careless clients against a real novud on loopback, with the
figures each one costs the service (RSS from /proc, CPU time, descriptors).

usage: scripts/api-probes.py [--build DIR] [--novud PATH] [--nofile N]
                             [--stream-seconds S] [PROBE ...]
Run it inside a private network namespace (scripts/api-probes.sh does). Every
connection goes to 127.0.0.1 on a port this script's novud chose.
"""
import argparse
import base64
import os
import re
import resource
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class Service:
    """novud with a wall file of its own, its API on a port it chose."""

    def __init__(self, novud, sim, nofile):
        self.dir = tempfile.mkdtemp(prefix="novud-probe-")
        self.sim = None
        lan = "127.0.0.1:9"
        if sim:
            self.sim = subprocess.Popen([sim, "--tcp", "0", "--size", "4x3"],
                                        stdout=subprocess.PIPE, text=True)
            line = self.sim.stdout.readline()
            m = re.search(r"tcp (127\.0\.0\.1:\d+)", line)
            lan = m.group(1)
            threading.Thread(target=lambda: self.sim.stdout.read(), daemon=True).start()
        walls = os.path.join(self.dir, "walls.ini")
        with open(walls, "w") as f:
            f.write(f"[lobby]\nlan = {lan}\nsize = 4x3\nretries = 1\nframe-port = 127.0.0.1:0\n")
        env = dict(os.environ, XDG_CONFIG_HOME=self.dir)
        env.pop("STATE_DIRECTORY", None)
        env.pop("NOTIFY_SOCKET", None)
        cmd = [novud, "--walls", walls, "--token-dir", os.path.join(self.dir, "tokens"),
               "--api", "127.0.0.1:0"]
        if nofile:
            cmd = ["prlimit", f"--nofile={nofile}", "--"] + cmd
        self.proc = subprocess.Popen(cmd, env=env, stderr=subprocess.PIPE, text=True)
        self.log = []
        self.port = None
        self.frame_port = None
        while self.port is None:
            line = self.proc.stderr.readline()
            if not line:
                raise SystemExit("novud ended: " + "".join(self.log))
            self.log.append(line)
            m = re.search(r"API on .*:(\d+)", line)
            if m:
                self.port = int(m.group(1))
            m = re.search(r"frame port 127\.0\.0\.1:(\d+)", line)
            if m:
                self.frame_port = int(m.group(1))
        threading.Thread(target=self._drain, daemon=True).start()
        with open(os.path.join(self.dir, "tokens", "api.token")) as f:
            self.token = f.read().strip()
        self.pid = self.proc.pid
        time.sleep(0.5)  # the wall's link settles

    def _drain(self):
        for line in self.proc.stderr:
            self.log.append(line)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        if self.sim:
            self.sim.terminate()
            self.sim.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)


def connect(port):
    s = socket.create_connection((HOST, port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_status(s, timeout=30):
    """The status code of the first response on s, or None."""
    s.settimeout(timeout)
    data = b""
    try:
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    m = re.match(rb"HTTP/1\.[01] (\d+)", data)
    return int(m.group(1)) if m else None


def get(port, token, path="/api/v1/walls"):
    s = connect(port)
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {token}\r\n"
              f"Connection: close\r\n\r\n".encode())
    status = read_status(s)
    s.close()
    return status


def send_body(s, total, stop):
    block = b"x" * (1 << 20)
    sent = 0
    try:
        while sent < total and not stop.is_set():
            s.sendall(block[:min(len(block), total - sent)])
            sent += min(len(block), total - sent)
    except OSError:
        pass
    return sent


def probe_body(svc, count=1, size=200 << 20):
    """Bodies of 200 MB without a token, count at once."""
    before = rss_kib(svc.pid)
    peak = before
    socks, threads, stop = [], [], threading.Event()
    sent = [0] * count
    t0 = time.monotonic()
    for i in range(count):
        s = connect(svc.port)
        s.sendall(f"POST /api/v1/walls/lobby/commands HTTP/1.1\r\nHost: x\r\n"
                  f"Content-Type: application/json\r\nContent-Length: {size}\r\n\r\n".encode())
        socks.append(s)

        def run(i=i, s=s):
            sent[i] = send_body(s, size, stop)
        th = threading.Thread(target=run, daemon=True)
        th.start()
        threads.append(th)
    statuses, waited = [], []
    for s in socks:
        statuses.append(read_status(s))
        waited.append(time.monotonic() - t0)
        peak = max(peak, rss_kib(svc.pid))
    stop.set()
    for th in threads:
        th.join(10)
    for s in socks:
        s.close()
    time.sleep(0.3)
    peak = max(peak, rss_kib(svc.pid))
    return (f"statuses {statuses}, answered after {max(waited) * 1000:.0f} ms, "
            f"body bytes the client got out before the close {max(sent) >> 10} KiB, "
            f"RSS {before} -> peak {peak} KiB (+{peak - before} KiB)")


def probe_header(svc, size, token=None):
    """One header field of size bytes."""
    before = rss_kib(svc.pid)
    s = connect(svc.port)
    auth = f"Authorization: Bearer {token}\r\n" if token else ""
    s.sendall(f"GET /api/v1/walls HTTP/1.1\r\nHost: x\r\n{auth}X-Pad: ".encode())
    stop = threading.Event()
    th = threading.Thread(target=lambda: send_body(s, size, stop), daemon=True)
    th.start()
    status = read_status(s)
    stop.set()
    th.join(10)
    s.close()
    return f"status {status}, RSS {before} -> {rss_kib(svc.pid)} KiB"


def raise_nofile(n):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(n, soft), hard), hard))


def probe_idle(svc, count=2000):
    """count idle connections, then a good client; CPU of novud meanwhile."""
    raise_nofile(count + 256)
    idle = []
    for _ in range(count):
        try:
            idle.append(connect(svc.port))
        except OSError as e:
            return f"the client could not open more than {len(idle)} connections: {e}"
    time.sleep(1.0)
    cpu0, t0 = cpu_seconds(svc.pid), time.monotonic()
    time.sleep(3.0)
    cpu_idle = (cpu_seconds(svc.pid) - cpu0) / (time.monotonic() - t0) * 100
    times = []
    for _ in range(5):
        t = time.monotonic()
        status = get(svc.port, svc.token)
        times.append(((time.monotonic() - t) * 1000, status))
    fds = fd_count(svc.pid)
    for s in idle:
        s.close()
    worst = max(t for t, _ in times)
    return (f"{count} idle: novud CPU {cpu_idle:.1f} % over 3 s, {fds} descriptors open; "
            f"good client {[s for _, s in times]} in at most {worst:.1f} ms")


def probe_idle_closed(svc, count=500, wait=12):
    """count connections that never send; how many novud closed after wait s."""
    raise_nofile(count + 256)
    idle = [connect(svc.port) for _ in range(count)]
    time.sleep(wait)
    closed = 0
    for s in idle:
        r, _, _ = select.select([s], [], [], 0)
        if r:
            try:
                closed += 1 if s.recv(1) == b"" else 0
            except ConnectionResetError:
                closed += 1
        s.close()
    return f"{closed} of {count} closed by novud after {wait} s"


def ws_open(port, token, path="/api/v1/events?traffic=1"):
    s = connect(port)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
              f"Authorization: Bearer {token}\r\n\r\n".encode())
    return s


def ws_frames(s, timeout=5):
    """Reads the stream until it is quiet or closed: (texts, close code or None)."""
    s.settimeout(timeout)
    data = b""
    reset = False
    try:
        while True:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            data += chunk
    except socket.timeout:
        pass
    except ConnectionResetError:
        reset = True
    head_end = data.find(b"\r\n\r\n")
    data = data[head_end + 4:] if head_end >= 0 else b""
    texts, code = [], "reset" if reset else None
    while len(data) >= 2:
        op, n = data[0] & 15, data[1] & 127
        at = 2
        if n == 126:
            n, at = int.from_bytes(data[2:4], "big"), 4
        elif n == 127:
            n, at = int.from_bytes(data[2:10], "big"), 10
        if len(data) < at + n:
            break
        payload = data[at:at + n]
        if op == 1:
            texts.append(payload.decode(errors="replace"))
        elif op == 8 and len(payload) >= 2:
            code = int.from_bytes(payload[:2], "big")
        data = data[at + n:]
    return texts, code


def request(port, token, method, path, body=b""):
    """(status, body) of one request on a connection of its own."""
    s = connect(port)
    s.sendall(f"{method} {path} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {token}\r\n"
              f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n".encode() + body)
    s.settimeout(30)
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    head, _, rest = data.partition(b"\r\n\r\n")
    m = re.match(rb"HTTP/1\.[01] (\d+)", head)
    return (int(m.group(1)) if m else None), rest


def run_status(port, token):
    """One status command of the whole wall, waited for: the line is kept
    busy without queueing commands behind each other."""
    _, body = request(port, token, "POST", "/api/v1/walls/lobby/commands",
                      b'{"command":"status","units":"all"}')
    m = re.search(rb'"id":"([^"]+)"', body)
    if not m:
        return
    while b'"ended"' not in request(port, token, "GET",
                                    "/api/v1/commands/" + m.group(1).decode())[1]:
        time.sleep(0.01)


def make_traffic(svc, seconds, peak=0, client=None):
    """Keeps the line busy through the frame port for seconds: a power frame
    for unit 1, its answer, the next; each is two traffic lines."""
    client = client or connect(svc.frame_port)
    client.settimeout(5)
    frame = bytes([0x02, 0x40, 0x02, 0x01, 0x01, 0x03])
    frames = 0
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        client.sendall(frame)
        got = b""
        while len(got) < 6:
            chunk = client.recv(64)
            if not chunk:
                break
            got += chunk
        frames += 1
        if frames % 200 == 0:
            peak = max(peak, rss_kib(svc.pid))
    return client, frames, peak


def probe_slow_reader(svc):
    """A traffic stream that reads nothing for 4 s, then everything."""
    s = ws_open(svc.port, svc.token)
    time.sleep(0.5)
    client, frames, _ = make_traffic(svc, 4)
    result = {}
    th = threading.Thread(target=lambda: result.update(got=ws_frames(s, timeout=3)), daemon=True)
    th.start()
    make_traffic(svc, 2, client=client)
    th.join(30)
    client.close()
    s.close()
    texts, code = result.get("got", ([], None))
    dropped = [t for t in texts if t.startswith('{"dropped"')]
    return (f"{frames} frames while it did not read; it then read {len(texts)} messages, "
            f"drop notices {dropped[:3]}, close code {code}")


def probe_stream(svc, seconds):
    """A traffic stream that never reads while commands make traffic."""
    s = ws_open(svc.port, svc.token)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    time.sleep(0.5)
    start = rss_kib(svc.pid)
    peak = start
    t0 = time.monotonic()
    frames = 0
    client, frames, peak = make_traffic(svc, seconds, peak)
    client.close()
    peak = max(peak, rss_kib(svc.pid))
    texts, code = ws_frames(s, timeout=3)
    s.close()
    dropped = [t for t in texts if '"dropped"' in t]
    return (f"{seconds} s, {frames} frames through the frame port: RSS {start} -> peak {peak} KiB "
            f"(+{peak - start} KiB); the stream then read {len(texts)} messages, "
            f"{len(dropped)} of them drop notices ({dropped[:1]}), close code {code}")


def probe_bad_streams(svc, count=5):
    """Streams with a wrong token that ignore the close."""
    before = fd_count(svc.pid)
    socks = [ws_open(svc.port, "wrong-token-wrong-token") for _ in range(count)]
    time.sleep(0.3)
    during = fd_count(svc.pid)
    time.sleep(2.5)
    after = fd_count(svc.pid)
    codes = [ws_frames(s, timeout=1)[1] for s in socks]
    for s in socks:
        s.close()
    return (f"close codes {codes}; novud descriptors {before} before, {during} at once, "
            f"{after} after 2.8 s")


PROBES = {
    "body": lambda svc, a: probe_body(svc),
    "body8": lambda svc, a: probe_body(svc, 8),
    "header64m": lambda svc, a: probe_header(svc, 64 << 20),
    "header100k-token": lambda svc, a: probe_header(svc, 100 << 10, svc.token),
    "idle2000": lambda svc, a: probe_idle(svc, 2000),
    "idle500": lambda svc, a: probe_idle_closed(svc, 500, 12),
    "stream": lambda svc, a: probe_stream(svc, a.stream_seconds),
    "badstreams": lambda svc, a: probe_bad_streams(svc),
    "slowreader": lambda svc, a: probe_slow_reader(svc),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--novud")
    ap.add_argument("--nofile", type=int, default=0,
                    help="novud's descriptor limit (the unit's LimitNOFILE)")
    ap.add_argument("--stream-seconds", type=int, default=60)
    ap.add_argument("probes", nargs="*", default=[p for p in PROBES if p != "body8"])
    a = ap.parse_args()
    novud = a.novud or os.path.join(a.build, "service", "novud")
    sim = os.path.join(a.build, "tools", "wallsim", "novu-wallsim")
    for name in a.probes:
        svc = Service(novud, sim if name in ("stream", "slowreader") else None, a.nofile)
        try:
            print(f"{name}: {PROBES[name](svc, a)}", flush=True)
        finally:
            alive = svc.proc.poll() is None
            svc.stop()
            if not alive:
                print(f"{name}: novud ended during the probe", flush=True)


if __name__ == "__main__":
    sys.exit(main())
