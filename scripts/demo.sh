#!/usr/bin/env bash
# The camera's main job, end to end on this machine: installs what is missing, builds the
# release preset, then runs kest-host (the camera library driven as the Frame Server drives
# it) for about six seconds while kest-feed publishes a test pattern in the middle of that
# time. The camera shows its placeholder, then the feed, then the placeholder again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset portable-release >/dev/null
cmake --build --preset portable-release -j "$(nproc)" --target kest_host kest_feed

build=build/portable-release
out=build/demo
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.y4m "$out"/summary.txt

# A section left over from an earlier run would still hold its last picture.
rm -f /dev/shm/KestCamera.frames

"$build/tools/kest_host/kest-host" --seconds 6 --format nv12 \
    --y4m "$out/kest-camera.y4m" \
    --snapshot 0.8="$out/1-placeholder.png" \
    --snapshot 2.8="$out/2-live.png" \
    --snapshot 5.6="$out/3-after.png" \
    --summary "$out/summary.txt" &
host=$!

# The feed starts once the camera is showing its placeholder, and stops well before the end.
sleep 1.4
"$build/tools/kest_feed/kest-feed" --pattern --fps 60 --seconds 2 || true

wait "$host"
rm -f /dev/shm/KestCamera.frames

echo
echo "Summary:   $out/summary.txt"
echo "Video:     $out/kest-camera.y4m   (play it with: mpv $out/kest-camera.y4m, or ffplay)"
echo "Snapshots: $out/1-placeholder.png  $out/2-live.png  $out/3-after.png"
