"""Debian's xdg-desktop-portal in a PipeWire session of a test's own, with the test Access
backend that grants everything (portal_access_backend.py). Started after the camera nodes
exist: the portal sees the cameras present at its start."""
import pathlib
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from pipewire_session import wait_until  # noqa: E402

BACKEND = "org.freedesktop.impl.portal.desktop.kesttest"
PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
HERE = pathlib.Path(__file__).resolve().parent


def has_owner(bus, name):
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (name,)),
                         GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000,
                         None).unpack()[0]


def start_camera_portal(session):
    """Starts the backend and the portal in `session`, each waited for with a bound; returns a
    connection to the session's bus."""
    portals = session.folder / "portals"
    portals.mkdir()
    (portals / "kesttest.portal").write_text(
        f"[portal]\nDBusName={BACKEND}\n"
        "Interfaces=org.freedesktop.impl.portal.Access;\nUseIn=kesttest\n")
    env = dict(session.env, XDG_DESKTOP_PORTAL_DIR=str(portals), XDG_CURRENT_DESKTOP="kesttest")
    bus = Gio.DBusConnection.new_for_address_sync(
        session.env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    session.start([sys.executable, str(HERE / "portal_access_backend.py"), BACKEND], env=env)
    wait_until(lambda: has_owner(bus, BACKEND), 10, "the Access backend took no name")
    session.start(["/usr/libexec/xdg-desktop-portal", "--replace"], env=env)
    wait_until(lambda: has_owner(bus, PORTAL), 10, "the portal took no name")
    return bus
