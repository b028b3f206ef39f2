#!/usr/bin/env python3
"""A remote caller paging through binkd's rotated log, for binkd_logs.sh.

Usage: binkd_calls.py TIDMRK WORKDIR LOG

WORKDIR holds TIDMRK.CFG (line 5 names LOG) and DOOR.SYS; LOG has its rotated files beside it
(LOG.1, LOG.2.gz, ...). Each call answers the date prompt and pages to the end with Enter. What
the caller gets is checked against the log itself: from the first line of the day, wherever it
lies, every line that is not empty, in order, cut at 78 columns, in the colour of its mark.
"""
import glob
import gzip
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs_caller  # noqa: E402  (the modem's side of a call on a pty)
from bbs_caller import Failure  # noqa: E402

SGR = re.compile(rb"\x1b\[([0-9;]*)m")
OTHER_ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
BINKD_LINE = re.compile(rb"^[ +\-!?] \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d \[")
# binkd's marks in the door's colours, as an ANSI caller gets them.
MARK_COLOURS = {ord("+"): b"1;36;40", ord("-"): b"1;32;40", ord("!"): b"1;31;40", ord("?"): b"1;31;40",
                ord(" "): b"0;37;40"}
PROMPTS = (b"to end, or [Enter] to continue. => ", b"Press [Enter] to continue. ", b"to end. => ")


def rotated_set(log):
    """The log's files oldest first, as logrotate numbered them."""
    def number(path):
        return int(path[len(log) + 1:].split(".")[0])
    rotated = [p for p in glob.glob(log + ".*") if re.fullmatch(r"\d+(\.gz)?", p[len(log) + 1:])]
    return sorted(rotated, key=number, reverse=True) + [log]


def file_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        return f.read().split(b"\n")


def expected_entries(log, day):
    """The entries of a date: from the first line with it at columns 3-8, the lines not empty."""
    entries, found, where = [], False, []
    for path in rotated_set(log):
        for line in file_lines(path):
            found = found or line[2:8] == day.encode()
            if found and line:
                entries.append(line)
                where.append(path)
    return entries, where


def shown_entries(raw):
    """(colour, text) of each binkd line the caller got, the colour in force at its start."""
    shown, colour, text, line_colour = [], b"", b"", None
    raw = OTHER_ESCAPE.sub(lambda m: m.group(0) if m.group(0).endswith(b"m") else b"", raw).replace(b"\x0c", b"")
    at = 0
    while at < len(raw):
        m = SGR.match(raw, at)
        if m:
            colour = m.group(1)
            at = m.end()
            continue
        if raw.startswith(b"\r\n", at):
            if BINKD_LINE.match(text):
                shown.append((line_colour, text))
            text, line_colour = b"", None
            at += 2
            continue
        if line_colour is None:
            line_colour = colour
        text += raw[at:at + 1]
        at += 1
    return shown


def check_screens(raw, count):
    """Each screen of the list: 21 entries (fewer on the last), nothing else, an empty row, the
    prompt; so no empty line of the log took a row."""
    plain = bbs_caller.ANSI.sub(b"", raw)
    # A screen ends at its prompt and the Enter's echo.
    screens = [s.removesuffix(b"\r\n") for s in plain.split(b"\x0c")]
    screens = [s for s in screens if s.endswith(PROMPTS[0]) or s.endswith(PROMPTS[1])]
    sizes = []
    for screen in screens:
        rows = screen.split(b"\r\n")
        entries = rows[:-2]
        if rows[-2] != b"" or not all(BINKD_LINE.match(row) for row in entries):
            raise Failure(f"a screen holds more than entries: {rows[:3]!r}...{rows[-3:]!r}")
        sizes.append(len(entries))
    if sum(sizes) != count or any(size != 21 for size in sizes[:-1]):
        raise Failure(f"screens of {sizes} entries for {count}")


def wait_any(line, door, texts):
    """Waits for the first of texts after what was matched; returns the one that came."""
    deadline = time.monotonic() + bbs_caller.STEP_SECONDS
    while True:
        plain = line.plain()
        found = [(plain.find(t, line.seen), t) for t in texts if plain.find(t, line.seen) >= 0]
        if found:
            at, text = min(found)
            line.seen = at + len(text)
            return text
        if door.poll() is not None and not line.pump(0.2):
            raise Failure(f"door ended (code {door.returncode}) at {plain[-200:]!r}")
        if time.monotonic() > deadline:
            raise Failure(f"no prompt within {bbs_caller.STEP_SECONDS}s; last bytes: {plain[-300:]!r}")
        line.pump(0.2)


def call(tidmrk, work, answer, page):
    """One call: the date answer, then page(line, door); the door must end with code 0."""
    master, slave = os.openpty()
    door = bbs_caller.start_door(tidmrk, work, os.ttyname(slave))
    line = bbs_caller.Line(master)
    try:
        line.expect("===> ", door)
        line.send(answer + "\r")
        page(line, door)
        if door.wait(timeout=bbs_caller.STEP_SECONDS) != 0:
            raise Failure(f"exit code {door.returncode}")
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        os.close(master)
        os.close(slave)
    return line.raw


def page_to_the_end(line, door):
    screens = 0
    while wait_any(line, door, PROMPTS) != PROMPTS[2]:
        screens += 1
        line.send("\r")
    line.send("\r")  # at the re-display question: end
    line.expect("Returning you to Harbour Light BBS", door)
    return screens


def check_day(tidmrk, work, log, day, month_day, only_live=False):
    expected, where = expected_entries(log, day)
    if not expected:
        raise Failure(f"the log set has no {day}: the mail days did not run")
    if only_live and set(where) != {log}:
        raise Failure(f"{day} is not only in the live file: {sorted(set(where))}")
    if not only_live and not where[0].endswith(".gz"):
        raise Failure(f"{day} does not begin in a compressed file: {where[0]}")
    raw = call(tidmrk, work, month_day, page_to_the_end)
    shown = shown_entries(raw)
    texts = [text for _, text in shown]
    want = [entry[:78] for entry in expected]
    if texts != want:
        first = next((i for i, (a, b) in enumerate(zip(texts, want)) if a != b), min(len(texts), len(want)))
        raise Failure(f"{day}: {len(texts)} entries shown, {len(want)} in the log; first difference at "
                      f"{first}: {texts[first:first + 1]!r} against {want[first:first + 1]!r}")
    check_screens(raw, len(want))
    for colour, text in shown:
        if colour != MARK_COLOURS[text[0]]:
            raise Failure(f"{day}: {text!r} in colour {colour!r}, not {MARK_COLOURS[text[0]]!r}")
    marks = {text[0:1] for text in texts}
    print(f"ok: {day} from {os.path.basename(where[0])}: {len(texts)} entries in order, marks {sorted(marks)}")
    return marks


def check_no_activity(tidmrk, work, log):
    # A day with no line in any file (the real date a signal line carries is avoided too).
    days = [d for d in range(4, 29) if not expected_entries(log, f"{d:02d} Dec")[0]]
    day = days[0]

    def page(line, door):
        line.expect(f"There was no activity in {log} for Dec {day:02d}", door)
        line.expect("Press [Enter] to continue. ", door)
        line.send("\r")
        line.expect("Returning you to Harbour Light BBS", door)
    call(tidmrk, work, f"12-{day:02d}-2026", page)
    print(f"ok: Dec {day:02d}: no activity")


def main():
    tidmrk, work, log = sys.argv[1:4]
    try:
        marks = check_day(tidmrk, work, log, "02 Dec", "12-02-2026")
        if not {b"+", b"-", b"?", b"!", b" "} <= marks:
            raise Failure(f"the paged days lack a mark: {sorted(marks)}")
        check_day(tidmrk, work, log, "07 Dec", "12-07-2026", only_live=True)
        check_no_activity(tidmrk, work, log)
    except Failure as failure:
        sys.stderr.write(f"FAIL: {failure}\n")
        out = os.path.join(work, "door.out")
        if os.path.exists(out):
            with open(out, "rb") as f:
                sys.stderr.write(f"door output: {f.read()[-2000:]!r}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
