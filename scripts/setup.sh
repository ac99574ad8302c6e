#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, and makes
# Debian's source packages reachable for the windows target's libyuv (cmake/KestLibyuv.cmake).
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    g++-mingw-w64-x86-64 mingw-w64-x86-64-dev
    wine wine64
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libfreetype-dev libfontconfig-dev libpng-dev libyuv-dev
    # apt-get source unpacks with dpkg-source: libyuv for MinGW is built from Debian's source.
    dpkg-dev
    # Open Sans Semibold stands in for Segoe UI in the portable placeholder caption
    # (picture/placeholder_font_portable.cpp).
    fontconfig fonts-open-sans
    # The libFuzzer targets (scripts/fuzz.sh): clang, its fuzzer and sanitizer runtimes, and
    # llvm-symbolizer for readable crash reports.
    clang libclang-rt-14-dev llvm
    # The Python package (python/kestcam) and its tests; ffmpeg makes the clips kest-feed reads.
    python3 python3-numpy python3-pytest ffmpeg
    # Its wheel (python/make_wheel.py), pip's checks of it and the virtual environment it is
    # installed into.
    python3-pip python3-setuptools python3-wheel python3-venv
    # kest-pipewire and its tests: PipeWire and WirePlumber in private sessions of the tests'
    # own (WirePlumber needs a session bus), GStreamer's pipewiresrc as the consumer, pw-dump's
    # JSON read with nlohmann's library, and the camera portal for the portal test (its test
    # backend and client on GLib's D-Bus through python3-gi).
    pipewire pipewire-bin wireplumber libpipewire-0.3-dev libspa-0.2-dev dbus
    gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base nlohmann-json3-dev
    xdg-desktop-portal python3-gi gir1.2-glib-2.0
    # The browser lane (tests/kest_pipewire/browser_camera_test.py): the browsers most users
    # open the camera with, headless, through the camera portal.
    chromium firefox-esr
    # The OBS Studio plugin (tools/kest_camera_obs): libobs-dev holds libobs's and the frontend
    # API's headers and CMake packages; obs-studio its modules (the colour source its test
    # feeds) and OBS itself. The test runs libobs's OpenGL module on Mesa's software renderer
    # in a private Xvfb, opened through Xlib.
    libobs-dev obs-studio xvfb libx11-dev libegl-mesa0 libgl1-mesa-dri
    # The GStreamer sink element kestcamsink (tools/kestcamsink): GStreamer's base classes and
    # its video library (GstVideoSink, GstVideoInfo), and PyGObject's GStreamer bindings for
    # the Python example of docs/producers.md.
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gir1.2-gstreamer-1.0 gir1.2-gst-plugins-base-1.0
    # The Linux package (scripts/package.sh): dpkg-shlibdeps (dpkg-dev above) and its check;
    # groff reads its manual pages in the package's tests.
    lintian groff-base
    # The Windows release (scripts/package.sh): NSIS with its amd64 stubs for the installer;
    # its checks are Python on its standard library (python3 above), and its pages are shown
    # on a private X display for their screenshots.
    nsis xvfb
)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

# The source entries are copies of the system's own Debian entries, so that the sources come
# from the same archive, signed by the same key, as the binary packages.
source_list=/etc/apt/sources.list.d/kest-camera-sources.sources
needs_update=0
if [[ ! -e $source_list ]] && ! apt-cache showsrc libyuv 2>/dev/null | grep -q '^Package: libyuv'; then
    entries=$(
        for file in /etc/apt/sources.list.d/*.sources; do
            [[ -e $file ]] || continue
            # Whole stanzas of binary entries signed by Debian's archive key, as source entries.
            awk -v RS= -v ORS='\n\n' \
                '/debian-archive-keyring/ && /(^|\n)Types:[^\n]*deb/ {
                     sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
                 }' "$file"
        done
    )
    if [[ -e /etc/apt/sources.list ]]; then
        legacy=$(sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list)
    else
        legacy=
    fi
    if [[ -z $entries && -z $legacy ]]; then
        echo "setup: no Debian archive entry found to derive a source entry from" >&2
        exit 1
    fi
    if [[ -n $entries ]]; then
        printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$source_list" >/dev/null
    else
        printf '%s\n' "$legacy" | "${sudo_cmd[@]}" tee "${source_list%.sources}.list" >/dev/null
    fi
    needs_update=1
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0 || needs_update)); then
    "${sudo_cmd[@]}" apt-get update -q
fi
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
