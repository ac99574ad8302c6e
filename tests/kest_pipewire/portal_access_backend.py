"""A test backend of org.freedesktop.impl.portal.Access that grants every request: the camera
portal of xdg-desktop-portal is offered only where such a backend exists.

    portal_access_backend.py BUS_NAME
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.impl.portal.Access">
    <method name="AccessDialog">
      <arg type="o" name="handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="s" name="subtitle" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
  </interface>
</node>
"""


def on_call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call,
                               None, None)
    Gio.bus_own_name_on_connection(connection, sys.argv[1], Gio.BusNameOwnerFlags.NONE, None,
                                   lambda *unused: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
