#!/usr/bin/env python3
"""The wait check that ./test.sh runs beside the layer check.

The main thread never waits for another thread. Every wait primitive in the engine and the game (a join, a
condition wait, a future's wait or get) is therefore either guarded, its function calling
MainThread::requireMayWait before it (so that a new main-thread caller fails in the sanitized tests), or it runs on a
thread of its own or cannot wait, and is listed below with why. A wait that is neither fails the check, naming file
and line: a new wait is looked at once, when it is written, rather than found in a frozen frame.

Usage: check-waits.py [--list] [ROOT]  (ROOT defaults to the checkout holding this script; --list prints each wait
with its verdict)
"""

import os
import re
import sys

FOLDERS = ("kaframework", "common", "game")
SOURCE_SUFFIXES = (".h", ".cpp")
PRIMITIVE = re.compile(r"(?:\.|->)join\(\)|(?:\.|->)wait\(|\bwait_for\(|\bwait_until\(|\bwaitpid\([^)]*,\s*0\)")
FUTURE_DECLARATION = re.compile(r"std::(?:shared_)?future<.*>\s+(\w+)\s*[;={]")
GUARD = "requireMayWait"
# Waits that run on a thread of their own, or that cannot wait: (file, text of the line) -> why.
LISTED = {
    ("kaframework/ios/TaskQueue.cpp", "condition_.wait("): "the queue's worker waiting for its next task",
    ("kaframework/helpers/Analytics/AnalyticsSink.cpp", "batchReady_.wait_for("):
        "the sink's worker letting a batch gather",
    ("kaframework/media/MoviePlayer.cpp", "room.wait("): "the movie's decoder waiting for room ahead",
    ("kaframework/media/MovieStream.cpp", "arrived_.wait_for("): "the decoder's read waiting for a download's bytes",
    ("kaframework/core/platform/CloudKeyValueStore.cpp", "workWake_.wait_for("):
        "the cloud store's thread waiting for its next task or poll",
    ("kaframework/core/platform/CloudKeyValueStore.cpp", "workWake_.wait("):
        "the cloud store's thread waiting for its next task",
    ("kaframework/ios/Threads.cpp", "held->join()"): "the joiner's thread ending a stopped thread",
    ("common/classes/Local/General/ServerConfig/Configuration.cpp", "cacheRead_.wait_for(std::chrono::seconds(0))"):
        "a look whether the cache read is done, with no time to wait",
    ("common/classes/Local/General/ServerConfig/Configuration.cpp", "*cacheRead_.get()"):
        "taken only once the look above found the read done",
}


def function_start(lines, index):
    """The index of the line that opens the function holding line index (a line at column 0 ending in '{')."""
    for i in range(index, -1, -1):
        line = lines[i]
        if line and not line[0].isspace() and line.rstrip().endswith("{") and not line.startswith(("namespace",
                                                                                                       "class",
                                                                                                       "struct")):
            return i
    return 0


def waits_in(path, relative):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    futures = set()
    # A source's futures may be declared in its header.
    header = os.path.splitext(path)[0] + ".h"
    declared = lines
    if path.endswith(".cpp") and os.path.exists(header):
        with open(header, encoding="utf-8") as f:
            declared = declared + f.read().split("\n")
    for line in declared:
        for name in FUTURE_DECLARATION.findall(line):
            futures.add(name)
    future_use = re.compile(r"\b(?:%s)(?:\.|->)(?:get|wait)\(" % "|".join(sorted(futures))) if futures else None
    found = []
    for index, line in enumerate(lines):
        code = line.split("//", 1)[0]
        if not PRIMITIVE.search(code) and not (future_use and future_use.search(code)):
            continue
        text = code.strip()
        start = function_start(lines, index)
        guarded = any(GUARD in lines[i] for i in range(start, index))
        reason = None
        for (where, snippet), why in LISTED.items():
            if where == relative and snippet in text:
                reason = why
        found.append((relative, index + 1, text, guarded, reason))
    return found


def main(argv):
    listing = "--list" in argv
    args = [a for a in argv if a != "--list"]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = 0
    for folder in FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                for where, number, text, guarded, reason in waits_in(path, relative):
                    if guarded:
                        verdict = "guarded (requireMayWait)"
                    elif reason:
                        verdict = "listed: " + reason
                    else:
                        verdict = None
                        failures += 1
                        print("%s:%d: a wait neither guarded by MainThread::%s nor listed with why: %s"
                              % (where, number, GUARD, text))
                    if listing and verdict:
                        print("%s:%d: %s -- %s" % (where, number, text, verdict))
    if failures:
        print("check-waits: %d wait(s) to guard or list (scripts/check-waits.py)" % failures)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
