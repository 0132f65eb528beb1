#!/usr/bin/python3
"""Writes a text that ships in a package. What it quotes of others' licences it takes at build
time from the copyright files that the build machine's Debian packages install
(/usr/share/doc/PACKAGE/copyright), so that each quoted text is the package's own, word for word.

Usage: package_text.py [--dep5] [--windows] TEMPLATE OUTPUT

A template line that holds nothing but one of these is replaced by what it names:
  {{license PACKAGE NAME}}     the text of licence NAME in PACKAGE's copyright file (DEP-5)
  {{text PACKAGE FIRST LAST}}  the lines of PACKAGE's copyright file (free text) from the one
                               that starts with FIRST to the next that is LAST
  {{file PATH FIRST}}          the lines of PATH from the one that starts with FIRST to the end
Anywhere in a line:
  {{version PACKAGE}}          the installed version of PACKAGE
  {{copyright PACKAGE FILES}}  the Copyright field of the paragraph for FILES in PACKAGE's
                               copyright file (DEP-5); further lines align under the first
Arguments with spaces stand in double quotes.

--dep5     quoted text becomes the continuation of a DEP-5 field: one space in front of each
           line, "." for an empty one; a licence keeps its own "License:" line.
--windows  CRLF line ends and UTF-8 with a byte order mark, which Notepad on every Windows
           version reads as UTF-8 (without it, older ones take the ANSI code page).
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

DIRECTIVE = re.compile(r"\{\{(.*?)\}\}")


class TemplateError(Exception):
    pass


def copyright_file(package):
    return f"/usr/share/doc/{package}/copyright"


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as source:
            return source.read().splitlines()
    except OSError as error:
        raise TemplateError(f"cannot read {path}: {error.strerror}") from error


def dep5_paragraphs(package):
    """The paragraphs of a DEP-5 copyright file, each a dict of field name to its lines: the
    value on the field's own line, then its continuation lines as they stand."""
    paragraphs, fields, name = [], {}, None
    for line in read_lines(copyright_file(package)) + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                paragraphs.append(fields)
            fields, name = {}, None
        elif line[0] in " \t":
            if name is None:
                raise TemplateError(f"{copyright_file(package)}: continuation without a field: {line!r}")
            fields[name].append(line)
        else:
            name, colon, value = line.partition(":")
            if not colon:
                raise TemplateError(f"{copyright_file(package)}: not a DEP-5 field: {line!r}")
            fields[name] = [value.strip()]
    return paragraphs


def license_lines(package, name, dep5):
    for fields in dep5_paragraphs(package):
        lines = fields.get("License")
        if lines and lines[0] == name and len(lines) > 1:
            if dep5:
                return [f"License: {name}"] + lines[1:]
            return ["" if line.strip() == "." else line[1:] for line in lines[1:]]
    raise TemplateError(f"{copyright_file(package)} holds no text of the licence {name!r}")


def copyright_field(package, files):
    for fields in dep5_paragraphs(package):
        patterns = fields.get("Files")
        if patterns and patterns[0].split()[:1] == [files]:
            return [line.strip() for line in fields["Copyright"] if line.strip()]
    raise TemplateError(f"{copyright_file(package)} has no paragraph for the files {files!r}")


def line_range(path, first, last):
    """The lines of path from the first that starts with first to the next that is last (or to the
    end when last is None), without trailing blanks."""
    lines = [line.rstrip() for line in read_lines(path)]
    starts = [i for i, line in enumerate(lines) if line.startswith(first)]
    if not starts:
        raise TemplateError(f"{path} has no line {first!r}")
    begin = starts[0]
    if last is None:
        return lines[begin:]
    for end in range(begin, len(lines)):
        if lines[end] == last:
            return lines[begin:end + 1]
    raise TemplateError(f"{path} has no line {last!r} after {first!r}")


def as_continuation(lines):
    return [f" {line}" if line.strip() else " ." for line in lines]


def installed_version(package):
    result = subprocess.run(["dpkg-query", "--show", "--showformat=${Version}\\n", package],
                            capture_output=True, text=True, check=False)
    versions = set(result.stdout.split())
    if result.returncode != 0 or len(versions) != 1:
        raise TemplateError(f"the package {package} is not installed once: {result.stderr.strip()}")
    return versions.pop()


def expand_inline(line, indent_of):
    def replace(match):
        words = shlex.split(match.group(1))
        if words[0] == "version" and len(words) == 2:
            return installed_version(words[1])
        if words[0] == "copyright" and len(words) == 3:
            return ("\n" + " " * indent_of(match)).join(copyright_field(words[1], words[2]))
        raise TemplateError(f"unknown directive {match.group(0)!r}")
    return DIRECTIVE.sub(replace, line)


def expand(template_lines, dep5):
    output = []
    for line in template_lines:
        whole = DIRECTIVE.fullmatch(line.strip())
        words = shlex.split(whole.group(1)) if whole else []
        if words[:1] == ["license"] and len(words) == 3:
            output += license_lines(words[1], words[2], dep5)
        elif words[:1] in (["text"], ["file"]):
            if words[0] == "text" and len(words) == 4:
                quoted = line_range(copyright_file(words[1]), words[2], words[3])
            elif words[0] == "file" and len(words) == 3:
                quoted = line_range(words[1], words[2], None)
            else:
                raise TemplateError(f"wrong arguments: {line.strip()!r}")
            output += as_continuation(quoted) if dep5 else quoted
        else:
            output += expand_inline(line, lambda match, line=line: match.start()).split("\n")
    return output


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dep5", action="store_true")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("template")
    parser.add_argument("output")
    arguments = parser.parse_args()
    try:
        lines = expand(read_lines(arguments.template), arguments.dep5)
    except TemplateError as error:
        sys.exit(f"{arguments.template}: {error}")
    text = "\n".join(lines) + "\n"
    if arguments.windows:
        text = "\ufeff" + text.replace("\n", "\r\n")
    os.makedirs(os.path.dirname(os.path.abspath(arguments.output)), exist_ok=True)
    with open(arguments.output, "w", encoding="utf-8", newline="") as target:
        target.write(text)


if __name__ == "__main__":
    main()
