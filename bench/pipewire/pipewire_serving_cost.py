#!/usr/bin/python3
"""kest-pipewire's CPU time per served frame at 1080p60 NV12, a new producer frame on every
tick, against the camera's own RequestSample/Nv12/NewFrame measured in the same run; the time
PipeWire's loop spends in its callbacks per frame (p50, p99: the loop only hands buffers to
the camera's worker and queues them, so this stays far below the request's time); and
whether any frame was dropped while one GStreamer consumer read 600 buffers into fakesink.
The camera is served by loop_time_host, which is kest-pipewire with its loop watched.

Runs in a PipeWire session of its own (tests/kest_pipewire/pipewire_session.py). Prints
figures and ratios; passes or fails nothing on a time.

    pipewire_serving_cost.py [BUILD]     (default build/portable-release)
"""
import os
import pathlib
import re
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/kest_pipewire"))
from pipewire_session import PipeWireSession, stop  # noqa: E402

FRAMES = 600
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    # utime and stime, fields 14 and 15 of /proc/PID/stat, after the command's parentheses.
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def camera_request_cost(build):
    bench = build / "bench/request_sample/request_sample_bench"
    # The program prints through its own ratio reporter: the median's CPU column is read.
    output = subprocess.run(
        [str(bench), "--benchmark_filter=^RequestSample/Nv12/NewFrame/",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}
    for line in output.splitlines():
        found = re.match(r"RequestSample/Nv12/NewFrame/\S*median\s+\S+ (ns|us|ms)\s+"
                         r"([0-9.]+) (ns|us|ms)", line)
        if found:
            return float(found.group(2)) * scale[found.group(3)]
    raise SystemExit("pipewire_serving_cost: no RequestSample/Nv12/NewFrame median")


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/portable-release")
    baseline = camera_request_cost(build)
    with PipeWireSession() as session:
        session.start([str(build / "tools/kest_feed/kest-feed"), "--pattern", "--fps", "60"])
        served = session.start([str(build / "bench/pipewire/loop_time_host")],
                               stdout=subprocess.PIPE, text=True)
        session.wait_for_camera_node()
        before = cpu_seconds(served.pid)
        started = time.monotonic()
        subprocess.run(
            ["gst-launch-1.0", "-q", "pipewiresrc", "target-object=kest-camera",
             f"num-buffers={FRAMES}", "!",
             "video/x-raw,format=NV12,width=1920,height=1080,framerate=60/1", "!",
             "fakesink", "sync=false"], check=True, env=session.env, timeout=60,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.monotonic() - started
        spent = cpu_seconds(served.pid) - before
        stop(served)
        summary = served.stdout.read().strip()

    per_frame = spent / FRAMES
    print(f"RequestSample/Nv12/NewFrame (the camera alone): {baseline * 1e3:.3f} ms CPU")
    print(f"kest-pipewire, {FRAMES} frames to one consumer in {elapsed:.2f} s: "
          f"{per_frame * 1e3:.3f} ms CPU a frame")
    print(f"x_request_sample: {per_frame / baseline:.2f} (goal <= 1.3)")
    print(f"share of one core at 60 fps: {per_frame * 60:.3f}")
    print(summary)
    print("loop time goal: p99 per frame <= 0.2 ms")


if __name__ == "__main__":
    main()
