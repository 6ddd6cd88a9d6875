#!/usr/bin/env python3
"""How long a frame spends in novud: from the client's write to the wall's
read, through the service's frame port and directly, in one run, on
loopback only. The wall is a small stand-in here that notes when each frame
arrives and acknowledges it at once, so the figures are the service's own
time and not a simulated unit's.

    bench/measure_service.py BUILD_DIR [FRAMES]
"""
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def checksum(data):
    s = sum(data)
    t = (s & 0xFF) + (s >> 8)
    t = t + (t >> 8)
    return ~t & 0xFF


def ack(code, unit):
    head = bytes([0x02, code, 0x01, unit])
    return head + bytes([checksum(head), 0x03])


class Wall(threading.Thread):
    """Accepts connections one after another; notes each frame's arrival."""

    def __init__(self):
        super().__init__(daemon=True)
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.arrivals = []
        self.lock = threading.Lock()

    def run(self):
        while True:
            conn, _ = self.server.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        buf = b""
        while True:
            data = conn.recv(4096)
            now = time.monotonic_ns()
            if not data:
                return
            buf += data
            while len(buf) >= 4 and buf[0] == 0x02 and len(buf) >= buf[2] + 4:
                frame, buf = buf[: buf[2] + 4], buf[buf[2] + 4 :]
                with self.lock:
                    self.arrivals.append(now)
                conn.sendall(ack(frame[1], frame[3]))


def run_client(port, frames, wall):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    delays = []
    for i in range(frames):
        unit = 1 + i % 4
        frame = bytes([0x02, 0x40, 0x02, unit, 0x01, 0x03])
        with wall.lock:
            before = len(wall.arrivals)
        sent = time.monotonic_ns()
        sock.sendall(frame)
        answer = b""
        while len(answer) < 6:
            answer += sock.recv(64)
        with wall.lock:
            arrived = wall.arrivals[before]
        delays.append((arrived - sent) / 1000.0)
    sock.close()
    return delays


def figures(name, delays):
    ordered = sorted(delays)
    print(f"{name:8s} frames {len(delays):4d}  median {statistics.median(ordered):8.1f} us  "
          f"p99 {ordered[int(len(ordered) * 0.99) - 1]:8.1f} us  worst {ordered[-1]:8.1f} us")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    novud = os.path.join(build, "service", "novud")
    wall = Wall()
    wall.start()
    with tempfile.TemporaryDirectory() as tmp:
        walls = os.path.join(tmp, "walls.ini")
        with open(walls, "w") as f:
            f.write(f"[bench]\nlan = 127.0.0.1:{wall.port}\nsize = 2x2\nframe-port = 127.0.0.1:0\n")
        service = subprocess.Popen([novud, "--walls", walls, "--no-api"], stderr=subprocess.PIPE,
                                   text=True, env=dict(os.environ, XDG_CONFIG_HOME=tmp))
        port = None
        for line in service.stderr:
            m = re.search(r"frame port 127\.0\.0\.1:(\d+)", line)
            if m:
                port = int(m.group(1))
            if "link: connected" in line:
                break
        try:
            direct = run_client(wall.port, frames, wall)
            through = run_client(port, frames, wall)
        finally:
            service.terminate()
            service.wait()
    figures("direct", direct)
    figures("novud", through)
    print(f"novud adds {statistics.median(through) - statistics.median(direct):.1f} us at the median")


if __name__ == "__main__":
    main()
