#!/usr/bin/env python3
"""Whole calls of the door on mail logs that are huge, shapeless or changing under it.

Usage: logs.py TIDMRK REPO_ROOT [--short] [--only NAME]

Configuration line 5 names FD.LOG in each call's copy of examples/; the caller asks for
01-15-96 on standard I/O (a socketpair) and pages to the end. FD.LOG is replaced by:
  sparse      a sparse file of 4 GB and more (truncate): the example day's first lines at the
              start, three lines after the hole at the end; the hole's NULs count as absent, so
              the caller gets the start's entries and the end's
  no-ends     64 MB (--short 16 MB) of text with no CR and no LF that begins with the day's
              header: one line, of which the caller gets the first 78 columns
  no-ends-other  the same without the day's header: "no activity"
  appended    another day's lines and a hole to 2 GB (--short 256 MB), and a writer thread
              that appends the asked-for day, a line at a time, from the moment the door has
              read past 64 KB until it closes the file (or 20,000 lines): the entries, with
              the appended lines the door reached
  deleted     a 2 GB (--short 256 MB) sparse log like the first, deleted once the door has read
              past 64 KB: the door reads on from its open file, so the entries with the end's
              lines
  truncated   the same log cut to nothing at that moment (a rotation): the entries read so far
  missing     no FD.LOG at all: the "Cannot find" screen
Each: the call goes on to its normal end (exit 0, DOOR.SYS written back), the door's peak
resident memory (VmHWM from /proc while it runs) stays under 8 MB, and the caller gets a clear
outcome, the one named above. The table gives the scan's time (answer to first screen), the
peak and the outcome; where a moment mattered, the door's read position at it.
"""
import argparse
import os
import random
import re
import shutil
import sys
import tempfile
import threading
import time

from soaklib import Caller, Door, Failure, drop_outcome, old_drop_file, sanitized, scratch_copy

MEMORY_LIMIT_KB = 8 * 1024
GiB = 1024 ** 3
# Seconds from the answer to the first screen (five times that under a sanitizer): only a hang
# fails this.
SCAN_BOUND = 120.0
BOARD = "Harbour Light BBS"
HEADER = b"----------  Mon 15 Jan 96, Quayside Mail 1.40"
AFTER_GAP = [b"+ 23:58:01  After the gap, entry one", b"+ 23:58:02  After the gap, entry two",
             b"- 23:59:59  After the gap, the last entry"]
# Known faults, each found by a case here and reported; the short form expects them to fail.
KNOWN = {}


def start_lines(root):
    """The example's first ten lines (its first day begins at line 1), each ended by CR LF."""
    with open(os.path.join(root, "examples", "FD.LOG"), "rb") as f:
        lines = f.read().split(b"\r\n")
    if not lines[0].startswith(HEADER):
        raise Failure("examples/FD.LOG no longer begins with the 15 Jan 96 header")
    return b"\r\n".join(lines[:10]) + b"\r\n"


def sparse_log(path, root, size):
    with open(path, "wb") as f:
        f.write(start_lines(root))
        f.truncate(size)
        f.seek(size)
        f.write(b"\r\n".join(AFTER_GAP) + b"\r\n")


def other_day_log(path, size):
    """Another day's lines, then a hole up to size: the door is a while in it."""
    with open(path, "wb") as f:
        f.write(b"----------  Sun 14 Jan 96, Quayside Mail 1.40\r\n")
        for n in range(200):
            f.write(b"+ 03:%02d:%02d  Address: 9:999/%d using Quayside Mail 1.40\r\n" % (n // 60, n % 60, n))
        f.truncate(size)


def read_position(pid, path):
    """The door's offset in the file at path, None while it does not have the file open."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}").removesuffix(" (deleted)") != path:
                    continue
                with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                    for line in info:
                        if line.startswith("pos:"):
                            return int(line.split()[1])
            except (FileNotFoundError, ProcessLookupError):
                continue
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


def when_reading(door, path, past, action, timeout=60):
    """Runs action(position) in a thread once the door's read position in path is beyond past."""
    result = {}

    def watch():
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and door.poll() is None:
            pos = read_position(door.pid, path)
            if pos is not None and pos > past:
                result["position"] = pos
                action(pos, result)
                return
            time.sleep(0.0005)
        result["missed"] = True

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread, result


def appender(door, path):
    """Appends the asked-for day's lines while the door has the log open."""
    def act(pos, result):
        fd = os.open(path, os.O_WRONLY | os.O_APPEND)
        lines = 0
        try:
            os.write(fd, b"\r\n" + HEADER + b"\r\n")
            while lines < 20000 and (lines % 100 or read_position(door.pid, path) is not None):
                stamp = (lines // 60 % 60, lines % 60, lines)
                os.write(fd, b"+ 12:%02d:%02d  Appended while read, line %d\r\n" % stamp)
                lines += 1
                time.sleep(0.0002)
        finally:
            os.close(fd)
        result["appended"] = lines
    return act


OUTCOMES = {
    "entries": HEADER,
    "no activity": b"There was no activity in FD.LOG for Jan 15",
    "cannot find": b"Cannot find FD.LOG",
}


def outcome_of(caller, bound):
    """Waits for the first screen after the answer; returns its kind."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        plain = caller.plain()[caller.seen:]
        for kind, text in OUTCOMES.items():
            if text in plain and b"Press [Enter] to continue." in plain:
                return kind
        if caller.closed or caller.door.poll() is not None:
            raise Failure(f"the door ended (code {caller.door.poll()}) before a screen: {plain[-300:]!r}")
        caller.pump(0.05)
    raise Failure(f"no screen within {bound:.0f}s of the answer")


def page_out(caller):
    """Answers every prompt until the door says goodbye; returns everything shown meanwhile."""
    start = caller.seen
    prompts = ((b"Press [Enter] to continue.", b"\r"), (b"to end, or [Enter] to continue. => ", b"E\r"),
               (b"[Enter] to end. => ", b"\r"))
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        plain = caller.plain()
        if f"Returning you to {BOARD}".encode() in plain[start:]:
            return plain[start:]
        found = [(plain.find(p, caller.seen), p, a) for p, a in prompts if plain.find(p, caller.seen) >= 0]
        if found:
            at, prompt, answer = min(found)
            caller.seen = at + len(prompt)
            caller.drain(0.05)
            caller.send(answer)
            continue
        if caller.closed:
            raise Failure("the line closed before the goodbye")
        caller.pump(0.05)
    raise Failure("the call did not reach its goodbye within 60 s")


class Case:
    def __init__(self, name, expected, prepare, during=None, shown=()):
        self.name, self.expected, self.prepare, self.during, self.shown = name, expected, prepare, during, shown


def cases(root, short):
    text_size = (16 if short else 64) * 1024 * 1024
    hole = (256 if short else 2048) * 1024 * 1024
    start_entry = b"* 02:22:05  Calling 9:999/10 (Harbour Point)"

    def no_ends(header):
        def prepare(path):
            rng = random.Random(5)
            words = [b"CONNECT", b"Calling", b"9:999/10", b"Sent", b"cps", b"Dialing", b"files"]
            chunk = b" ".join(rng.choice(words) for _ in range(200000)) + b" "
            with open(path, "wb") as f:
                f.write(header)
                while f.tell() < text_size:
                    f.write(chunk)
        return prepare

    def vanish(how):
        def during(door, path):
            def act(pos, result):
                if how == "delete":
                    os.unlink(path)
                else:
                    os.truncate(path, 0)
            return when_reading(door, path, 64 * 1024, act)
        return during

    return [
        Case("sparse", "entries", lambda p: sparse_log(p, root, 4 * GiB + 12345),
             shown=(start_entry, AFTER_GAP[-1])),
        Case("no-ends", "entries", no_ends(HEADER + b" "), shown=(HEADER,)),
        Case("no-ends-other", "no activity", no_ends(b"+ 02:22:37  Address: 9:999/10 ")),
        Case("appended", "entries", lambda p: other_day_log(p, hole),
             during=lambda door, path: when_reading(door, path, 64 * 1024, appender(door, path)),
             shown=(HEADER, b"Appended while read, line 0")),
        Case("deleted", "entries", lambda p: sparse_log(p, root, hole), during=vanish("delete"),
             shown=(start_entry, AFTER_GAP[-1])),
        Case("truncated", "entries", lambda p: sparse_log(p, root, hole), during=vanish("truncate"),
             shown=(start_entry,)),
        Case("missing", "cannot find", lambda p: os.unlink(p)),
    ]


def run_case(case, args, parent):
    work = scratch_copy(args.root, parent, case.name)
    path = os.path.join(work, "FD.LOG")
    case.prepare(path)
    report = {}
    door = Door("stdio", args.tidmrk, work)
    try:
        caller = Caller(door)
        caller.expect("===> ")
        caller.drain(0.1)
        watcher = None
        if case.during:
            watcher = case.during(door, path)
        caller.send("01-15-96\r")
        asked = time.monotonic()
        kind = outcome_of(caller, SCAN_BOUND * (5 if args.sanitized else 1))
        report["scan_s"] = time.monotonic() - asked
        report["outcome"] = kind
        shown = page_out(caller)
        if watcher is not None:
            thread, result = watcher
            thread.join(30)
            report.update(result)
        if report.get("missed"):
            raise Failure("the door was through the log before the moment for the change came")
        expected = case.expected if isinstance(case.expected, tuple) else (case.expected,)
        if kind not in expected:
            raise Failure(f"the caller got {kind!r}, not {' or '.join(expected)}")
        for text in case.shown:
            if text[:78] not in shown:
                raise Failure(f"the caller never got {text[:78]!r}")
        if case.name == "truncated" and AFTER_GAP[-1] in shown:
            raise Failure("the lines after the gap were shown although the log had been cut before them")
        if kind == "entries" and "appended" in report:
            report["shown_appended"] = len(re.findall(rb"Appended while read, line \d+", shown))
        if door.wait(15) is None:
            raise Failure("the door did not end within 15 s of the goodbye")
        report["peak_kb"] = door.peak_kb()
        if door.returncode != 0:
            raise Failure(f"exit code {door.returncode}")
        if drop_outcome(work, old_drop_file(args.root)) != "new":
            raise Failure("DOOR.SYS was not written back")
        if report["peak_kb"] >= MEMORY_LIMIT_KB and not args.sanitized:
            raise Failure(f"peak memory {report['peak_kb']} KB")
        shutil.rmtree(work, ignore_errors=True)
    except Failure as failure:
        report["failure"] = str(failure)
        report["kept"] = work
        report.setdefault("peak_kb", door.peak_kb())
    finally:
        door.close()
        # The sparse and text logs are large; a failed case keeps its directory for a look, but
        # not the log.
        if os.path.exists(path) and os.path.getsize(path) > 1024 * 1024:
            os.unlink(path)
    return report


def describe(report):
    parts = [report.get("outcome", "-")]
    if "position" in report:
        parts.append(f"at byte {report['position']}")
    if "appended" in report:
        parts.append(f"{report['appended']} lines appended")
    if "shown_appended" in report:
        parts.append(f"{report['shown_appended']} of them on the pages the caller saw")
    if report.get("missed"):
        parts.append("the moment never came")
    return ", ".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tidmrk")
    parser.add_argument("root")
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--only", default=None)
    args = parser.parse_args()
    args.tidmrk = os.path.realpath(args.tidmrk)
    args.root = os.path.realpath(args.root)
    args.sanitized = sanitized(args.tidmrk)
    if args.sanitized:
        print("note: a sanitizer build: the memory bound is not asserted, and the known faults it "
              "finds are not expected")
    parent = tempfile.mkdtemp(prefix="tidmrk-logs-")
    failures = 0
    print(f"{'case':14} {'scan':>8} {'peak KB':>8}  outcome")
    for case in cases(args.root, args.short):
        if args.only and case.name != args.only:
            continue
        if case.name == "sparse" and args.sanitized and args.short:
            # Some ten times slower there: 4 GB would take minutes. The plain build's short form
            # and the full form read it.
            print(f"{case.name:14} skipped in the short form of a sanitizer build (4 GB takes minutes there)")
            continue
        report = run_case(case, args, parent)
        line = (f"{case.name:14} {report.get('scan_s', 0):7.2f}s {report.get('peak_kb', 0):8}  "
                f"{describe(report)}")
        known = None if args.sanitized else KNOWN.get(case.name)
        if "failure" in report:
            if known and args.short:
                print(f"{line}: expected failure (known fault: {known}): {report['failure']}")
                continue
            failures += 1
            print(f"{line}: FAIL: {report['failure']}" + (f"\n    known fault: {known}" if known else "")
                  + f"\n    kept in {report['kept']}")
        elif known and args.short:
            failures += 1
            print(f"{line}: FAIL: passed, but is marked as a known fault: update KNOWN")
        else:
            print(f"{line}: ok")
    if failures == 0:
        shutil.rmtree(parent, ignore_errors=True)
        print("all log cases passed")
        return 0
    print(f"{failures} failed")
    return 1


if __name__ == "__main__":
    sys.exit(main())
