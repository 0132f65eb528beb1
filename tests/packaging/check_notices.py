#!/usr/bin/python3
"""Checks that a program's notices name every library of the system whose code it uses, each by
its file name and by the Debian package it comes from, so that a library linked in later cannot
ship without its licence.

Usage: check_notices.py elf PROGRAM NOTICES      a dynamically linked program: its NEEDED entries
       check_notices.py link-map MAP NOTICES     a statically linked one: every archive member and
                                                 object file from outside the build in its link map
"""
import os
import re
import subprocess
import sys


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def owning_package(path):
    """The Debian package that installed path, looked up under each name the file goes by (with
    /usr merged, /lib/x/y is also /usr/lib/x/y)."""
    candidates = [path, os.path.realpath(path)]
    candidates += ["/usr" + name for name in candidates if not name.startswith("/usr/")]
    for candidate in candidates:
        result = subprocess.run(["dpkg-query", "--search", candidate], capture_output=True, text=True, check=False)
        if result.returncode == 0:
            return result.stdout.split(":")[0].split(",")[0].strip()
    raise SystemExit(f"no Debian package holds {path}")


def needed_libraries(program):
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run("readelf", "--dynamic", "--wide", program))
    resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", program), re.MULTILINE))
    missing = [name for name in needed if name not in resolved]
    if missing:
        raise SystemExit(f"ldd does not find {', '.join(missing)}")
    return [(name, resolved[name]) for name in needed]


def linked_system_files(link_map):
    """(file name, path) of every archive that gave the link a member and of every object file
    loaded whole, as GNU ld's map names them; files of the build itself have relative paths."""
    with open(link_map, encoding="utf-8", errors="replace") as source:
        text = source.read()
    members = re.findall(r"^(/\S+?\.a)\([^)\n]+\)", text, re.MULTILINE)
    objects = re.findall(r"^LOAD (/\S+\.o)$", text, re.MULTILINE)
    paths = {os.path.normpath(path) for path in members + objects}
    return sorted((os.path.basename(path), path) for path in paths)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("elf", "link-map"):
        raise SystemExit(__doc__)
    kind, subject, notices_path = sys.argv[1:]
    files = needed_libraries(subject) if kind == "elf" else linked_system_files(subject)
    if not files:
        raise SystemExit(f"{subject} names no library at all: not what this check expects")
    with open(notices_path, encoding="utf-8-sig") as source:
        notices = source.read()
    unnamed = []
    for name, path in files:
        package = owning_package(path)
        for word in (name, package):
            if not re.search(r"(?<![\w.+-])" + re.escape(word) + r"(?![\w+-])", notices):
                unnamed.append(f"{word} (for {path})")
        print(f"{name}: {package}")
    if unnamed:
        raise SystemExit(f"{notices_path} does not name:\n  " + "\n  ".join(unnamed))


if __name__ == "__main__":
    main()
