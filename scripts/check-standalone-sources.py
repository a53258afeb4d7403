#!/usr/bin/env python3
"""Finds a test, benchmark or fuzz source that compiles only through the precompiled headers put before it.

Clang's builds put shared headers before each of those sources (tests/support/*TestHeaders.h, bench/BenchHeaders.h,
fuzz/FuzzHeaders.h); GCC's builds do not, so a source that leans on them without including what it uses breaks
only there. Compiling every source again without them costs more than the tests themselves; instead:
  1. each source's includes are followed through the checkout (quoted includes; angle includes are leaves);
  2. a source is a suspect when it names something declared in a shared header it does not reach itself (a type
     a project header there defines, a macro of GoogleTest, a std:: name of a standard header there), or when its
     own headers only forward-declare a type that such a shared header defines;
  3. each suspect is compiled once, syntax only, without the shared headers: the compiler says whether it stands.
A source that fails is named with the compiler's first errors, and the script exits 1.

Usage: check-standalone-sources.py BUILD_DIR [JOBS]  (BUILD_DIR holds compile_commands.json of a clang build)
"""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
DEFINITION = re.compile(r"^\s*(?:class|struct|union|enum(?:\s+class)?)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?"
                        r"(?::[^;{]*)?\{", re.M)
ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=", re.M)
MACRO = re.compile(r"^\s*#\s*define\s+(\w+)", re.M)
FORWARD = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*;", re.M)
COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
IDENTIFIER = re.compile(r"\b\w+\b")
STD_NAME = re.compile(r"\bstd::(\w+)")

# What a shared standard or library header declares that a source may name without including it.
SYSTEM_NAMES = {
    "gtest/gtest.h": {"TEST", "TEST_F", "TEST_P", "EXPECT_EQ", "EXPECT_TRUE", "ASSERT_TRUE", "ASSERT_EQ",
                      "EXPECT_FALSE", "SCOPED_TRACE", "testing"},
    "algorithm": {"sort", "find", "find_if", "count", "count_if", "any_of", "all_of", "none_of", "min_element",
                  "max_element", "remove_if", "reverse", "fill", "copy", "equal", "clamp", "transform", "unique",
                  "stable_sort", "lower_bound", "upper_bound", "minmax_element", "shuffle", "search"},
    "cmath": {"sqrt", "fabs", "floor", "ceil", "round", "lround", "pow", "sin", "cos", "atan2", "hypot", "isnan",
              "isfinite", "fmod", "log", "exp"},
    "cstdlib": {"getenv", "setenv", "unsetenv", "abort", "strtol", "strtod", "atoi", "system", "free", "malloc"},
    "cstring": {"memcpy", "memset", "memcmp", "strlen", "strcmp", "strncmp", "strerror", "strchr", "strstr"},
    "filesystem": {"filesystem"},
    "fstream": {"ifstream", "ofstream", "fstream"},
    "functional": {"function", "hash", "ref", "cref", "bind"},
    "map": {"map", "multimap"},
    "memory": {"unique_ptr", "shared_ptr", "make_unique", "make_shared", "weak_ptr"},
    "set": {"set", "multiset"},
    "sstream": {"ostringstream", "istringstream", "stringstream"},
    "string": {"string", "to_string", "stoi", "getline"},
    "utility": {"pair", "make_pair", "move", "swap", "exchange"},
    "vector": {"vector"},
}
# Macros of those headers, named bare.
SYSTEM_MACROS = {"cmath": {"NAN", "INFINITY", "HUGE_VAL", "HUGE_VALF"}, "cstdlib": {"EXIT_SUCCESS", "EXIT_FAILURE"}}
GTEST_MACRO = re.compile(r"\b(?:TEST|TEST_F|TEST_P|INSTANTIATE_TEST_SUITE_P|(?:EXPECT|ASSERT)_[A-Z_]+|SCOPED_TRACE)\b")


class Tree:
    """The checkout's include graph, read once per file."""

    def __init__(self, roots):
        self.roots = roots
        self.files = {}

    def read(self, path):
        if path not in self.files:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                text = ""
            quoted, angled = [], []
            for kind, name in INCLUDE.findall(text):
                if kind == "<":
                    angled.append(name)
                    continue
                target = self.resolve(path, name)
                if target:
                    quoted.append(target)
            self.files[path] = (text, quoted, angled)
        return self.files[path]

    def resolve(self, including, name):
        for base in [os.path.dirname(including)] + self.roots:
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def closure(self, start):
        """The project files start reaches and the angle includes they name."""
        seen, system, todo = set(), set(), [start]
        while todo:
            path = todo.pop()
            if path in seen:
                continue
            seen.add(path)
            _, quoted, angled = self.read(path)
            system.update(angled)
            todo.extend(quoted)
        return seen, system

    def forwarded(self, path):
        return set(FORWARD.findall(COMMENT_OR_STRING.sub(" ", self.read(path)[0])))

    def declared(self, path):
        text = COMMENT_OR_STRING.sub(" ", self.read(path)[0])
        return set(DEFINITION.findall(text)) | set(ALIAS.findall(text)) | set(MACRO.findall(text))


def shared_header(command):
    """The header a precompiled-header command puts first, from CMake's generated cmake_pch.hxx."""
    match = re.search(r"-Xclang -include -Xclang (\S+cmake_pch\.hxx)\b", command)
    if not match:
        return None
    with open(match.group(1), encoding="utf-8") as f:
        names = re.findall(r'#include "([^"]+)"', f.read())
    return names[0] if names else None


def standalone_command(command, source):
    """The command without the shared headers, checking syntax of one source."""
    words = shlex.split(command)
    out, skip = [], 0
    for i, word in enumerate(words):
        if skip:
            skip -= 1
            continue
        if word == "-Xclang" and i + 1 < len(words) and words[i + 1] in ("-include-pch", "-include"):
            skip = 3  # -Xclang -include-pch -Xclang FILE
            continue
        if word in ("-o", "-c"):
            skip = 1
            continue
        if word.startswith("-fsanitize") or word == "-Winvalid-pch":
            continue
        out.append(word)
    return out + ["-fsyntax-only", source]


def sources_of(entry):
    """The sources a compile command builds: a unity batch's includes, or the one file."""
    path = entry["file"]
    if os.path.basename(path).startswith("unity_"):
        with open(path, encoding="utf-8") as f:
            return re.findall(r'#include "([^"]+)"', f.read())
    return [path]


def suspects(tree, header, source):
    """What the source names from the shared header's reach without reaching it itself; empty when nothing."""
    shared_files, shared_system = tree.closure(header)
    own_files, own_system = tree.closure(source)
    # A test source's own header (same stem beside it) is part of it.
    text = COMMENT_OR_STRING.sub(" ", tree.read(source)[0])
    words = set(IDENTIFIER.findall(text))
    # A class a header it includes only declares may still be used whole without being named (a member's conversion
    # to a base): the shared header that defines it hid the missing include.
    for path in tree.read(source)[1]:
        words |= tree.forwarded(path)
    std_words = set(STD_NAME.findall(text))
    found = []
    for path in sorted(shared_files - own_files):
        names = tree.declared(path) & words
        if names:
            found.append(f"{os.path.basename(path)} ({', '.join(sorted(names)[:3])})")
    for name in sorted(shared_system - own_system):
        if name == "gtest/gtest.h":
            if GTEST_MACRO.search(text):
                found.append(name)
        elif SYSTEM_NAMES.get(name, set()) & std_words or SYSTEM_MACROS.get(name, set()) & words:
            found.append(f"<{name}>")
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tree = Tree([root, os.path.join(build, "generated")])
    checks, seen = [], set()
    for entry in entries:
        header = shared_header(entry["command"])
        if not header:
            continue
        for source in sources_of(entry):
            if source in seen:
                continue
            seen.add(source)
            found = suspects(tree, header, source)
            if found:
                checks.append((source, found, standalone_command(entry["command"], source), entry["directory"]))

    def compile_one(check):
        source, found, command, directory = check
        result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return source, found, result.returncode, result.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, found, status, errors in pool.map(compile_one, checks):
            if status != 0:
                failed += 1
                first = "\n".join([line for line in errors.splitlines() if "error:" in line][:5])
                print(f"{os.path.relpath(source, root)}: compiles only with the shared headers before it; it uses "
                      f"{'; '.join(found)}:\n{first}")
    print(f"standalone sources: {len(checks)} suspects compiled without the shared headers, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
