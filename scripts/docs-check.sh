#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The documents hold together: every relative link in the Markdown files
# names a file that is there (and a heading that is there, for a #part), every
# command in the README's sh blocks is a script of ours, a program the build
# makes or a standard tool, the Quick start still gives its two commands, and
# the README stays short enough to read in two minutes.
# usage: scripts/docs-check.sh   (fails naming each problem)
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard '*.md' | python3 -c '
import os, re, sys

README_MOST_LINES = 150
QUICK_START = ["scripts/demo.sh", "scripts/test.sh"]
# Tools a reader has from the system or that the README tells how to install.
STANDARD_TOOLS = {"cmake", "ctest", "cpack", "sudo", "apt-get", "man", "node", "cd", "env", "cc", "pkg-config", "python3", "pip", "."}

problems = []

def without_code(text):
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    return re.sub(r"`[^`\n]*`", "", text)

def slug(heading):
    # Anchors as GitHub makes them from a heading.
    heading = heading.strip().lower().replace("`", "")
    heading = re.sub(r"[^\w\- ]", "", heading)
    return heading.replace(" ", "-")

def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"^```.*?^```", "", f.read(), flags=re.S | re.M)
    return {slug(m.group(1)) for m in re.finditer(r"^#+\s+(.*)$", text, flags=re.M)}

documents = [line.strip() for line in sys.stdin if line.strip()]
for document in documents:
    if not os.path.exists(document):
        continue
    with open(document, encoding="utf-8") as f:
        text = without_code(f.read())
    for target in re.findall(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)", text):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target):
            continue  # an address, not a file of ours
        path, _, part = target.partition("#")
        resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
        if not os.path.exists(resolved):
            problems.append(f"{document}: the link {target} names {resolved}, which is not there")
        elif part and resolved.endswith(".md") and part not in anchors(resolved):
            problems.append(f"{document}: the link {target} names no heading of {resolved}")

# What the build makes: every executable target of every CMakeLists.txt.
made = set()
for root, dirs, files in os.walk("."):
    dirs[:] = [d for d in dirs if not d.startswith((".", "build")) and d != "node_modules"]
    if "CMakeLists.txt" in files:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            made.update(re.findall(r"add_executable\(\s*([\w-]+)", f.read()))

def command_known(word):
    if word in STANDARD_TOOLS or word in made:
        return True
    if word.startswith(("build/", "build-")):
        return os.path.basename(word) in made
    return "/" in word and os.path.isfile(word) and os.access(word, os.X_OK)

with open("README.md", encoding="utf-8") as f:
    readme = f.read()
lines = readme.count("\n")
if lines > README_MOST_LINES:
    problems.append(f"README.md: {lines} lines, more than {README_MOST_LINES}")
blocks = re.findall(r"^```sh\n(.*?)^```", readme, flags=re.S | re.M)
for block in blocks:
    for line in block.splitlines():
        line = re.sub(r"\s#.*$", "", line)
        # A command substitution is a command of its own, and a word of the line.
        inner = re.findall(r"\$\(([^()]*)\)", line)
        line = "; ".join([re.sub(r"\$\(([^()]*)\)", "WORDS", line)] + inner)
        for piece in re.split(r"&&|\|\||[|;()]", line):
            words = [w for w in piece.split() if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", w)]
            if words and words[0] == "sudo":
                words = words[1:]
            if words and not command_known(words[0]):
                problems.append(f"README.md: the command {words[0]} is no script of ours, "
                                "no program the build makes and no standard tool")
quick_start = re.search(r"^## Quick start\n(.*?)^## ", readme, flags=re.S | re.M)
quick_block = re.search(r"^```sh\n(.*?)^```", quick_start.group(1), flags=re.S | re.M) if quick_start else None
quick_commands = re.findall(r"^(\S+)", quick_block.group(1), flags=re.M) if quick_block else []
if quick_commands != QUICK_START:
    problems.append(f"README.md: the Quick start gives {quick_commands}, not {QUICK_START}")

for problem in problems:
    print(problem)
if problems:
    sys.exit(1)
print(f"{len(documents)} Markdown files: links resolve; README: {lines} lines, its commands known")
'
