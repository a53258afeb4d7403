#!/usr/bin/env python3
"""The layer check that ./test.sh runs first.

The layer order is BRIX_SOURCE_FOLDERS in the top CMakeLists.txt, lowest first. A source file belongs to the
deepest listed folder that contains it. The check fails, naming file and line, on:
  - a listed folder without a CMakeLists.txt, or a folder with a CMakeLists.txt that is not listed;
  - a source file inside no listed folder (tests/, bench/ and fuzz/ use the layers and are not in them);
  - an engine folder (kaframework/, common/) listed after a game folder (game/), or an include from the engine
    into the game;
  - an include that reaches a higher layer, or reaches into tests/, bench/ or fuzz/;
  - an SDL, EGL, Xlib, OpenAL or libcurl header outside kaframework/core/platform/ (tests/support/ may have its own).
Tests, benchmarks and fuzz targets may include any layer: they include what they test.

Usage: check-layers.py [ROOT]  (ROOT defaults to the checkout holding this script)
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
# Folders that use the layers without being one; never walked for layer membership.
CONSUMERS = ("tests", "bench", "fuzz")
NOT_SOURCE = ("build", ".git", "cmake", "scripts", "docs")
PLATFORM_HEADERS = re.compile(r"^(SDL[^/]*\.h|SDL2/|EGL/|X11/|AL/|curl/)")
PLATFORM_HOMES = ("kaframework/core/platform/", "tests/support/")
# The engine sits below the whole game: it is listed first and never includes game/.
ENGINE = ("kaframework", "common")
GAME = "game"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_layers(root):
    path = os.path.join(root, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    layers = []
    inside = False
    for number, line in enumerate(lines, 1):
        text = line.split("#", 1)[0].strip()
        if not inside:
            if text.startswith("set(BRIX_SOURCE_FOLDERS"):
                inside = True
                text = text[len("set(BRIX_SOURCE_FOLDERS"):].strip()
            else:
                continue
        done = text.endswith(")")
        for word in text.rstrip(")").split():
            layers.append((word.strip("/"), number))
        if done:
            return layers
    sys.exit(f"{path}: no set(BRIX_SOURCE_FOLDERS ...) list found")


class Checker:
    def __init__(self, root):
        self.root = root
        self.errors = []
        self.layers = read_layers(root)
        self.rank = {}
        for index, (folder, number) in enumerate(self.layers):
            if folder in self.rank:
                self.fail(f"CMakeLists.txt:{number}: {folder} is listed twice in BRIX_SOURCE_FOLDERS")
            self.rank.setdefault(folder, index)
        first_game = next((n for f, n in self.layers if f.split("/", 1)[0] == GAME), None)
        for folder, number in self.layers:
            if first_game is not None and number > first_game and folder.split("/", 1)[0] in ENGINE:
                self.fail(f"CMakeLists.txt:{number}: the engine folder {folder} is listed after the game's first "
                          f"folder (line {first_game}): the engine comes first")

    def fail(self, message):
        self.errors.append(message)

    def owner(self, path):
        """The deepest listed folder that contains path, or None."""
        best = None
        for folder in self.rank:
            if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
                best = folder
        return best

    def walk(self):
        for folder, number in self.layers:
            if not os.path.isfile(os.path.join(self.root, folder, "CMakeLists.txt")):
                self.fail(f"CMakeLists.txt:{number}: listed folder {folder} has no CMakeLists.txt")
        for directory, subdirectories, files in os.walk(self.root):
            relative = os.path.relpath(directory, self.root)
            relative = "" if relative == "." else relative.replace(os.sep, "/")
            if not relative:
                subdirectories[:] = [d for d in subdirectories if d not in NOT_SOURCE and not d.startswith(".")]
            subdirectories.sort()
            consumer = relative.split("/", 1)[0] in CONSUMERS
            if relative and not consumer and "CMakeLists.txt" in files and relative not in self.rank:
                self.fail(f"{relative}/CMakeLists.txt:1: folder {relative} is not listed in BRIX_SOURCE_FOLDERS")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    self.check_file(f"{relative}/{name}" if relative else name, consumer)

    def check_file(self, path, consumer):
        layer = None if consumer else self.owner(path)
        if not consumer and layer is None:
            self.fail(f"{path}:1: in no folder of BRIX_SOURCE_FOLDERS (list its folder in its layer's place)")
            return
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if match:
                    self.check_include(path, number, layer, match.group(1), match.group(2))

    def check_include(self, path, number, layer, bracket, header):
        if PLATFORM_HEADERS.match(header) and not path.startswith(PLATFORM_HOMES):
            self.fail(f"{path}:{number}: <{header}> is a platform header: only kaframework/core/platform/ "
                      f"includes it")
            return
        if layer is None:
            return
        target = header
        if bracket == '"':
            beside = os.path.normpath(os.path.join(os.path.dirname(path), header)).replace(os.sep, "/")
            if os.path.isfile(os.path.join(self.root, beside)):
                target = beside
        if target.split("/", 1)[0] in CONSUMERS:
            self.fail(f"{path}:{number}: includes {header} from {target.split('/', 1)[0]}/, which no layer may use")
            return
        if layer.split("/", 1)[0] in ENGINE and target.split("/", 1)[0] == GAME:
            self.fail(f"{path}:{number}: the engine ({layer}) includes {header} of the game: kaframework/ and "
                      f"common/ never include game/")
            return
        reached = self.owner(target)
        if reached is not None and self.rank[reached] > self.rank[layer]:
            self.fail(f"{path}:{number}: {layer} includes {header} of the higher layer {reached}")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    checker = Checker(os.path.abspath(root))
    checker.walk()
    for message in checker.errors:
        print(message, file=sys.stderr)
    if checker.errors:
        print(f"Layer check failed: {len(checker.errors)} problem(s); the order is BRIX_SOURCE_FOLDERS in "
              f"CMakeLists.txt, lowest first", file=sys.stderr)
        return 1
    print(f"Layer check: {len(checker.layers)} layers, no upward include.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
