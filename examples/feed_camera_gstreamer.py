# Sends GStreamer's test picture to Kest Camera 2 for two seconds, from Python.
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst

Gst.init(None)
pipeline = Gst.parse_launch(
    "videotestsrc num-buffers=60 ! video/x-raw,width=1280,height=720,framerate=30/1 ! "
    "kestcamsink camera=2")
pipeline.set_state(Gst.State.PLAYING)
bus = pipeline.get_bus()
wanted = Gst.MessageType.EOS | Gst.MessageType.ERROR | Gst.MessageType.ELEMENT
status = 0
while True:
    message = bus.timed_pop_filtered(Gst.CLOCK_TIME_NONE, wanted)
    if message.type == Gst.MessageType.ELEMENT:
        fields = message.get_structure()
        if fields.get_name() == "kest-camera-consumer":
            print("an app is reading" if fields.get_value("consumer") else "no app is reading")
        continue
    if message.type == Gst.MessageType.ERROR:
        print(message.parse_error()[0].message, file=sys.stderr)
        status = 1
    break
pipeline.set_state(Gst.State.NULL)
sys.exit(status)
