"""The package's prerm, taken from the .deb and run with stand-ins for loginctl and systemctl
that record their calls: on removal it disables and stops the user unit in each user's
running manager and for all users, on upgrade it touches nothing, and no failure of those
calls fails the removal.

    check_maintainer_scripts.py DEB WORK_FOLDER
"""
import os
import pathlib
import shutil
import stat
import subprocess
import sys

UNIT = "kest-pipewire.service"
USERS = "     1000 alice\n     1001 bob\n"


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(0o755)


def run_prerm(prerm, work, argument, systemctl_exit, with_loginctl):
    tools = work / f"tools-{argument}-{systemctl_exit}-{with_loginctl}"
    shutil.rmtree(tools, ignore_errors=True)
    tools.mkdir()
    calls = tools / "calls"
    stand_in(tools, "systemctl", f'echo "$*" >> "{calls}"\nexit {systemctl_exit}\n')
    if with_loginctl:
        stand_in(tools, "loginctl", f"printf '{USERS}'\n")
    # Only the stand-ins and the shell's own tools: never the machine's systemctl.
    bin_folder = tools / "bin"
    bin_folder.mkdir()
    for tool in ("awk", "sh"):
        os.symlink(shutil.which(tool), bin_folder / tool)
    result = subprocess.run(["/bin/sh", str(prerm), argument], capture_output=True, text=True,
                            timeout=30, env={"PATH": f"{tools}:{bin_folder}"})
    recorded = calls.read_text().splitlines() if calls.exists() else []
    return result.returncode, recorded, result.stdout + result.stderr


def main(deb, work):
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    control = work / "control"
    subprocess.run(["dpkg-deb", "-e", deb, str(control)], check=True)
    prerm = control / "prerm"
    problems = []
    if not prerm.is_file():
        print("the package has no prerm")
        return 1
    if stat.S_IMODE(prerm.stat().st_mode) != 0o755:
        problems.append(f"prerm has mode {oct(stat.S_IMODE(prerm.stat().st_mode))}, not 0755")

    every_user = [f"--user --machine=alice@ disable --now {UNIT}",
                  f"--user --machine=bob@ disable --now {UNIT}",
                  f"--global disable {UNIT}"]
    cases = [
        # argument, systemctl's exit code, loginctl present, the calls expected
        ("remove", 0, True, every_user),
        ("remove", 1, True, every_user),
        ("remove", 0, False, [f"--global disable {UNIT}"]),
        ("upgrade", 0, True, []),
        ("failed-upgrade", 0, True, []),
        ("deconfigure", 0, True, []),
    ]
    for argument, systemctl_exit, with_loginctl, expected in cases:
        code, calls, output = run_prerm(prerm, work, argument, systemctl_exit, with_loginctl)
        label = f"prerm {argument} (systemctl exits {systemctl_exit}, " \
                f"loginctl {'present' if with_loginctl else 'absent'})"
        if code != 0:
            problems.append(f"{label} exited with {code}: {output}")
        if calls != expected:
            problems.append(f"{label} called systemctl {calls}, not {expected}")
    for problem in problems:
        print(problem)
    print(f"prerm: {len(cases)} cases, " + ("as expected" if not problems else
                                            f"{len(problems)} problems"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
