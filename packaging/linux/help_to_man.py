"""Writes a program's manual page from its own --help and --version, so that the page says
what the program says and cannot fall behind it.

    help_to_man.py PROGRAM NAME SUMMARY OUTPUT.1 [SEE_ALSO...]

The help's layout is the tools' one: a usage line ("usage: NAME ...") with its continuation
lines, text, options as "  --option ARGUMENT  what it does" with deeper-indented
continuation lines, examples indented by two spaces, and an "Exit codes:" paragraph. Every
word of the help goes into the page, in the help's order. OUTPUT.1.gz is written beside
OUTPUT.1, compressed as Debian keeps manual pages (no name, no time stamp)."""

import gzip
import re
import subprocess
import sys

OPTION = re.compile(r"^  (-\S+(?: \S+)*?)(?: {2,}(\S.*))?$")
DOC_FOLDER = "/usr/share/doc/kest-camera"


def escaped(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def option_term(term):
    """--camera N as bold option and italic argument."""
    return " ".join(f"\\fB{escaped(word)}\\fR" if word.startswith("-") else
                    f"\\fI{escaped(word)}\\fR" for word in term.split(" "))


def parse(help_text, name):
    """(synopsis lines, [(section, [roff lines])]) in the help's order."""
    lines = help_text.splitlines()
    if not lines or not re.match(r"(?i)usage: ", lines[0]):
        raise SystemExit(f"{name}'s help does not begin with a usage line")
    synopsis = [lines[0].split(":", 1)[1].strip()]
    index = 1
    while index < len(lines) and lines[index].startswith("     ") and (
            lines[index].strip().startswith(("[", name))):
        # Continued options under the first's, another form flush with the name.
        line = lines[index].strip()
        synopsis.append(line if line.startswith(name) else " " * (len(name) + 1) + line)
        index += 1

    sections = []

    def section(title):
        if not sections or sections[-1][0] != title:
            sections.append((title, []))
        return sections[-1][1]

    seen_options = False
    in_option = False
    in_exit = False
    for line in lines[index:]:
        option = OPTION.match(line)
        if not line.strip():
            in_option = in_exit = False
            continue
        if option:
            seen_options = in_option = True
            in_exit = False
            out = section("OPTIONS")
            out += [".TP", option_term(option.group(1))]
            if option.group(2):
                out.append(escaped(option.group(2)))
        elif in_option and line.startswith("   "):
            sections[-1][1].append(escaped(line.strip()))
        elif line.startswith("Exit codes:"):
            in_option = False
            in_exit = True
            section("EXIT STATUS").append(escaped(line[len("Exit codes:"):].strip()))
        elif in_exit:
            sections[-1][1].append(escaped(line.strip()))
        elif line.startswith("  "):
            # An example, kept as it is written: a command to copy.
            in_option = False
            out = section("NOTES" if seen_options else "DESCRIPTION")
            out += [".PP", ".RS", ".nf", escaped(line.strip()), ".fi", ".RE"]
        else:
            in_option = False
            out = section("NOTES" if seen_options else "DESCRIPTION")
            if not out or out[-1] == ".RE":
                out.append(".PP")
            out.append(escaped(line))
    return synopsis, sections


def main(program, name, summary, output, see_also):
    def run(option):
        completed = subprocess.run([program, option], capture_output=True, text=True,
                                   timeout=60)
        if completed.returncode != 0:
            raise SystemExit(f"{program} {option} exited with {completed.returncode}")
        return completed.stdout

    version = run("--version").split()[-1]
    synopsis, sections = parse(run("--help"), name)
    page = [f'.TH {name.upper()} 1 "" "Kest Camera {version}" "User Commands"',
            ".SH NAME", f"{escaped(name)} \\- {escaped(summary)}",
            ".SH SYNOPSIS", ".nf"]
    page += [escaped(line) for line in synopsis]
    page.append(".fi")
    for title, body in sections:
        page.append(f".SH {title}")
        page += body
    page.append(".SH SEE ALSO")
    page += [f".BR {escaped(other)} (1)," for other in see_also]
    page.append(escaped(f"{DOC_FOLDER}/linux.md"))
    text = "\n".join(page) + "\n"
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)
    with open(output + ".gz", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw,
                           mtime=0) as compressed:
            compressed.write(text.encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
