#!/usr/bin/env python3
"""Checks the files make-seed.py writes without captures: the same plan gives
the same bytes, every recording row has its entry in the manifest, and the web
chat transcripts keep the transcript format (one element, then exactly one
separator character)."""

import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_SEED = os.path.join(ROOT, "testpeer", "data", "make-seed.py")

SENDER = r'<s t="(\d+)" s="(\d+)" n="((?:(?!" ).)*)" l="((?:\d+\.\d+)|<Invalid TID>)"/>'
ELEMENT = re.compile(
    r'<m v="1">' + SENDER + r'<b t="(\d+)"(?:(?: s="(\d+)"></b>)|(?:>(.*?)</b>))</m>(.)', re.S)

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what)
    if not condition:
        failures.append(what)


def make_seed(out_dir):
    subprocess.run([sys.executable, MAKE_SEED, out_dir], check=True, stdout=subprocess.DEVNULL)


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def check_transcript(path):
    content = read(path)
    position, messages = 0, []
    while position < len(content):
        match = ELEMENT.match(content, position)
        if not match:
            check(False, "%s: element at byte %d" % (os.path.basename(path), position))
            return
        messages.append(match)
        position = match.end()
    times = [int(m.group(5)) for m in messages]
    name = os.path.basename(path)
    check(len(messages) >= 5, "%s: %d messages" % (name, len(messages)))
    check(times == sorted(times), "%s: messages in time order" % name)
    check(all(m.group(8) in "\n " for m in messages), "%s: one separator after each element" % name)
    check(content.endswith("\n"), "%s: ends with a line end" % name)
    return times


def main():
    with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
        make_seed(first)
        make_seed(second)
        for name in ("seed.sql", "accounts.sql", "manifest.json", "recordings"):
            if name == "recordings":
                same = all(read(os.path.join(first, name, f), "rb") == read(os.path.join(second, name, f), "rb")
                           for f in os.listdir(os.path.join(first, name)))
            else:
                same = read(os.path.join(first, name), "rb") == read(os.path.join(second, name), "rb")
            check(same, "%s is the same on every run" % name)

        seed = read(os.path.join(first, "seed.sql"))
        rows = re.findall(r"^\((\d+), (\d+), ([01]), ([01]), ([01]), '([^']+)', .*?, (\d+), '([^']+)',", seed, re.M)
        recordings = json.loads(read(os.path.join(first, "manifest.json")))["recordings"]
        check(len(rows) == len(recordings) and len(rows) >= 40, "%d call rows, one per manifest entry" % len(rows))
        by_crid = {r["CRID"]: r for r in recordings}
        check(all(int(row[0]) in by_crid and by_crid[int(row[0])]["file"] == "recordings/" + row[7]
                  and by_crid[int(row[0])]["Duration"] == int(row[6]) for row in rows),
              "rows and manifest agree on CRID, file and duration")
        check(len({row[5][:10] for row in rows}) >= 5, "calls over several days")

        chats = [r for r in recordings if r["kind"] == "chat"]
        check(len(chats) == 2, "two web chats")
        for chat in chats:
            times = check_transcript(os.path.join(first, chat["file"]))
            if times:
                check(times[-1] - times[0] == chat["Duration"], "%s: duration is the transcript's span" % chat["file"])

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all seed file checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
