"""The producer SDK of the ZIP is all a producer needs, in the ways README.txt gives:

- a CMake project of a user's (sdk_consumer/), configured with the MinGW toolchain against
  the unpacked ZIP alone, builds C and C++ producers through find_package(KestProducer),
  on the shared and on the static library; each runs under Wine and prints the SDK's
  message for a channel of another layout (the static ones from a folder without the DLL);
- README.txt's compiler commands, run as they are written there in the ZIP's folder, build
  its C and C++ examples, which run under Wine (where a producer may create the channel)
  and publish their 60 frames;
- no program imports a DLL of the MinGW runtime (libstdc++, libgcc_s, libwinpthread), which a
  user's machine lacks: the shared ones import kest_producer.dll and the system's alone.

    check_sdk.py ZIP WORK_FOLDER CMAKE TOOLCHAIN_FILE WINE_RUN
"""

import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import zipfile

from failures import check, failures

HERE = pathlib.Path(__file__).resolve().parent
FOREIGN_LAYOUT = "another layout"
MINGW_RUNTIME = re.compile(r"^(libstdc\+\+|libgcc_s|libwinpthread|libssp|libgomp)", re.IGNORECASE)
OBJDUMP = shutil.which("x86_64-w64-mingw32-objdump")


def imported_dlls(program):
    listing = subprocess.run([OBJDUMP, "-p", str(program)], capture_output=True, text=True,
                             check=True, timeout=60).stdout
    return re.findall(r"^\s*DLL Name: (\S+)", listing, re.MULTILINE)


def check_imports(program, how):
    dlls = imported_dlls(program)
    runtime = [dll for dll in dlls if MINGW_RUNTIME.match(dll)]
    check(not runtime, f"{program.name} ({how}) imports the MinGW runtime: {runtime}")
    wants_sdk = "shared" in program.name or program.name == "feed_camera_c.exe"
    check(("kest_producer.dll" in dlls) == wants_sdk,
          f"{program.name} ({how}) imports {dlls}")

def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300, **options)
    output = (result.stdout + result.stderr).replace("\r\n", "\n")
    return result.returncode, output


def must(command, **options):
    code, output = run(command, **options)
    if code != 0:
        print("FAIL:", " ".join(map(str, command)), f"exited with {code}\n{output}")
        sys.exit(1)
    return output


def readme_commands(readme):
    """The compiler lines of README.txt's producer section, as a user copies them."""
    lines = readme.read_text(encoding="utf-8").splitlines()
    return [line.strip() for line in lines if re.match(r"\s+x86_64-w64-mingw32-", line)]


def main(zip_path, work, cmake, toolchain, wine_run):
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(work)
    (release,) = [path for path in work.iterdir() if path.is_dir()]

    build = work / "consumer-build"
    must([cmake, "-S", HERE / "sdk_consumer", "-B", build, f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
          f"-DKestProducer_DIR={release / 'lib' / 'cmake' / 'KestProducer'}",
          "-DCMAKE_BUILD_TYPE=Release"])
    must([cmake, "--build", build, "-j", "4"])
    # The static programs, alone in a folder of their own, must need no DLL of the SDK.
    alone = work / "static"
    alone.mkdir()
    programs = [build / "consumer-c-shared.exe", build / "consumer-cpp-shared.exe"]
    for name in ("consumer-c-static.exe", "consumer-cpp-static.exe"):
        shutil.copy(build / name, alone / name)
        programs.append(alone / name)
    check(not (alone / "kest_producer.dll").exists(), "kest_producer.dll beside the static ones")
    for program in programs:
        check_imports(program, "find_package")
        code, output = run([wine_run, program])
        check(code == 0 and FOREIGN_LAYOUT in output,
              f"{program.name} (find_package): exit code {code}: {output.strip()}")

    commands = readme_commands(release / "README.txt")
    check(len(commands) == 3, f"README.txt gives {len(commands)} compiler commands, not 3: {commands}")
    for command in commands:
        words = shlex.split(command)
        code, output = run(words, cwd=release)
        if not check(code == 0, f"README.txt's {command!r} exited with {code}:\n{output}"):
            continue
        program = release / words[words.index("-o") + 1]
        check_imports(program, "README.txt")
        code, output = run([wine_run, program], cwd=release)
        check(code == 0,
              f"{program.name} built by README.txt's command: exit code {code}: {output.strip()}")
    print("the SDK's producers: " + ("all built and ran" if not failures else
                                     f"{len(failures)} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
