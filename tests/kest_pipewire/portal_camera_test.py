"""The camera portal of Debian's xdg-desktop-portal over kest-pipewire's node, in a PipeWire
session of the test's own: with a test Access backend that grants everything, started after
the node exists (the portal sees the cameras present at its start), IsCameraPresent is true,
AccessCamera is granted, and OpenPipeWireRemote gives a remote from which pipewiresrc reads
frames.

    portal_camera_test.py KEST_PIPEWIRE CAMERA_LIBRARY
"""
import subprocess
import sys

from camera_portal import PORTAL, PORTAL_PATH, start_camera_portal
from gi.repository import Gio, GLib
from pipewire_session import PipeWireSession

CAMERA = "org.freedesktop.portal.Camera"


def access_camera(bus):
    """AccessCamera and its Request's Response code, waited for with a bound."""
    token = "kest_camera_test"
    sender = bus.get_unique_name()[1:].replace(".", "_")
    request = f"{PORTAL_PATH}/request/{sender}/{token}"
    loop = GLib.MainLoop()
    responses = []

    def on_response(connection, sender_name, path, interface, signal, parameters):
        responses.append(parameters.unpack()[0])
        loop.quit()

    # Subscribed before the call, so that a quick answer is not missed.
    bus.signal_subscribe(None, "org.freedesktop.portal.Request", "Response", request, None,
                         Gio.DBusSignalFlags.NONE, on_response)
    bus.call_sync(PORTAL, PORTAL_PATH, CAMERA, "AccessCamera",
                  GLib.Variant("(a{sv})", ({"handle_token": GLib.Variant("s", token)},)),
                  GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, 10000, None)
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    return responses[0] if responses else None


def main():
    program, library = sys.argv[1:3]
    failures = []
    with PipeWireSession() as session:
        session.start([program, "--library", library])
        session.wait_for_camera_node()
        bus = start_camera_portal(session)

        present = bus.call_sync(PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                                GLib.Variant("(ss)", (CAMERA, "IsCameraPresent")),
                                GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000,
                                None).unpack()[0]
        if present is not True:
            failures.append(f"IsCameraPresent is {present!r}")
        response = access_camera(bus)
        if response != 0:
            failures.append(f"AccessCamera answered {response!r}, not 0 (granted)")

        result, fds = bus.call_with_unix_fd_list_sync(
            PORTAL, PORTAL_PATH, CAMERA, "OpenPipeWireRemote", GLib.Variant("(a{sv})", ({},)),
            GLib.VariantType("(h)"), Gio.DBusCallFlags.NONE, 5000, None, None)
        remote = fds.get(result.unpack()[0])
        reader = subprocess.run(
            ["gst-launch-1.0", "-q", "pipewiresrc", f"fd={remote}", "target-object=kest-camera",
             "num-buffers=30", "!",
             "video/x-raw,format=NV12,width=1920,height=1080,framerate=60/1", "!", "fakesink"],
            env=session.env, pass_fds=(remote,), capture_output=True, text=True, timeout=30)
        if reader.returncode != 0:
            failures.append(f"pipewiresrc on the portal's remote ended with {reader.returncode}:"
                            f" {reader.stderr.strip()}")
    for failure in failures:
        print(f"camera portal: {failure}")
    if not failures:
        print("camera portal: IsCameraPresent true, AccessCamera granted, 30 buffers read "
              "through the portal's remote")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
