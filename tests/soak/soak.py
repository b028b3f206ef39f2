#!/usr/bin/env python3
"""Whole calls of the built door with a fault injected at a random moment of each.

Usage: soak.py TIDMRK REPO_ROOT [--short] [--seed N] [--jobs N] [--links pty,connect,stdio]
       [--only LINK:FAULT:INDEX] [--verbose]

Every call runs on its own copy of examples/ and is one of three faults on one of three links:
  links   pty      a pseudo-terminal as COM1 (DOOR_COM1), the caller on the master side
          connect  CONNECT= to a listener of this script's
          stdio    STDIO on one end of a socketpair
  faults  cut      the caller hangs up: the master or the socket closed (on TCP, half the time
                   with a reset)
          term     SIGTERM to the door
          hup      SIGHUP to the door
The caller pages through the call as bbs_caller.py does (the date, a page on, B, a page on, E),
with random pauses and the date typed in random pieces, and the fault comes at a random moment
from the first byte of the credits to the write-back: after a random count of the door's bytes,
after a random time, or as the door's new drop file appears (an inotify event) plus up to 1.5 ms.
The counts and times are drawn over what an undisturbed reference call on the same link gave.

Each call must exit 0; leave DOOR.SYS either as it was or whole as the door writes it back;
replace it at most once and never write it in place (counted from inotify events on the
directory: the door writes a new file and renames it over the old one, so every rename onto
DOOR.SYS is one write-back, which neither the inode nor the modification time could count);
leave no .DOOR.SYS.* and nothing in the monitor directory; leave the pty line's termios as it
found them (read on the slave, which this script keeps open; after a cut they cannot be read:
closing the master hangs up every descriptor of the slave, whose tcgetattr then gives EIO, the
door's restore included, so the table counts them apart); and end within 15 s of the fault.
The table lists the outcomes per link and fault; a call that failed is described below it with
its seed, so `--seed S --only LINK:FAULT:INDEX` runs it again alone (--verbose: every call).

Full counts: 200 cuts, 100 SIGTERMs and 50 SIGHUPs on each link. --short: 4, 3 and 2.
"""
import argparse
import collections
import concurrent.futures
import os
import random
import select
import shutil
import signal
import sys
import tempfile
import time

from soaklib import (IN_CREATE, Caller, DirWatch, Door, Failure, drop_outcome, leftovers,
                     old_drop_file, read_some, scratch_copy)

LINKS = ("pty", "connect", "stdio")
FULL = {"cut": 200, "term": 100, "hup": 50}
SHORT = {"cut": 4, "term": 3, "hup": 2}
SIGNALS = {"term": signal.SIGTERM, "hup": signal.SIGHUP}
OVER = 15.0      # seconds from the fault to the door's end
GIVE_UP = 40.0   # a call still running this long after its fault is killed
DATE = "01-15-96\r"
# The caller's part: each prompt and the answer to it.
PLAN = (("===> ", DATE),
        ("Press [Enter] to continue. ", "\r"),
        ("to end, or [Enter] to continue. => ", "b\r"),
        ("Press [Enter] to continue. ", "\r"),
        ("to end, or [Enter] to continue. => ", "E\r"))


class Reference:
    """What an undisturbed call on a link gave: the door's bytes and the time from the first one
    to the door's end."""

    def __init__(self, total_bytes, seconds):
        self.bytes = total_bytes
        self.seconds = seconds


def answer_pieces(rng, answer):
    """The answer cut into one to four pieces, each sent after a pause of up to 60 ms."""
    if len(answer) < 3 or rng.random() < 0.5:
        return [(answer, 0.0)]
    cuts = sorted(rng.sample(range(1, len(answer)), rng.randint(1, 3)))
    edges = [0, *cuts, len(answer)]
    return [(answer[a:b], rng.uniform(0, 0.06)) for a, b in zip(edges, edges[1:])]


class Call:
    """One call, its fault and its outcome."""

    def __init__(self, tidmrk, root, parent, link, fault, index, seed, reference):
        self.tidmrk, self.root, self.link, self.fault, self.index = tidmrk, root, link, fault, index
        self.name = f"{link}:{fault}:{index}"
        self.rng = random.Random(f"{seed}:{self.name}")
        self.work = os.path.join(parent, self.name.replace(":", "-"))
        rng = self.rng
        self.moment = rng.choices(("bytes", "time", "write"), weights=(4, 4, 2))[0]
        self.at_bytes = rng.randint(1, reference.bytes) if reference else None
        self.thinks = [rng.uniform(0, 0.25) for _ in PLAN]
        self.pieces = [answer_pieces(rng, answer) for _, answer in PLAN]
        # The reference call made no pauses: this call should last that long plus its own.
        pauses = sum(self.thinks) + sum(gap for pieces in self.pieces for _, gap in pieces)
        self.at_time = rng.uniform(0, reference.seconds + pauses) if reference else None
        self.write_delay = rng.uniform(0, 0.0015)
        self.reset = link == "connect" and rng.random() < 0.5
        if reference is None:  # the reference call answers at once, in one piece each
            self.thinks = [0.0] * len(PLAN)
            self.pieces = [[(answer, 0.0)] for _, answer in PLAN]
        self.reference_only = reference is None
        self.result = {}

    def describe(self):
        if self.reference_only:
            return "no fault"
        where = {"bytes": f"after {self.at_bytes} bytes", "time": f"{self.at_time:.3f}s after the first byte",
                 "write": f"{self.write_delay * 1000:.2f}ms after the new drop file appeared"}[self.moment]
        style = " (reset)" if self.reset and self.fault == "cut" else ""
        return f"{self.fault}{style} {where}"

    def run(self):
        scratch_copy(self.root, os.path.dirname(self.work), os.path.basename(self.work))
        watch = DirWatch(self.work)
        door = None
        r = self.result
        try:
            door = Door(self.link, self.tidmrk, self.work)
            self.drive(door, watch)
            r["exit"] = door.returncode
            watch.read()
            r["drop"] = drop_outcome(self.work, old_drop_file(self.root))
            r["writes"] = watch.replacements("DOOR.SYS")
            r["in_place"] = watch.in_place_writes("DOOR.SYS")
            r["overflow"] = watch.overflowed
            r["temps"], r["stray"] = leftovers(self.work)
            r["termios"] = door.termios_changed()
            r["stderr"] = door.stderr_text().strip()
        except Failure as failure:
            r.setdefault("exit", None)
            r["error"] = str(failure)
        finally:
            if door is not None:
                door.close()
            watch.close()
        r["problems"] = self.problems()
        if not r["problems"]:
            shutil.rmtree(self.work, ignore_errors=True)
        return self

    def drive(self, door, watch):
        """The caller's side until the door ends (or is given up on); the fault on the way."""
        caller = Caller(door)
        r = self.result
        start = time.monotonic()
        first_byte = None
        fault_at = None
        step = 0            # the next prompt of PLAN to wait for
        sending = []        # (when, bytes) still to go out
        fault_due = None    # when the fault goes in, once its moment is known
        r["landed"] = False
        while door.poll() is None:
            now = time.monotonic()
            if now - (fault_at or start) > GIVE_UP:
                r["hung"] = True
                door.kill()
                break
            fds = [watch.fd]
            if door.fd is not None and not caller.closed:
                fds.append(door.fd)
            wait = 0.005
            if fault_due is not None and fault_at is None:
                wait = max(0.0, min(wait, fault_due - now))
            ready = read_ready(fds, wait)
            now = time.monotonic()
            if watch.fd in ready:
                created = [n for m, n in watch.read() if m & IN_CREATE and n.startswith(".DOOR.SYS.")]
                if created and self.moment == "write" and fault_due is None:
                    fault_due = now + self.write_delay
            if door.fd is not None and door.fd in ready and not caller.closed:
                limit = 65536
                if fault_at is None and self.moment == "bytes" and not self.reference_only:
                    limit = max(1, min(limit, self.at_bytes - len(caller.raw)))
                data = read_some(door.fd, 0, limit)
                if data is None:
                    caller.closed = True
                elif data:
                    caller.raw += data
                    if first_byte is None:
                        first_byte = now
            # The caller answers each prompt after its pause.
            if step < len(PLAN) and (fault_at is None or self.fault != "cut"):
                prompt = PLAN[step][0].encode()
                at = caller.plain().find(prompt, caller.seen)
                if at >= 0:
                    caller.seen = at + len(prompt)
                    when = now + self.thinks[step]
                    for piece, gap in self.pieces[step]:
                        when += gap
                        sending.append((when, piece.encode()))
                    step += 1
            while sending and sending[0][0] <= now and door.fd is not None and not caller.closed:
                try:
                    os.write(door.fd, sending.pop(0)[1])
                except OSError:
                    caller.closed = True
            if self.reference_only or fault_at is not None:
                continue
            if fault_due is None:
                if self.moment == "bytes" and len(caller.raw) >= self.at_bytes:
                    fault_due = now
                elif self.moment == "time" and first_byte is not None and now - first_byte >= self.at_time:
                    fault_due = now
            if fault_due is not None and now >= fault_due:
                watch.read()
                # Between the new file's appearance and its rename over DOOR.SYS.
                r["mid_write"] = (watch.count(IN_CREATE, prefix=".DOOR.SYS.") > 0
                                  and watch.replacements("DOOR.SYS") == 0)
                fault_at = time.monotonic()
                if door.poll() is not None:
                    break  # the door was through first: no fault for this call
                if self.fault == "cut":
                    door.cut(reset=self.reset)
                    r["landed"] = True
                else:
                    r["landed"] = door.signal(SIGNALS[self.fault])
        ended = time.monotonic()
        r["bytes"] = len(caller.raw)
        r["seconds"] = ended - (first_byte or start)
        r["after_fault"] = ended - (fault_at or start)
        r["over"] = r.get("hung", False) or r["after_fault"] > OVER

    def problems(self):
        r = self.result
        found = []
        if "error" in r:
            return [r["error"]]
        if r["exit"] != 0:
            found.append(f"exit code {r['exit']}")
        if r["drop"] not in ("old", "new"):
            found.append(f"DOOR.SYS {r['drop']}")
        if r["writes"] > 1:
            found.append(f"DOOR.SYS replaced {r['writes']} times")
        if r["in_place"]:
            found.append(f"DOOR.SYS written in place ({r['in_place']} events)")
        if r["drop"] == "new" and r["writes"] == 0 and not r["overflow"]:
            found.append("DOOR.SYS changed without a rename")
        if r["temps"]:
            found.append(f"temporary files left: {r['temps']}")
        if r["stray"]:
            found.append(f"files left: {r['stray']}")
        if r["termios"] is True:
            found.append("the pty line's settings were not put back")
        if r["over"]:
            found.append(f"over {OVER:.0f}s ({'killed' if r.get('hung') else round(r['after_fault'], 1)})")
        if self.reference_only and r["drop"] != "new":
            found.append("the undisturbed call did not write DOOR.SYS back")
        return found


def read_ready(fds, timeout):
    ready, _, _ = select.select(fds, [], [], timeout)
    return ready


COLUMNS = ("calls", "landed", "mid-write", "exit 0", "old", "new", "broken", ">1 write", "in place",
           "temp left", "stray left", "termios", "over 15s")


def table_row(calls):
    def n(test):
        return sum(1 for c in calls if "error" not in c.result and test(c.result))
    errors = sum(1 for c in calls if "error" in c.result)
    return (len(calls), n(lambda r: r["landed"]), n(lambda r: r["landed"] and r.get("mid_write", False)),
            n(lambda r: r["exit"] == 0), n(lambda r: r["drop"] == "old"),
            n(lambda r: r["drop"] == "new"), n(lambda r: r["drop"] not in ("old", "new")) + errors,
            n(lambda r: r["writes"] > 1), n(lambda r: r["in_place"] > 0), n(lambda r: bool(r["temps"])),
            n(lambda r: bool(r["stray"])),
            termios_cell(calls),
            n(lambda r: r["over"]) + errors)


def termios_cell(calls):
    """Calls whose pty settings changed, of those whose settings could still be read."""
    if calls[0].link != "pty":
        return "-"
    states = [c.result.get("termios") for c in calls if "error" not in c.result]
    readable = [s for s in states if s != "unreadable"]
    return f"{sum(1 for s in readable if s is True)}/{len(readable)}"


def print_table(calls):
    groups = collections.OrderedDict()
    for c in calls:
        groups.setdefault((c.link, c.fault), []).append(c)
    head = f"{'link':8} {'fault':5} " + " ".join(f"{c:>10}" for c in COLUMNS)
    print(head)
    print("-" * len(head))
    for (link, fault), group in groups.items():
        print(f"{link:8} {fault:5} " + " ".join(f"{v:>10}" for v in table_row(group)))


def reference_call(tidmrk, root, parent, link, seed):
    call = Call(tidmrk, root, parent, link, "none", 0, seed, None).run()
    if call.result["problems"]:
        raise Failure(f"the undisturbed call on {link} failed: {'; '.join(call.result['problems'])}")
    return Reference(call.result["bytes"], call.result["seconds"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tidmrk")
    parser.add_argument("root")
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--links", default=",".join(LINKS))
    parser.add_argument("--only", default=None, help="LINK:FAULT:INDEX, one call again")
    parser.add_argument("--verbose", action="store_true", help="a line for every call")
    args = parser.parse_args()
    tidmrk = os.path.realpath(args.tidmrk)
    root = os.path.realpath(args.root)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print(f"seed {seed}", flush=True)
    counts = SHORT if args.short else FULL
    links = args.links.split(",")
    parent = tempfile.mkdtemp(prefix="tidmrk-soak-")
    try:
        references = {link: reference_call(tidmrk, root, parent, link, seed) for link in links}
    except Failure as failure:
        print(f"FAIL: {failure} (kept in {parent})")
        return 1
    for link, ref in references.items():
        print(f"reference call on {link}: {ref.bytes} bytes in {ref.seconds:.2f}s", flush=True)
    calls = [Call(tidmrk, root, parent, link, fault, i, seed, references[link])
             for link in links for fault, count in counts.items() for i in range(count)]
    if args.only:
        calls = [c for c in calls if c.name == args.only]
    began = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        done = list(pool.map(lambda c: c.run(), calls))
    print(f"{len(done)} calls in {time.monotonic() - began:.0f}s with {args.jobs} at a time\n")
    if args.verbose:
        for c in done:
            r = c.result
            print(f"{c.name:16} {c.describe():50} landed={r.get('landed')} exit={r.get('exit')} "
                  f"drop={r.get('drop')} bytes={r.get('bytes')} {r.get('after_fault', 0):.2f}s")
    print_table(done)
    print("landed: the fault came while the door ran; mid-write: after its new drop file appeared and "
          "before the rename; termios: changed/readable")
    failed = [c for c in done if c.result["problems"]]
    old = [c for c in done if c.result.get("drop") == "old"]
    notes = collections.Counter(c.result.get("stderr") for c in done if c.result.get("stderr"))
    if old:
        print(f"\nnote: {len(old)} calls left DOOR.SYS as it was, e.g. {old[0].name} ({old[0].describe()})")
    for text, times in notes.items():
        print(f"note: {times} calls said on standard error: {text[:300]!r}")
    unreadable = [c for c in done if c.result.get("termios") == "unreadable"]
    if unreadable:
        kinds = sorted({c.fault for c in unreadable})
        print(f"note: the pty's settings could not be read after {len(unreadable)} calls ({', '.join(kinds)}): "
              "a closed master hangs up every descriptor of the slave")
    for c in failed:
        print(f"\nFAIL {c.name} (seed {seed}, {c.describe()}): {'; '.join(c.result['problems'])}")
        print(f"  kept in {c.work}")
    if not failed:
        shutil.rmtree(parent, ignore_errors=True)
        print("\nall calls passed")
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
