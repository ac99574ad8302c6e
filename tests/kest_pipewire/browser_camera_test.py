"""A real browser opens kest-pipewire's cameras through the camera portal, in a PipeWire
session of the test's own: headless Chromium or Firefox, a fresh profile, its real PipeWire
camera support (never a fake device), loads a page from a server on 127.0.0.1 that lists the
cameras, opens "Kest Camera" at each size and posts back its label, size, colours and frames.

    browser_camera_test.py chromium|firefox KEST_PIPEWIRE KEST_FEED CAMERA_LIBRARY

The browser is found on PATH (chromium; firefox-esr or firefox), or named by KEST_CHROMIUM or
KEST_FIREFOX. Every process the browser starts is stopped by its process group's id, and the
test fails if one outlives it.
"""
import http.server
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from camera_portal import start_camera_portal
from colour_picture import COUNTER, REGIONS, start_producer, within
from pipewire_session import PipeWireSession, wait_until

HERE = pathlib.Path(__file__).resolve().parent
SIZES = [(1280, 720), (1920, 1080)]
LABELS = ["Kest Camera", "Kest Camera 2"]
SECONDS = 3
LIST_TRIES = 20
MINIMUM_FPS = 25
RESULT_LIMIT = 90
# What the browsers' own PipeWire capture prints when its race check aborts it.
BROWSER_CAPTURE_RACE = re.compile(r"video_capture_pipewire\.cc.{0,12}Check failed: !race_checker")
# How long the node may take to forget a closed stream's format.
FORGET_LIMIT = 5
# What a failure prints of a camera program's output, and of the graph's nodes.
OUTPUT_TAIL = 3000
NODES_SHOWN = 40


def find_browser(kind):
    setting = os.environ.get(f"KEST_{kind.upper()}")
    if setting:
        return setting
    names = ["chromium"] if kind == "chromium" else ["firefox-esr", "firefox"]
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise RuntimeError(f"no {kind} on PATH ({', '.join(names)}) and KEST_{kind.upper()} unset")


def chromium_command(program, profile, url):
    command = [program, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", f"--user-data-dir={profile}",
               "--enable-features=WebRtcPipeWireCamera",
               # Answers the page's permission prompt; the camera itself stays real.
               "--use-fake-ui-for-media-stream", "--enable-logging=stderr"]
    if os.geteuid() == 0:
        # Chromium refuses to start its sandbox as root.
        command.append("--no-sandbox")
    return command + [url]


FIREFOX_PREFERENCES = {
    "media.webrtc.camera.allow-pipewire": True,
    # Grants the page's request without a prompt; the camera itself stays real.
    "media.navigator.permission.disabled": True,
    "media.navigator.streams.fake": False,
    # No first-run pages, updates or reports: nothing but the page and loopback.
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
}


def firefox_command(program, profile, url):
    (profile / "user.js").write_text("".join(
        f"user_pref({json.dumps(name)}, {json.dumps(value)});\n"
        for name, value in FIREFOX_PREFERENCES.items()))
    return [program, "--headless", "--no-remote", "--profile", str(profile), url]


class GraphWatch:
    """pw-dump's nodes as last seen, for a failure to show: each node's id, name and state, or
    why the last dump gave none."""

    def __init__(self, session):
        self.session = session
        self.lock = threading.Lock()
        self.nodes = "no dump taken"

    def objects(self):
        try:
            objects = json.loads(self.session.dump() or "[]")
        except (json.JSONDecodeError, subprocess.TimeoutExpired) as error:
            with self.lock:
                self.nodes = f"the last dump failed: {error!r}"
            return None
        nodes = [(item.get("id"), item.get("info", {}).get("props", {}).get("node.name"),
                  item.get("info", {}).get("state")) for item in objects
                 if item.get("type") == "PipeWire:Interface:Node"]
        with self.lock:
            self.nodes = f"{time.strftime('%H:%M:%S')}: {nodes[:NODES_SHOWN]}"
        return objects

    def last(self):
        with self.lock:
            return self.nodes


def camera_node(graph):
    """kest-pipewire's node for camera 1 as pw-dump shows it: its state, the format it runs at
    (or last ran at: a suspended node's info still lists that) and how many formats it offers."""
    objects = graph.objects()
    if objects is None:
        # A dump taken while the graph changes may be cut short; the next one is whole.
        return None, None, 0
    for item in objects:
        info = item.get("info", {})
        if (item.get("type") == "PipeWire:Interface:Node" and
                info.get("props", {}).get("node.name") == "kest-camera"):
            params = info.get("params", {})
            formats = params.get("Format", [])
            running = None
            if formats:
                size = formats[0].get("size", {})
                rate = formats[0].get("framerate", {})
                running = [formats[0].get("format"), size.get("width"), size.get("height"),
                           f"{rate.get('num')}/{rate.get('denom')}"]
            return info.get("state"), running, len(params.get("EnumFormat", []))
    return None, None, 0


class PageServer(http.server.ThreadingHTTPServer):
    """Serves the page and takes what it posts: the sizes it opened (at each of which the
    node's format is read while the stream runs), the streams it closed (each answered once
    the node has forgotten its format) and its result."""

    def __init__(self, graph, task):
        super().__init__(("127.0.0.1", 0), PageHandler)
        self.graph = graph
        self.task = task
        self.node_formats = []
        self.kept = []
        self.errors = []
        self.all_formats = camera_node(graph)[2]
        self.result = None
        self.done = threading.Event()


class PageHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *arguments):
        pass

    def answer(self, body, content_type="application/json"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/":
            self.answer((HERE / "browser_camera_page.html").read_bytes(), "text/html")
        else:
            self.send_error(404)

    def do_POST(self):
        try:
            self.take_post()
        except ConnectionError:
            # The browser went, stopped by the test while this waited: nobody is left to answer.
            return
        except Exception as error:  # noqa: BLE001 - the page hears of it, and so does the test
            self.server.errors.append(f"{self.path}: {error!r}")
            self.send_error(500)

    def take_post(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = json.loads(self.rfile.read(length) or b"{}")
        server = self.server
        if self.path == "/task":
            self.answer(json.dumps(server.task).encode())
            return
        if self.path == "/opened":
            server.node_formats.append(camera_node(server.graph)[1])
        elif self.path == "/closed":
            # Suspended and offering every format again: the stream's format is forgotten.
            def forgotten():
                state, _, offered = camera_node(server.graph)
                return state == "suspended" and offered == server.all_formats
            try:
                wait_until(forgotten, FORGET_LIMIT, "")
            except RuntimeError:
                server.kept.append(camera_node(server.graph))
        elif self.path == "/result":
            server.result = body
            server.done.set()
        self.answer(b"{}")


def group_members(group):
    members = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == group:
                members.append(int(entry.name))
    return members


def stop_group(leader):
    """Stops the browser and every process it started (its process group), by the group's id;
    returns the ids still there afterwards."""
    for signal_number, limit in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
        try:
            os.killpg(leader.pid, signal_number)
        except ProcessLookupError:
            pass
        try:
            leader.wait(limit)
        except subprocess.TimeoutExpired:
            continue
        try:
            wait_until(lambda: not group_members(leader.pid), limit, "")
            return []
        except RuntimeError:
            continue
    leader.poll()
    return group_members(leader.pid)


def check(result, failures):
    if "error" in result:
        failures.append(f"the page failed: {result['error']}")
        return
    for label in LABELS:
        if label not in result["labels"]:
            failures.append(f"no camera {label!r} among {result['labels']} after "
                            f"{result['retries']} retries")
    if len(result["opens"]) != len(SIZES):
        failures.append(f"{len(result['opens'])} of {len(SIZES)} sizes opened")
    for index, opened in enumerate(result["opens"]):
        asked = opened["asked"]
        name = f"{asked[0]}x{asked[1]}"
        if opened["label"] != LABELS[0]:
            failures.append(f"{name}: the track's label is {opened['label']!r}")
        for what in ("settings", "video"):
            if opened[what] != asked:
                failures.append(f"{name}: the {what} size is {opened[what]}")
        for ((x, y), expected), seen in zip(REGIONS, opened["colours"]):
            if not within(seen, expected):
                failures.append(f"{name}: RGB {seen} at ({x}, {y}), the producer wrote "
                                f"{list(expected)}")
        if opened["pictures"] is None:
            failures.append(f"{name}: the page has no requestVideoFrameCallback")
        elif opened["pictures"] < MINIMUM_FPS * opened["seconds"] or opened["seconds"] < 2:
            failures.append(f"{name}: {opened['pictures']} pictures in "
                            f"{opened['seconds']:.2f} s, fewer than {MINIMUM_FPS} a second")


def run(kind, program, feed, library):
    """One run in daemons of its own: its exit code and the browser's output."""
    browser = find_browser(kind)
    began = time.monotonic()
    failures = []
    with PipeWireSession() as session:
        cameras = []
        for number in (1, 2):
            output = session.folder / f"kest-pipewire-{number}.log"
            with open(output, "wb") as sink:
                cameras.append((output, session.start(
                    [program, "--library", library, "--camera", str(number)],
                    stdout=sink, stderr=subprocess.STDOUT)))
        start_producer(session, feed)
        wait_until(lambda: '"kest-camera"' in session.dump() and
                   '"kest-camera-2"' in session.dump(), 10, "no kest-camera nodes")
        start_camera_portal(session)

        task = {"labels": LABELS, "sizes": SIZES, "points": [point for point, _ in REGIONS],
                "counter": COUNTER, "seconds": SECONDS, "tries": LIST_TRIES}
        graph = GraphWatch(session)
        server = PageServer(graph, task)
        serving = threading.Thread(target=server.serve_forever, daemon=True)
        serving.start()
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        profile = pathlib.Path(tempfile.mkdtemp(prefix="profile-", dir=session.folder))
        command = (chromium_command if kind == "chromium" else firefox_command)(
            browser, profile, url)
        log_path = session.folder / "browser.log"
        started = time.monotonic()
        with open(log_path, "wb") as log:
            leader = subprocess.Popen(command, env=dict(session.env, HOME=str(profile)),
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                      start_new_session=True)
            try:
                if not server.done.wait(RESULT_LIMIT):
                    failures.append(f"no result from the page within {RESULT_LIMIT} s")
            finally:
                left = stop_group(leader)
                server.shutdown()
        browsing = time.monotonic() - started
        if left:
            failures.append(f"processes {left} of the browser outlived it")
        for error in server.errors:
            failures.append(f"the server failed at {error}")
        for kept in server.kept:
            failures.append(f"the node, {kept[0]} at {kept[1]} offering {kept[2]} formats, had "
                            f"not forgotten the format {FORGET_LIMIT} s after the page closed "
                            "its stream")
        if server.result is not None:
            check(server.result, failures)
        # Each camera serves on, saying nothing, until the session stops it.
        cameras_seen = [(number, process.poll(), output.read_text(errors="replace"))
                        for number, (output, process) in enumerate(cameras, 1)]
        for number, status, output in cameras_seen:
            if status is not None or output:
                failures.append(f"camera {number}'s kest-pipewire "
                                f"{'said' if status is None else f'exited with {status}'}: "
                                f"{output[-OUTPUT_TAIL:]!r}")
        browser_log = log_path.read_text(errors="replace")
        if failures:
            # The graph as the failure left it.
            camera_node(graph)

    result = server.result or {}
    print(f"{kind}: {result.get('userAgent')}")
    print(f"{kind}: cameras {result.get('labels')}, after {result.get('accessRetries')} "
          f"retries of the first access and {result.get('retries')} of the list")
    for opened in result.get("opens", []):
        seconds = opened["seconds"] or 1
        print(f"{kind}: {opened['asked']} after {opened['retries']} retries: settings "
              f"{opened['settings']}, video {opened['video']}, RGB {opened['colours']}, "
              f"{opened['pictures']} pictures ({opened['pictures'] / seconds:.1f} a second) "
              f"in {opened['callbacks']} frame callbacks over {seconds:.2f} s")
    # A browser may take a larger format than it asked for and scale it: what the node ran at
    # is reported, the page's size asserted.
    print(f"{kind}: the node ran at {server.node_formats}")
    print(f"{kind}: {browsing:.1f} s in the browser, {time.monotonic() - began:.1f} s in all")
    for failure in failures:
        print(f"{kind}: FAILED: {failure}")
    if failures:
        print(f"--- the graph's nodes at {graph.last()}")
        print(f"--- {kind}'s output\n{browser_log[-6000:]}")
    return (1 if failures else 0), browser_log


def main():
    kind, program, feed, library = sys.argv[1:5]
    code, browser_log = run(kind, program, feed, library)
    # Chromium's and Firefox's shared PipeWire capture code sometimes aborts on a race check
    # of its own threads (about one run in sixty here, on a reopen after the camera had
    # served a stream); such a run is made again once, in fresh daemons, and says so.
    if code != 0 and BROWSER_CAPTURE_RACE.search(browser_log):
        print(f"{kind}: the browser's own capture aborted on its race check; running again once")
        code, _ = run(kind, program, feed, library)
    return code


if __name__ == "__main__":
    sys.exit(main())
