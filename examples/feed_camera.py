# Sends 1280x720 RGB numpy frames to Kest Camera, 30 a second for two seconds.
import numpy as np

import kestcam

frame = np.zeros((720, 1280, 3), np.uint8)  # height x width x RGB
frame[:, :, 1] = np.linspace(0, 255, 1280).astype(np.uint8)  # green across
with kestcam.Camera(fps=30) as cam:
    for n in range(60):
        frame[:, :, 0] = n * 4  # red rises
        cam.send(frame)
        cam.sleep_until_next_frame()
    print(f"sent {cam.frames_sent} frames; an app is reading: {cam.consumer_active}")
