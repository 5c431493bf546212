#!/usr/bin/env python3
"""Every relative link in README.md and docs/*.md points at a file that exists,
and every #anchor at a heading of the file it names, as GitHub makes anchors.

Usage: check_links.py REPOSITORY [FILE.md ...]
With no files, checks README.md and docs/*.md. Exits 1 and names each broken
link when one is broken.
"""
import os
import re
import sys
import unicodedata
from functools import lru_cache
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(```|~~~)")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)[ \t]*#*[ \t]*$")
# [text](target "title") and ![alt](target); the text may hold `code` and brackets one deep.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*[\"']([^\"']*)[\"']", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) outside fenced code blocks."""
    fenced = None
    for number, line in enumerate(text.split("\n"), 1):
        fence = FENCE.match(line)
        if fence:
            if fenced is None:
                fenced = fence.group(1)
                continue
            if fence.group(1) == fenced:
                fenced = None
                continue
        if fenced is None:
            yield number, line


def github_anchor(heading):
    """The anchor GitHub gives a heading: markup dropped, lower case, spaces to
    hyphens, and every character but letters, digits, '-' and '_' removed."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link keeps its text
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("*", "").replace("~", "")
    text = text.lower()
    kept = []
    for ch in text:
        if ch == " ":
            kept.append("-")
        elif ch in "-_" or unicodedata.category(ch)[0] in "LN":
            kept.append(ch)
    return "".join(kept)


@lru_cache(maxsize=None)
def anchors_of(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    seen = {}
    anchors = set()
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        anchor = github_anchor(match.group(2))
        # Repeated headings get -1, -2, ... as on GitHub.
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        anchors.add(anchor if count == 0 else f"{anchor}-{count}")
    return anchors


def links_of(text):
    for number, line in prose_lines(text):
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)
            continue
        # Link syntax inside a code span is text, not a link.
        line = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        for pattern in (INLINE_LINK, HTML_LINK):
            for match in pattern.finditer(line):
                yield number, match.group(1)


def broken_links(repository, path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    shown = os.path.relpath(path, repository)
    problems = []
    for number, target in links_of(text):
        where = f"{shown}:{number}: {target or '(empty)'}"
        if not target:
            problems.append(f"{where}: empty link")
            continue
        if SCHEME.match(target) or target.startswith("//"):
            continue  # an address outside the repository
        file_part, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), unquote(file_part))) if file_part else path
        if not os.path.realpath(linked).startswith(os.path.realpath(repository) + os.sep):
            problems.append(f"{where}: points outside the repository")
            continue
        if not os.path.exists(linked):
            problems.append(f"{where}: no such file")
            continue
        if anchor:
            if not linked.endswith(".md") or os.path.isdir(linked):
                problems.append(f"{where}: an anchor into something that is not a Markdown file")
            elif unquote(anchor) not in anchors_of(linked):
                problems.append(f"{where}: no heading with this anchor in {os.path.relpath(linked, repository)}")
    return problems


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    repository = os.path.abspath(argv[1])
    files = [os.path.abspath(f) for f in argv[2:]]
    if not files:
        docs = os.path.join(repository, "docs")
        files = [os.path.join(repository, "README.md")]
        files += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    problems = []
    checked = 0
    for path in files:
        problems += broken_links(repository, path)
        checked += 1
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} broken link(s) in {checked} file(s)")
        return 1
    print(f"every link resolves in {checked} file(s)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
