"""Builds the kestcam wheel for one target: the package's sources with the producer library
inside the package, tagged py3-none-PLATFORM (win_amd64, linux_x86_64), with Debian's
setuptools and pip and nothing from the network.

    make_wheel.py VERSION LIBRARY PLATFORM OUTPUT_FOLDER
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CLASSIFIERS = ("License :: OSI Approved :: MIT License", "Programming Language :: Python :: 3",
               "Topic :: Multimedia :: Video :: Capture")
SYSTEMS = {"win_amd64": "Operating System :: Microsoft :: Windows",
           "linux_x86_64": "Operating System :: POSIX :: Linux"}


def main(version, library, platform, output):
    library, output = pathlib.Path(library), pathlib.Path(output)
    output.mkdir(parents=True, exist_ok=True)
    wheel = output / f"kestcam-{version}-py3-none-{platform}.whl"
    wheel.unlink(missing_ok=True)
    with tempfile.TemporaryDirectory(dir=output) as stage:
        stage = pathlib.Path(stage)
        shutil.copy2(HERE / "pyproject.toml", stage)
        shutil.copy2(HERE / "setup.py", stage)
        shutil.copy2(HERE.parent / "LICENSE", stage)
        shutil.copytree(HERE / "kestcam", stage / "kestcam",
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
        shutil.copy2(library, stage / "kestcam" / library.name)
        (stage / "VERSION").write_text(version + "\n")
        (stage / "CLASSIFIERS").write_text("\n".join(CLASSIFIERS + (SYSTEMS[platform],)) + "\n")
        # The library makes the wheel one platform's, though no module of it is compiled.
        (stage / "setup.cfg").write_text(f"[bdist_wheel]\nplat_name = {platform}\n")
        built = stage / "wheel"
        result = subprocess.run(
            [sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
             "--no-index", "--disable-pip-version-check", "--no-cache-dir", "-q",
             "-w", str(built), str(stage)],
            capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            print(result.stdout + result.stderr, file=sys.stderr)
            return result.returncode
        found = list(built.glob("*.whl"))
        if [path.name for path in found] != [wheel.name]:
            print(f"make_wheel: built {[path.name for path in found]}, not {wheel.name}",
                  file=sys.stderr)
            return 1
        shutil.move(found[0], wheel)
    print(wheel)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
