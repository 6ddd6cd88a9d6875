#!/usr/bin/env python3
"""The control page in a real headless Chromium against novud and two
simulated walls on loopback: sign-in and its refusals, the walls live from
the event stream, a unit switched on, a group dragged and read back from the
simulator, groups made elsewhere (a client of the frame port, the API)
drawn, a schedule changed in the page, a long command cancelled, a wall's
link lost and back, and the service gone. Exit 77 (skipped) when no browser is installed."""

import argparse
import os
import re
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagekit as kit  # noqa: E402

SKIPPED = 77


def cell_offset(canvas, columns, rows, unit):
    """The offset of a unit's centre from the canvas's centre, as WebDriver
    pointer moves count it."""
    w = canvas.size["width"]
    h = canvas.size["height"]
    q = (unit - 1) % columns
    r = (unit - 1) // columns
    return int((q + 0.5) * w / columns - w / 2), int((r + 0.5) * h / rows - h / 2)


def grid_in_view(browser):
    from selenium.webdriver.common.by import By

    canvas = browser.find_element(By.ID, "grid")
    browser.execute_script("arguments[0].scrollIntoView({block: 'center'})", canvas)
    return canvas


def unit_row(browser, unit):
    from selenium.webdriver.common.by import By

    try:
        row = browser.find_elements(By.CSS_SELECTOR, "#units tbody tr")[unit - 1]
        return [c.text for c in row.find_elements(By.CSS_SELECTOR, "td, th")]
    except Exception:
        return []


def foreign_page():
    """A page of another origin, on a loopback port of our own."""
    import http.server
    import threading

    class Blank(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b"<!doctype html><title>elsewhere</title>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Blank)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class PageTest:
    def __init__(self, args, browser_paths):
        self.args = args
        self.chromium, self.driver = browser_paths
        self.folder = tempfile.mkdtemp(prefix="novu-page-test-")
        self.lobby = kit.WallSim(args.wallsim, self.folder, "lobby", ["--size", "3x2"])
        # Slow answers, so that a status read of all twelve lasts long enough to cancel.
        self.atrium_args = ["--size", "4x3", "--delay", "300"]
        self.atrium = kit.WallSim(args.wallsim, self.folder, "atrium", self.atrium_args)
        self.service = kit.Service(
            args.novud, self.folder,
            kit.wall_entry("lobby", self.lobby.port, "3x2") +
            "power-on = 03:17, 12:00\npower-off = 22:00\ntimer-mode = daily\n"
            "timer-changes = api\n" +
            kit.wall_entry("atrium", self.atrium.port, "4x3"),
            ["--page", args.page])
        for wall in ("lobby", "atrium"):
            kit.wait_for(wall + " connected",
                         lambda: "[%s] link: connected" % wall in self.service.text())
        self.browser = kit.start_browser(self.chromium, self.driver)
        self.others = []

    def close(self):
        kit.stop_browser(self.browser)
        for p in [self.service, self.lobby, self.atrium] + self.others:
            p.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    # ------------------------------------------------------------ checks

    def wrong_token_is_refused(self):
        kit.sign_in(self.browser, self.service, "not-the-token")
        kit.wait_for("the refusal is said",
                     lambda: "not the service" in kit.text_of(self.browser, "signin-error"))
        assert self.browser.get_cookie("novu_session") is None, "a cookie for a wrong token"
        assert kit.visible(self.browser, "fleet") is None

    def sign_in_shows_both_walls(self):
        kit.sign_in(self.browser, self.service)
        kit.wait_for("both walls, their links up", lambda: self._tiles_say(
            ["lobby", "atrium"], "link up"))
        cookie = self.browser.get_cookie("novu_session")
        assert cookie and cookie["httpOnly"] and cookie.get("sameSite") == "Strict", cookie
        stored = self.browser.execute_script(
            "return [localStorage.length, sessionStorage.length, document.cookie]")
        assert stored == [0, 0, ""], "the page keeps something: %r" % (stored,)
        status, _, head = self.service.http("GET", "/")
        assert status == 200
        csp = head.get("Content-Security-Policy", "")
        for rule in ("script-src 'self'", "frame-ancestors 'none'", "default-src 'none'"):
            assert rule in csp, "CSP lacks %s: %s" % (rule, csp)
        assert "unsafe-inline" not in csp
        assert head.get("X-Frame-Options") == "DENY"

    def _tiles_say(self, names, words):
        text = kit.text_of(self.browser, "tiles")
        return all(n in text for n in names) and text.count(words) >= len(names)

    def power_on_comes_back_on_the_stream(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By

        self.browser.get(self.service.origin + "/#/wall/lobby")
        kit.wait_for("the lobby's grid", lambda: kit.text_of(self.browser, "wall-h") == "lobby"
                     and len(unit_row(self.browser, 6)) == 7)
        schedule = [kit.text_of(self.browser, i) for i in ("sched-on", "sched-off", "sched-mode")]
        assert schedule == ["03:17, 12:00", "22:00", "every day"], schedule
        canvas = grid_in_view(self.browser)
        x, y = cell_offset(canvas, 3, 2, 2)
        ActionChains(self.browser).move_to_element_with_offset(canvas, x, y).click().perform()
        kit.wait_for("unit 2 current",
                     lambda: "Current unit: 2" in kit.text_of(self.browser, "grid-current"))
        assert unit_row(self.browser, 2)[2] != "on"
        self.browser.find_element(By.ID, "power-on").click()
        kit.wait_for("unit 2 shown on", lambda: unit_row(self.browser, 2)[2:3] == ["on"])
        assert "unit 2: power on" in self.lobby.lines()
        kit.wait_for("the result line", lambda: "ON: 1 of 1 answered" in kit.text_of(self.browser, "result"))

    def dragged_group_reaches_the_wall(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select

        Select(self.browser.find_element(By.ID, "group-input")).select_by_value("pc")
        canvas = grid_in_view(self.browser)
        x1, y1 = cell_offset(canvas, 3, 2, 1)
        x2, y2 = cell_offset(canvas, 3, 2, 5)
        (ActionChains(self.browser).move_to_element_with_offset(canvas, x1, y1).click_and_hold()
         .move_to_element_with_offset(canvas, (x1 + x2) // 2, (y1 + y2) // 2)
         .move_to_element_with_offset(canvas, x2, y2).release().perform())
        wanted = ["unit %d: input PC, layout 2x2 pos %d" % (u, n)
                  for n, u in enumerate((1, 2, 4, 5), start=1)]
        kit.wait_for("the simulator holds the group",
                     lambda: all(w in self.lobby.lines() for w in wanted))
        kit.wait_for("the design's result",
                     lambda: "DESIGN: 6 of 6 answered" in kit.text_of(self.browser, "result"))
        kit.wait_for("the table shows PC", lambda: unit_row(self.browser, 5)[3:4] == ["PC"])

    def keyboard_alone_drives_the_grid(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        # Every control has a name a screen reader can say.
        unnamed = self.browser.execute_script(
            "return [...document.querySelectorAll('input, select, button, canvas[tabindex]')]"
            ".filter(e => !(e.labels && e.labels.length) && !e.getAttribute('aria-label')"
            " && !e.getAttribute('aria-labelledby') && !(e.textContent || '').trim())"
            ".map(e => e.id || e.outerHTML.slice(0, 60))")
        assert unnamed == [], "controls without a name: %r" % unnamed
        grid = self.browser.find_element(By.ID, "grid")
        self.browser.execute_script("arguments[0].focus()", grid)
        grid.send_keys(Keys.ARROW_LEFT, Keys.ARROW_UP, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT,
                       Keys.ARROW_DOWN, Keys.SPACE)
        kit.wait_for("unit 6 current and selected", lambda: "Current unit: 6" in kit.text_of(
            self.browser, "grid-current") and kit.text_of(self.browser, "sel-count") == "1")
        grid.send_keys(Keys.ARROW_UP, Keys.SPACE, "g")
        kit.wait_for("the group 3..6 on the wall", lambda: all(
            w in self.lobby.lines() for w in ("unit 3: input PC, layout 1x2 pos 1",
                                              "unit 6: input PC, layout 1x2 pos 2")))
        # The group dragged before went again with it, after the design's PLAY.
        def dragged_group_again():
            lines = self.lobby.lines()
            play = max(i for i, l in enumerate(lines) if l.startswith("unit 1: input DVI"))
            return "unit 1: input PC, layout 2x2 pos 1" in lines[play:]
        kit.wait_for("the dragged group sent again", dragged_group_again)
        kit.wait_for("idle", lambda: kit.text_of(self.browser, "progress-text") == "Idle.")
        focused = self.browser.execute_script(
            "const s = getComputedStyle(document.activeElement);"
            "return [document.activeElement.id, s.outlineStyle, s.outlineWidth]")
        assert focused[0] == "grid" and focused[1] != "none" and focused[2] != "0px", focused

    def groups_made_elsewhere_are_drawn(self):
        import socket

        # A client of the frame port (the console, a script) makes 3..6 a
        # VIDEO group with frames of its own.
        port = int(re.search(r"\[lobby\] frame port 127\.0\.0\.1:(\d+)",
                             self.service.text()).group(1))
        with socket.create_connection(("127.0.0.1", port), timeout=kit.BOUND_S) as client:
            for frame in ("02E2040301120103", "02E2040601120203"):
                client.sendall(bytes.fromhex(frame))
                client.recv(64)  # its answer, before the next frame
        kit.wait_for("the group from the frame port in words", lambda: "3–6 VIDEO" in kit.text_of(
            self.browser, "grid-groups"))
        kit.wait_for("unit 6 on VIDEO in the table", lambda: unit_row(self.browser, 6)[3:4] == ["VIDEO"])
        # And in the drawing: the cell takes the input's colour.
        canvas = grid_in_view(self.browser)
        colour = self.browser.execute_script(
            "const c = arguments[0], r = c.getBoundingClientRect(), k = c.width / r.width;"
            "const x = Math.round((2 + 0.5) * r.width / 3 * k), y = Math.round(0.1 * r.height / 2 * k);"
            "return [...c.getContext('2d').getImageData(x, y, 1, 1).data].slice(0, 3);", canvas)
        assert colour == [180, 180, 180], "unit 3 is drawn %r" % (colour,)
        # A design sent through the API by someone else replaces them all.
        status, body, _ = self.service.http(
            "POST", "/api/v1/walls/lobby/commands",
            {"command": "design", "input": "dvi", "groups": [{"first": 4, "last": 5, "input": "video"}]},
            {"Authorization": "Bearer " + self.service.token()})
        assert status == 202, body
        kit.wait_for("the API's design drawn", lambda: kit.text_of(
            self.browser, "grid-groups") == "Groups: 4–5 VIDEO")
        kit.wait_for("unit 1 back on DVI", lambda: unit_row(self.browser, 1)[3:4] == ["DVI"])
        kit.wait_for("idle", lambda: kit.text_of(self.browser, "progress-text") == "Idle.")

    def schedule_is_changed_in_the_page(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        from selenium.webdriver.support.ui import Select

        b = self.browser
        form = kit.wait_for("the schedule form", lambda: kit.visible(b, "sched-form"))
        b.execute_script("arguments[0].scrollIntoView({block: 'center'})", form)
        assert kit.text_of(b, "sched-from") == "the wall file"
        # Keys alone: the lists, Add, a time's Remove, the mode and Save.
        hour = b.find_element(By.ID, "sched-on-hour")
        minute = b.find_element(By.ID, "sched-on-minute")
        Select(hour).select_by_visible_text("07")
        Select(minute).select_by_visible_text("45")
        b.find_element(By.ID, "sched-on-add").send_keys(Keys.ENTER)
        kit.wait_for("07:45 in the list", lambda: "07:45" in kit.text_of(b, "sched-on-list"))
        b.find_element(By.ID, "sched-on-add").send_keys(Keys.SPACE)
        kit.wait_for("the timer control's refusal", lambda: kit.text_of(
            b, "sched-message") == "Already Exist Same Time!")
        b.find_element(By.CSS_SELECTOR, "[aria-label='Remove power on 03:17']").send_keys(Keys.ENTER)
        kit.wait_for("03:17 gone", lambda: "03:17" not in kit.text_of(b, "sched-on-list"))
        b.find_element(By.CSS_SELECTOR, "input[name=sched-mode][value=once]").send_keys(Keys.SPACE)
        # Nothing changed on the service yet.
        assert kit.text_of(b, "sched-on") == "03:17, 12:00"
        b.find_element(By.ID, "sched-save").send_keys(Keys.ENTER)
        kit.wait_for("the schedule saved", lambda: kit.text_of(b, "sched-on") == "12:00, 07:45"
                     and kit.text_of(b, "sched-mode") == "once, then done")
        assert "Saved" in kit.text_of(b, "sched-message")
        assert kit.text_of(b, "sched-from").startswith("changed through the API")
        # The service has it, and keeps it.
        _, wall, _ = self.service.http("GET", "/api/v1/walls/lobby", headers={
            "Authorization": "Bearer " + self.service.token()})
        assert wall["schedule"]["powerOn"] == ["12:00", "07:45"], wall
        assert wall["schedule"]["mode"] == "once", wall
        with open(os.path.join(self.service.tokens, "schedules.ini")) as f:
            assert "12:00, 07:45" in f.read()
        # Another page sees the change come on the stream.
        self.browser.get(self.service.origin + "/#/wall/atrium")
        kit.wait_for("the atrium", lambda: kit.text_of(b, "wall-h") == "atrium")
        assert kit.visible(b, "sched-form") is None, "a wall whose file keeps its times"
        assert kit.visible(b, "sched-fixed") is not None
        status = self.service.http("PUT", "/api/v1/walls/lobby/schedule",
                                   {"powerOn": [], "powerOff": ["23:00"], "mode": "daily"},
                                   {"Authorization": "Bearer " + self.service.token()})[0]
        assert status == 200
        self.browser.get(self.service.origin + "/#/wall/lobby")
        kit.wait_for("the new times", lambda: kit.text_of(b, "sched-off") == "23:00"
                     and kit.text_of(b, "sched-on") == "none")

    def changed_cells_draw_as_a_whole_drawing(self):
        # The page redraws only the cells that changed: after every change
        # its canvas must be what drawing the whole wall afresh gives.
        differences = self.browser.execute_async_script("""
const done = arguments[arguments.length - 1];
import('/grid.js').then(({drawWall, WallPainter}) => {
  const make = () => { const c = document.createElement('canvas'); c.width = 455; c.height = 325;
                       return c.getContext('2d'); };
  const out = [];
  for (const labels of [false, true]) {
    const mine = make(), fresh = make(), painter = new WallPainter();
    const wall = {name: 'w', columns: 10, rows: 10};
    const units = [];
    for (let u = 0; u < 100; ++u) units.push({input: u % 4 - 1, power: null, silent: false});
    let groups = [{first: 12, last: 34, input: 'pc'}];
    const selected = new Set();
    for (let step = 0; step < 40; ++step) {
      const u = units[(step * 37) % 100];
      if (step % 4 === 0) u.power = !u.power;
      if (step % 4 === 1) u.silent = !u.silent;
      if (step % 4 === 2) u.input = (u.input + 2) % 3;
      if (step % 4 === 3) selected.has(step) ? selected.delete(step) : selected.add(step);
      if (step === 20) groups = [{first: 56, last: 78, input: 'video'}];
      const opts = {labels, current: 1 + (step * 13) % 100, selected};
      painter.draw(mine, 455, 325, wall, units, groups, opts);
      drawWall(fresh, 455, 325, wall, units, groups, opts);
      const a = mine.getImageData(0, 0, 455, 325).data, b = fresh.getImageData(0, 0, 455, 325).data;
      let n = 0;
      for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) ++n;
      if (n) out.push([labels, step, n]);
    }
  }
  done(out);
});""")
        assert differences == [], "incremental drawing differs (labels, step, bytes): %r" % differences

    def traffic_shows_the_bytes(self):
        self.browser.get(self.service.origin + "/#/traffic")
        kit.wait_for("the traffic view", lambda: kit.visible(self.browser, "traffic-lines"))
        status = self.service.http("POST", "/api/v1/walls/lobby/commands",
                                   {"command": "status", "units": [4]},
                                   {"Authorization": "Bearer " + self.service.token()})[0]
        assert status == 202
        kit.wait_for("a line out and a line in", lambda: (
            lambda t: "[lobby] out" in t and "[lobby] in" in t)(
                kit.text_of(self.browser, "traffic-lines")))

    def long_command_is_cancelled(self):
        from selenium.webdriver.common.by import By

        self.browser.get(self.service.origin + "/#/wall/atrium")
        kit.wait_for("the atrium's view", lambda: kit.text_of(self.browser, "wall-h") == "atrium"
                     and len(unit_row(self.browser, 12)) == 7)
        self.browser.find_element(By.CSS_SELECTOR, "input[name=target][value=all]").click()
        self.browser.find_element(By.ID, "status-read").click()
        cancel = kit.wait_for("a Cancel while it runs", lambda: kit.visible(self.browser, "cancel"))
        kit.wait_for("the first unit answers", lambda: unit_row(self.browser, 1)[5:6] == ["answers"])
        cancel.click()
        result = kit.wait_for("the cancelled result", lambda: (
            lambda t: t if "cancelled" in t else "")(kit.text_of(self.browser, "result")))
        assert "not reached" in result, result
        assert "12 of 12" not in result, result
        kit.wait_for("idle again", lambda: kit.text_of(self.browser, "progress-text") == "Idle.")

    def lost_link_is_said_and_comes_back(self):
        port = self.atrium.port
        self.atrium.stop()
        kit.wait_for("the wall view says the link is gone",
                     lambda: "The link is gone" in kit.text_of(self.browser, "wall-link"))
        self.browser.get(self.service.origin + "/#/")
        kit.wait_for("the tile says so", lambda: "link lost" in kit.text_of(self.browser, "tiles"))
        self.atrium = kit.WallSim(self.args.wallsim, self.folder, "atrium2", self.atrium_args, port)
        kit.wait_for("the tile shows the link back", lambda: self._tiles_say(
            ["lobby", "atrium"], "link up"))

    def cross_origin_post_is_refused(self):
        cookie = "novu_session=" + self.browser.get_cookie("novu_session")["value"]
        body = {"command": "power", "on": False, "units": [3]}
        path = "/api/v1/walls/lobby/commands"
        cases = [
            ({"Cookie": cookie, "Origin": "http://evil.example"}, 403),
            ({"Cookie": cookie, "Origin": "http://localhost:%d" % self.service.port}, 403),
            ({"Cookie": cookie}, 403),
            ({"Origin": self.service.origin}, 401),
        ]
        for headers, status in cases:
            got = self.service.http("POST", path, body, headers)[0]
            assert got == status, "%r: %d, not %d" % (headers, got, status)
        # The schedule's PUT is a change like any other.
        times = {"powerOn": ["01:02"], "powerOff": [], "mode": "once"}
        for headers, status in cases:
            got = self.service.http("PUT", "/api/v1/walls/lobby/schedule", times, headers)[0]
            assert got == status, "PUT %r: %d, not %d" % (headers, got, status)
        # A page of another origin on the same host (the same site, so the
        # browser sends the cookie along): only the Origin check stops it.
        other = foreign_page()
        self.browser.get("http://127.0.0.1:%d/" % other.server_port)
        outcome = self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0], {method: 'POST', credentials: 'include', mode: 'no-cors',"
            " headers: {'Content-Type': 'text/plain'}, body: JSON.stringify(arguments[1])})"
            ".then(r => done('sent ' + r.type), e => done('failed ' + e));",
            self.service.origin + path, body)
        # It reached the service (an opaque answer came back), so what it
        # did is the service's doing.
        assert outcome == "sent opaque", outcome
        # The event stream from there: the cookie goes along, the Origin is not ours.
        stream = self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const ws = new WebSocket(arguments[0]); let got = 0;"
            "ws.onmessage = () => { ++got; };"
            "ws.onclose = (c) => done([c.code, got]);",
            "ws://127.0.0.1:%d/api/v1/events" % self.service.port)
        assert stream == [4401, 0], "a foreign page's stream: %r" % (stream,)
        # A request the service takes after it queues behind it: once that
        # one is on the wall, the refused one would have been too.
        ok = self.service.http("POST", path, {"command": "power", "on": True, "units": [6]},
                               {"Cookie": cookie, "Origin": self.service.origin})
        assert ok[0] == 202, ok
        kit.wait_for("the allowed one arrives", lambda: "unit 6: power on" in self.lobby.lines())
        assert "unit 3: power off" not in self.lobby.lines(), "a cross-origin POST was taken"
        other.shutdown()
        self.browser.get(self.service.origin + "/#/")

    def expired_cookie_is_refused(self):
        sim = kit.WallSim(self.args.wallsim, self.folder, "short", ["--size", "1x1"])
        self.others.append(sim)
        folder = os.path.join(self.folder, "short")
        os.makedirs(folder)
        short = kit.Service(self.args.novud, folder, kit.wall_entry("solo", sim.port, "1x1"),
                            ["--page", self.args.page, "--session-seconds", "1"])
        self.others.append(short)
        kit.sign_in(self.browser, short)
        kit.wait_for("signed in", lambda: "solo" in kit.text_of(self.browser, "tiles"))
        cookie = "novu_session=" + self.browser.get_cookie("novu_session")["value"]
        assert short.http("GET", "/api/v1/walls", headers={"Cookie": cookie})[0] == 200
        kit.wait_for("the session runs out", lambda: not short.http(
            "GET", "/api/v1/session", headers={"Cookie": cookie})[1].get("signedIn"))
        assert short.http("GET", "/api/v1/walls", headers={"Cookie": cookie})[0] == 401
        post = short.http("POST", "/api/v1/walls/solo/commands", {"command": "status"},
                          {"Cookie": cookie, "Origin": short.origin})
        assert post[0] == 401, post
        self.browser.refresh()
        kit.wait_for("the page asks to sign in again", lambda: kit.visible(self.browser, "token"))

    def service_gone_is_said(self):
        self.browser.get(self.service.origin + "/#/")
        kit.wait_for("the fleet", lambda: "lobby" in kit.text_of(self.browser, "tiles"))
        self.service.stop()
        kit.wait_for("the page says the service is gone",
                     lambda: "cannot be reached" in kit.text_of(self.browser, "service"))


CHECKS = [
    "wrong_token_is_refused",
    "sign_in_shows_both_walls",
    "power_on_comes_back_on_the_stream",
    "dragged_group_reaches_the_wall",
    "keyboard_alone_drives_the_grid",
    "groups_made_elsewhere_are_drawn",
    "schedule_is_changed_in_the_page",
    "changed_cells_draw_as_a_whole_drawing",
    "traffic_shows_the_bytes",
    "long_command_is_cancelled",
    "lost_link_is_said_and_comes_back",
    "cross_origin_post_is_refused",
    "service_gone_is_said",
    "expired_cookie_is_refused",
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--novud", required=True)
    parser.add_argument("--wallsim", required=True)
    parser.add_argument("--page", required=True)
    args = parser.parse_args()
    paths, why = kit.find_browser()
    if paths is None:
        print("skipped: " + why)
        return SKIPPED
    test = PageTest(args, paths)
    failed = 0
    try:
        for name in CHECKS:
            try:
                getattr(test, name)()
                print("ok - " + name, flush=True)
            except Exception:
                failed += 1
                print("FAIL - " + name, flush=True)
                traceback.print_exc()
                break  # the checks build on each other
    finally:
        if failed:
            print("--- novud ---\n" + test.service.text()[-4000:])
            for entry in test.browser.get_log("browser")[-20:]:
                print("browser:", entry)
        test.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
