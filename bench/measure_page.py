#!/usr/bin/env python3
"""The control page's speed, measured in a headless Chromium with the
Performance API against novud and simulated walls on loopback, and its
screenshots. Not a test: run it by hand on a quiet machine.

    python3 bench/measure_page.py --build build [--shots docs]

Prints: the first wall drawn after navigation (the page's
"first-wall-drawn" mark), an event to the frame that shows it (the page's
"event-drawn" measures: the stream's message, the unit fetch it starts, the
drawing), 50 walls of 100 units drawn in one frame (every cell, and the
cells that changed, as the page draws), the page's own frames with 50
simulated walls of 100 units reading their status, and the page's files
compressed."""

import argparse
import gzip
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import pagekit as kit  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

DRAW_FLEET = """
const [count, size, frames, whole, done] = arguments;
import('/grid.js').then(({WallPainter}) => {
  const walls = [];
  for (let i = 0; i < count; ++i) {
    const c = document.createElement('canvas');
    c.width = size[0]; c.height = size[1];
    document.body.append(c);
    const units = [];
    for (let u = 0; u < 100; ++u)
      units.push({input: (u + i) % 4 - 1, power: u % 3 === 0 ? null : u % 2 === 0, silent: u % 17 === 0});
    walls.push({ctx: c.getContext('2d'), units, painter: new WallPainter(), wall: {name: 'w' + i, columns: 10, rows: 10}});
  }
  const groups = [{first: 1, last: 23, input: 'pc'}, {first: 45, last: 67, input: 'video'}];
  const times = [];
  let n = 0;
  const frame = () => {
    const t0 = performance.now();
    for (const w of walls) {
      // Each frame one unit of every wall changes and its current unit moves,
      // as a wall screen sees a burst of answers.
      w.units[n % 100].power = !w.units[n % 100].power;
      if (whole) w.painter = new WallPainter();
      w.painter.draw(w.ctx, size[0], size[1], w.wall, w.units, groups, {labels: size[0] > 300, current: 1 + n % 100});
    }
    // The time to the pixels: a read-back waits for the drawing to finish.
    walls[count - 1].ctx.getImageData(0, 0, 1, 1);
    times.push(performance.now() - t0);
    if (++n < frames) requestAnimationFrame(frame); else done(times);
  };
  requestAnimationFrame(frame);
});
"""


def spread(values):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return "median %.1f ms, p95 %.1f ms, max %.1f ms (n=%d)" % (
        statistics.median(values), p95, values[-1], len(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--shots", help="write the screenshots into this folder")
    parser.add_argument("--loads", type=int, default=15)
    parser.add_argument("--fleet", type=int, default=50,
                        help="walls of 100 units for the page's own frames (0: none)")
    args = parser.parse_args()
    paths, why = kit.find_browser()
    if paths is None:
        sys.exit(why)
    novud = os.path.join(args.build, "service", "novud")
    wallsim = os.path.join(args.build, "tools", "wallsim", "novu-wallsim")
    page = os.path.join(ROOT, "web")

    total = 0
    for name in sorted(os.listdir(page)):
        with open(os.path.join(page, name), "rb") as f:
            total += len(gzip.compress(f.read(), 9))
    print("page files: %d, %.1f KB gzip -9" % (len(os.listdir(page)), total / 1024))

    folder = tempfile.mkdtemp(prefix="novu-page-bench-")
    lobby = kit.WallSim(wallsim, folder, "lobby", ["--size", "3x2"])
    atrium = kit.WallSim(wallsim, folder, "atrium", ["--size", "5x4", "--silent", "7"])
    service = kit.Service(novud, folder, kit.wall_entry("lobby", lobby.port, "3x2") +
                          kit.wall_entry("atrium", atrium.port, "5x4") +
                          "power-on = 07:30\npower-off = 22:00\ntimer-mode = daily\n"
                          "timer-changes = api\n",
                          ["--page", page])
    kit.wait_for("links", lambda: service.text().count("link: connected") >= 2)
    browser = kit.start_browser(*paths, width=1280, height=900)
    try:
        kit.sign_in(browser, service)
        kit.wait_for("the fleet", lambda: "atrium" in kit.text_of(browser, "tiles"))

        first = []
        for _ in range(args.loads):
            browser.get("about:blank")
            browser.get(service.origin + "/")
            first.append(kit.wait_for("the first wall", lambda: browser.execute_script(
                "const m = performance.getEntriesByName('first-wall-drawn');"
                "return m.length ? m[0].startTime : 0;")))
        print("first wall drawn after navigation:", spread(first))

        token = {"Authorization": "Bearer " + service.token()}
        browser.execute_script("performance.clearMeasures('event-drawn')")
        rounds = 30
        count = lambda: browser.execute_script(
            "return performance.getEntriesByName('event-drawn').length")
        for i in range(rounds):
            before = count()
            status, body, _ = service.http(
                "POST", "/api/v1/walls/lobby/commands",
                {"command": "power", "on": i % 2 == 0, "units": [1 + i % 6]}, token)
            assert status == 202
            kit.wait_for("the command's end", lambda: service.http(
                "GET", "/api/v1/commands/" + body["id"], headers=token)[1].get("state") == "ended")
            kit.wait_for("its drawing", lambda: count() > before)
        events = browser.execute_script(
            "return performance.getEntriesByName('event-drawn').map(m => m.duration)")
        print("event to drawn (stream message, unit fetch, frame):", spread(events))

        for size, label in (((240, 171), "tiles of 240 x 171"), ((455, 325), "grids of 455 x 325 with labels")):
            for whole, how in ((True, "every cell drawn"), (False, "the changed cells drawn")):
                browser.refresh()
                kit.wait_for("the page", lambda: "atrium" in kit.text_of(browser, "tiles"))
                times = browser.execute_async_script(DRAW_FLEET, 50, list(size), 240, whole)
                print("50 walls x 100 units, %s, %s, one frame:" % (label, how), spread(times[10:]))

        if args.shots:
            shoot(browser, service, args.shots)
    finally:
        kit.stop_browser(browser)
        for p in (service, lobby, atrium):
            p.stop()
    if args.fleet:
        fleet_frames(novud, wallsim, page, paths, args.fleet)


def fleet_frames(novud, wallsim, page, paths, count):
    """The page itself with count walls of 10 x 10 simulated units: every
    wall reads every unit's status at once, and each frame of the fleet view
    that follows is timed by the page's "walls-drawn" measure (the tiles'
    words and drawings, from the frame's start to its last canvas)."""
    folder = tempfile.mkdtemp(prefix="novu-page-fleet-")
    sims = [kit.WallSim(wallsim, folder, "w%02d" % i, ["--size", "10x10"]) for i in range(count)]
    service = kit.Service(novud, folder, "".join(
        kit.wall_entry("w%02d" % i, sim.port, "10x10") for i, sim in enumerate(sims)),
        ["--page", page])
    browser = kit.start_browser(*paths, width=1920, height=1080)
    try:
        kit.wait_for("links", lambda: service.text().count("link: connected") >= count, bound=120)
        kit.sign_in(browser, service)
        kit.wait_for("the fleet", lambda: "w%02d" % (count - 1) in kit.text_of(browser, "tiles"))
        token = {"Authorization": "Bearer " + service.token()}
        for body in ({"command": "power", "on": True, "units": "broadcast"},
                     {"command": "status", "units": "all"}):
            browser.execute_script("performance.clearMeasures('walls-drawn')")
            ids = []
            for i in range(count):
                status, posted, _ = service.http("POST", "/api/v1/walls/w%02d/commands" % i, body, token)
                assert status == 202, posted
                ids.append(posted["id"])
            for cid in ids:
                kit.wait_for("the command's end", lambda: service.http(
                    "GET", "/api/v1/commands/" + cid, headers=token)[1].get("state") == "ended", bound=300)
            kit.wait_for("idle tiles", lambda: kit.text_of(browser, "tiles").count("Idle") == count, bound=60)
            frames = browser.execute_script(
                "return performance.getEntriesByName('walls-drawn').map(m => m.duration)")
            print("the page, %d walls x 100 units, %s on every wall, fleet frames:" % (
                count, body["command"]), spread(frames))
    finally:
        kit.stop_browser(browser)
        service.stop()
        for sim in sims:
            sim.stop()


def shoot(browser, service, folder):
    """The fleet, a wall with groups and a selection, and the phone width."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select

    token = {"Authorization": "Bearer " + service.token()}

    def run(wall, body):
        status, posted, _ = service.http("POST", "/api/v1/walls/%s/commands" % wall, body, token)
        assert status == 202, posted
        kit.wait_for("the command's end", lambda: service.http(
            "GET", "/api/v1/commands/" + posted["id"], headers=token)[1].get("state") == "ended",
            bound=120)

    def drag(first, last, columns, rows, input_name):
        Select(browser.find_element(By.ID, "group-input")).select_by_value(input_name)
        grid = browser.find_element(By.ID, "grid")
        browser.execute_script("arguments[0].scrollIntoView({block: 'center'})", grid)
        w, h = grid.size["width"], grid.size["height"]
        at = lambda u: (int(((u - 1) % columns + 0.5) * w / columns - w / 2),
                        int(((u - 1) // columns + 0.5) * h / rows - h / 2))
        (ActionChains(browser).move_to_element_with_offset(grid, *at(first)).click_and_hold()
         .move_to_element_with_offset(grid, *at(last)).release().perform())
        kit.wait_for("the design sent", lambda: "DESIGN" in kit.text_of(browser, "result"), bound=120)
        kit.wait_for("idle", lambda: kit.text_of(browser, "progress-text") == "Idle.", bound=120)

    run("lobby", {"command": "power", "on": True, "units": [1, 2, 3, 5]})
    run("lobby", {"command": "power", "on": False, "units": [4, 6]})
    browser.set_window_size(1280, 1400)
    browser.get(service.origin + "/#/wall/atrium")
    kit.wait_for("the atrium", lambda: kit.text_of(browser, "wall-h") == "atrium")
    drag(1, 7, 5, 4, "pc")
    drag(13, 20, 5, 4, "video")
    run("atrium", {"command": "power", "on": True, "units": "all"})
    grid = browser.find_element(By.ID, "grid")
    grid.click()
    for key in ("\ue014", "\ue014", "\ue015", " "):  # right, right, down, space
        grid.send_keys(key)
    kit.wait_for("the selection", lambda: "(1)" in kit.text_of(browser, "actions"))
    browser.execute_script("window.scrollTo(0, 0)")
    browser.save_screenshot(os.path.join(folder, "web-wall.png"))
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 360, "height": 780, "deviceScaleFactor": 2, "mobile": True})
    browser.refresh()
    kit.wait_for("the atrium", lambda: kit.text_of(browser, "wall-h") == "atrium"
                 and "on" in kit.text_of(browser, "grid-current"))
    browser.save_screenshot(os.path.join(folder, "web-phone.png"))
    width = browser.execute_script("return document.documentElement.scrollWidth")
    print("phone: the page is %d CSS px wide at 360" % width)
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    browser.set_window_size(1280, 800)
    browser.get(service.origin + "/#/")
    kit.wait_for("the fleet", lambda: "Silent: 7" in kit.text_of(browser, "tiles"))
    browser.save_screenshot(os.path.join(folder, "web-fleet.png"))
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 3840, "height": 2160, "deviceScaleFactor": 1, "mobile": False})
    browser.execute_script("window.dispatchEvent(new Event('resize'))")
    shot = os.path.join(tempfile.gettempdir(), "web-4k.png")
    browser.save_screenshot(shot)
    print("4K fleet view in", shot)


if __name__ == "__main__":
    main()
