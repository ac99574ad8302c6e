"""The producer SDK of the ZIP is enough to build a producer: a C program against the import
library and kest_producer.dll, a C++ program on the wrapper against the static library alone.
Both must run under Wine and give the SDK's message for a channel of another layout. The
ZIP's own C and C++ examples build the same two ways (they are not run: they would publish
into the lane's shared channel).

    check_sdk.py ZIP WORK_FOLDER C_COMPILER CXX_COMPILER WINE_RUN
"""

import pathlib
import shutil
import subprocess
import sys
import zipfile

HERE = pathlib.Path(__file__).resolve().parent


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300, **options)
    if result.returncode != 0:
        print("FAIL:", " ".join(map(str, command)), f"exited with {result.returncode}")
        print(result.stdout + result.stderr)
        sys.exit(1)
    return result.stdout.replace("\r\n", "\n")


def main(zip_path, work, c_compiler, cxx_compiler, wine_run):
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(work)
    (release,) = [path for path in work.iterdir() if path.is_dir()]
    include, lib = release / "include", release / "lib"

    # Beside kest_producer.dll, where Windows looks for it.
    shared = release / "sdk-consumer-shared.exe"
    run([c_compiler, "-Wall", "-Werror", "-I", include, HERE / "sdk_consumer.c",
         lib / "libkest_producer.dll.a", "-o", shared])
    # In a folder of its own: it must need no DLL of the SDK.
    alone = work / "static"
    alone.mkdir()
    static = alone / "sdk-consumer-static.exe"
    run([cxx_compiler, "-std=c++17", "-Wall", "-Werror", "-static", "-I", include,
         HERE / "sdk_consumer.cpp", lib / "libkest_producer.a", "-o", static])
    examples = release / "examples"
    run([c_compiler, "-Wall", "-Werror", "-I", include, examples / "feed_camera.c",
         lib / "libkest_producer.dll.a", "-o", release / "feed-camera-c.exe"])
    run([cxx_compiler, "-std=c++17", "-Wall", "-Werror", "-static", "-I", include,
         examples / "feed_camera.cpp", lib / "libkest_producer.a", "-o", alone / "feed-camera-cpp.exe"])

    messages = {program.name: run([wine_run, program]) for program in (shared, static)}
    if any("another layout" not in message for message in messages.values()):
        print("FAIL: not the message for KEST_PRODUCER_FOREIGN_LAYOUT:", messages)
        return 1
    print("both producers built from the SDK run:", next(iter(messages.values())).strip())
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
