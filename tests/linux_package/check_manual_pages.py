"""Each manual page of the unpacked Debian package says what its program's --help says: every
option the help names is one of the page's options, every word of the help stands in the
page in the help's order, the page carries the program's version, and groff reads it
without a warning.

    check_manual_pages.py ROOT VERSION
"""
import gzip
import pathlib
import re
import subprocess
import sys

PROGRAMS = ["kest-feed", "kest-host", "kest-pipewire"]
FONT = re.compile(r"\\f[BIRP]")


def plain(roff_line):
    """A roff text line as it reads: font changes gone, escapes as the characters they are."""
    text = FONT.sub("", roff_line).replace("\\-", "-").replace("\\&", "").replace("\\e", "\\")
    return text


def page_lines(page):
    """(option terms, words) of a page's roff source."""
    lines = page.splitlines()
    terms = set()
    words = []
    for index, line in enumerate(lines):
        if line.startswith(".TP") and index + 1 < len(lines):
            terms.add(plain(lines[index + 1]).split()[0])
        if line.startswith((".SH", ".BR")):
            words += plain(line[4:]).split()
        elif not line.startswith("."):
            words += plain(line).split()
    return terms, words


def in_order(wanted, words):
    """The first of `wanted` that `words` lacks in that order, or None."""
    position = 0
    for word in wanted:
        try:
            position = words.index(word, position) + 1
        except ValueError:
            return word
    return None


def check(root, version, program, problems):
    run = subprocess.run([str(root / "usr" / "bin" / program), "--help"], capture_output=True,
                         text=True, timeout=60)
    if run.returncode != 0:
        problems.append(f"{program} --help exited with {run.returncode}")
        return
    help_text = run.stdout
    path = root / "usr" / "share" / "man" / "man1" / f"{program}.1.gz"
    page = gzip.decompress(path.read_bytes()).decode("utf-8")
    terms, words = page_lines(page)

    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*)", help_text))
    for option in sorted(options - terms):
        problems.append(f"{program}(1) lacks the option {option} that --help gives")
    # The help's headings "usage:" and "Exit codes:" are the page's SYNOPSIS and EXIT STATUS;
    # every other word is the help's, in its order.
    help_words = help_text.split(":", 1)[1].replace("\nExit codes:", "\n").split()
    missing = in_order(help_words, words)
    if missing is not None:
        problems.append(f"{program}(1) lacks, or has out of the help's order, {missing!r}")
    if f'"Kest Camera {version}"' not in page.splitlines()[0]:
        problems.append(f"{program}(1) does not name version {version}: {page.splitlines()[0]}")
    groff = subprocess.run(["groff", "-man", "-ww", "-z"], input=page, capture_output=True,
                           text=True, timeout=60)
    if groff.returncode != 0 or groff.stderr:
        problems.append(f"groff warns about {program}(1): {groff.stderr.strip()}")


def main():
    root, version = pathlib.Path(sys.argv[1]), sys.argv[2]
    problems = []
    for program in PROGRAMS:
        check(root, version, program, problems)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
