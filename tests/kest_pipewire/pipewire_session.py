"""A PipeWire session of a script's own, for Python tests and measurements: XDG_RUNTIME_DIR
in a fresh folder, a session bus, pipewire and wireplumber, each waited for with a bound and
stopped by its process id, and the programs a script starts in it."""
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time


def wait_until(condition, limit, what):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} within {limit} s")
        time.sleep(0.02)


def stop(process, limit=5):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(limit)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class PipeWireSession:
    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="kest-pipewire-session-"))
        self.folder.chmod(0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(self.folder),
                        DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.folder}/bus",
                        XDG_STATE_HOME=str(self.folder), XDG_CONFIG_HOME=str(self.folder))
        for name in ("PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"):
            self.env.pop(name, None)
        self.children = []

    def __enter__(self):
        try:
            self.start(["dbus-daemon", "--session",
                        f"--address={self.env['DBUS_SESSION_BUS_ADDRESS']}", "--nofork",
                        "--nopidfile"])
            wait_until(lambda: (self.folder / "bus").exists(), 10, "no session bus")
            self.start(["pipewire"])
            wait_until(lambda: (self.folder / "pipewire-0").exists(), 10, "no pipewire socket")
            self.start(["wireplumber"])
            # WirePlumber's second connection comes once its policy is loaded.
            wait_until(lambda: "WirePlumber [export]" in self.dump(), 10, "no wireplumber")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exception):
        for child in reversed(self.children):
            stop(child)
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, arguments, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        child = subprocess.Popen(arguments, env=options.pop("env", self.env), **options)
        self.children.append(child)
        return child

    def dump(self):
        return subprocess.run(["pw-dump"], capture_output=True, text=True, env=self.env,
                              timeout=10).stdout

    def wait_for_camera_node(self):
        wait_until(lambda: '"kest-camera"' in self.dump(), 10, "no kest-camera node")
