"""What the page's browser tests and its benchmark share: simulated walls,
novud serving the page on loopback, and a headless Chromium driven by
chromedriver. Every wait is for something to happen; the bound only keeps a
broken build from hanging."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

BOUND_S = 30


def wait_for(what, condition, bound=BOUND_S):
    """Polls condition until it returns something true; fails naming what."""
    end = time.monotonic() + bound
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("never happened: " + what)
        time.sleep(0.05)


def _tie_to_parent():
    # A killed test leaves no simulator or service running.
    import ctypes
    import signal

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Process:
    """A child whose output is kept in a file, read as lines."""

    def __init__(self, args, folder, name, env=None):
        self.log_path = os.path.join(folder, name + ".log")
        self.log = open(self.log_path, "w+b")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT,
                                     cwd=folder, env=env, preexec_fn=_tie_to_parent)

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def lines(self):
        return self.text().splitlines()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)


class WallSim(Process):
    def __init__(self, wallsim, folder, name, args, port=0):
        super().__init__([wallsim, "--tcp", str(port)] + args, folder, "sim-" + name)
        self.port = int(wait_for("the simulator " + name + " listens",
                                 lambda: re.search(r"tcp 127\.0\.0\.1:(\d+)", self.text())).group(1))


class Service(Process):
    def __init__(self, novud, folder, walls, extra=()):
        path = os.path.join(folder, "walls.ini")
        with open(path, "w") as f:
            f.write(walls)
        self.tokens = os.path.join(folder, "tokens")
        env = dict(os.environ, XDG_CONFIG_HOME=folder)
        env.pop("STATE_DIRECTORY", None)
        env.pop("NOTIFY_SOCKET", None)
        super().__init__([novud, "--walls", path, "--token-dir", self.tokens,
                          "--api", "127.0.0.1:0"] + list(extra), folder, "novud", env)
        self.port = int(wait_for("novud's API listens",
                                 lambda: re.search(r"API on 127\.0\.0\.1:(\d+)", self.text())).group(1))
        self.origin = "http://127.0.0.1:%d" % self.port

    def token(self, name="api"):
        with open(os.path.join(self.tokens, name + ".token")) as f:
            return f.read().strip()

    def http(self, method, path, body=None, headers=None):
        """One request; (status, JSON body or {}, response headers)."""
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.origin + path, data=data, method=method,
                                     headers=dict(headers or {}))
        if data is not None:
            req.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(req, timeout=BOUND_S) as r:
                raw, status, head = r.read(), r.status, r.headers
        except urllib.error.HTTPError as e:
            raw, status, head = e.read(), e.code, e.headers
        try:
            parsed = json.loads(raw or b"{}")
        except ValueError:
            parsed = {}
        return status, parsed, head


def wall_entry(name, sim_port, size):
    return ("[%s]\nlan = 127.0.0.1:%d\nsize = %s\nretries = 2\nframe-port = 127.0.0.1:0\n"
            % (name, sim_port, size))


def find_browser():
    """Debian's chromium and chromedriver and python3-selenium, or why not."""
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    try:
        import selenium  # noqa: F401
    except ImportError:
        return None, "python3-selenium is not installed"
    if not chromium or not driver:
        return None, "chromium and chromium-driver are not installed"
    return (chromium, driver), ""


def start_browser(chromium, driver, width=1280, height=900):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as DriverService

    profile = tempfile.mkdtemp(prefix="novu-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--user-data-dir=" + profile,
              "--window-size=%d,%d" % (width, height)):
        options.add_argument(a)
    # Chromium's sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=DriverService(driver), options=options)
    browser.novu_profile = profile
    return browser


def stop_browser(browser):
    try:
        browser.quit()
    finally:
        shutil.rmtree(browser.novu_profile, ignore_errors=True)


def sign_in(browser, service, token=None):
    from selenium.webdriver.common.by import By

    browser.get(service.origin + "/")
    field = wait_for("the sign-in form", lambda: visible(browser, "token"))
    field.clear()
    field.send_keys(token if token is not None else service.token())
    browser.find_element(By.ID, "signin-button").click()


def visible(browser, element_id):
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    from selenium.webdriver.common.by import By

    try:
        e = browser.find_element(By.ID, element_id)
        return e if e.is_displayed() else None
    except (NoSuchElementException, StaleElementReferenceException):
        return None


def text_of(browser, element_id):
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    from selenium.webdriver.common.by import By

    try:
        return browser.find_element(By.ID, element_id).text
    except (NoSuchElementException, StaleElementReferenceException):
        return ""
