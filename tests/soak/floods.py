#!/usr/bin/env python3
"""Floods of caller bytes at the door's prompts, on each kind of link.

Usage: floods.py TIDMRK REPO_ROOT [--short] [--seed N] [--megabytes N] [--watch TIDMRK_WATCH]
       [--only NAME]

Each case is a whole call on its own copy of examples/. At a prompt the caller sends random
bytes as fast as the link takes them (10 MB; --short 512 KB), salted with the byte sequences of
the sysop's keys (a terminal's F3 to F10, Alt-X, Alt-N and Esc, and the door's own NUL-and-scan-
code form), reading what the door sends back meanwhile; then a valid answer, and on to the
normal end of the call.
  links    pty     a pseudo-terminal as COM1, the door's own console in tmux (the sysop's screen)
           stdio   STDIO on a socketpair
           telnet  SOCKET=N on an inherited socketpair end, telnet on
           The headless links have no console: the sysop's screen there is tidmrk-watch in tmux
           (without it, or without tmux, the chat cases and the screen checks are skipped).
  prompts  date    the date prompt; the bytes hold no CR and no LF (the door takes either as
                   Enter), so the flood stays at the prompt
           page    the first page's More prompt, the same
           chat    a chat the sysop opened with F10; CRs and LFs too (a chat takes them as new
                   lines)
  telnet   iac          10 MB of telnet commands (negotiations, subnegotiations, NOPs, IAC IAC)
                        at the date prompt, the door's answers read as they come; a tenth of the
                        subnegotiations are COMPRESS2's, which the door must never take as the
                        start of compression (inflating what follows would end the call or let
                        a few bytes become megabytes of keys)
           negotiations 10 MB of DO and WILL for options the door refuses, each answered, the
                        answers read as they come
           iac-unread   the same from a client that reads nothing until the flood is over
           (these three are 10 MB in the short form too: the door takes commands fast)
           split        the door's opening offer (WILL ECHO, WILL SGA, DO SGA) seen once before
                        the prompt; then the client's agreement to it (DO ECHO, WILL SGA), a
                        subnegotiation, DO 99 and WILL 99, each split across two writes a little
                        apart: read as if whole, the agreement unanswered (answering it would
                        start a loop), the rest WONT 99 and DONT 99
           sb-cut       a subnegotiation cut short by a negotiation (WILL ECHO): DONT ECHO, and
                        nothing of its body taken as typing
           sb-long      a subnegotiation body of 1 MB, longer than the parser keeps: nothing of
                        it taken as typing
           eof-in-iac   the caller hangs up in the middle of a subnegotiation
Each case checks: the door's peak resident memory (VmHWM, read from /proc every 20 ms while it
runs and after the flood) under 8 MB; no caller byte acting as a sysop key (the status rows'
switches and exit requests unchanged, no shell started, no chat, no F8 end, the call still on
after the flood); the valid answer taken (measured from its last byte to the door's reaction,
reported; only a bound of 5 s is asserted); a normal end (exit 0, DOOR.SYS written back).
"""
import argparse
import fcntl
import os
import random
import select
import shutil
import sys
import tempfile
import time

from soaklib import (ANSI, Caller, Door, Failure, HwmSampler, TmuxDoor, cpu_seconds, door_environment,
                     door_pid_in_tmux, drop_outcome, old_drop_file, read_some, sanitized, scratch_copy,
                     status_rows)
from watch_calls import Watcher  # tests/e2e, on the path soaklib set

IAC, SB, SE, NOP, DO, DONT, WILL, WONT = 255, 250, 240, 241, 253, 254, 251, 252
ECHO, SGA = 1, 3
COMPRESS2 = 86
MEMORY_LIMIT_KB = 8 * 1024
ANSWER_BOUND = 5.0
BOARD = "Harbour Light BBS"
# What the caller would see if one of its bytes had acted as a sysop key, or had answered the
# prompt it was sent at.
SYSOP_TEXTS = (b"Sysop has exited to DOS", b"Sysop requested you return", b"Returning you to",
               b"Reading FD.LOG")
CHAT_TEXTS = (b"Sysop started chat", b"Sysop ended chat")
# Known faults, each found by a case here and reported; the short form expects them to fail.
KNOWN = {}


class ConsoleCall:
    """The door on a pty as COM1 with its own console in an 80x25 tmux pane; the caller on the
    master side. Stands in for Door: fd, poll(), wait(), peak_kb()."""

    def __init__(self, tidmrk, work):
        self.work = work
        self.fd, self.slave = os.openpty()
        env = door_environment(work)
        # The pane's environment is this process's when the tmux server starts.
        for name in ("TIDMRK_MONITOR_DIR", "COMSPEC"):
            os.environ[name] = env[name]
        self.tmux_door = TmuxDoor(tidmrk, work, os.ttyname(self.slave))
        self.pid = door_pid_in_tmux(self.tmux_door)
        self.hwm = HwmSampler(self.pid)

    def poll(self):
        return self.tmux_door.poll()

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)
        return self.tmux_door.returncode

    def peak_kb(self):
        self.hwm.sample()
        return self.hwm.peak_kb

    def screen(self):
        return self.tmux_door.screen()

    def keys(self, *keys):
        self.tmux_door.tmux("send-keys", *keys)

    def cut(self, reset=False):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def close(self):
        self.tmux_door.kill()
        self.hwm.stop()
        self.cut()
        os.close(self.slave)


class Sysop:
    """The sysop's screen and keys: the door's own console, or tidmrk-watch for a headless door."""

    def __init__(self, screen, keys):
        self.screen = screen
        self.keys = keys

    def wait_for(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        while text not in self.screen():
            if time.monotonic() > deadline:
                raise Failure(f"the sysop's screen never showed {text!r}:\n{self.screen()}")
            time.sleep(0.05)

    def status(self):
        return status_rows(self.screen())


# --- payloads ------------------------------------------------------------------------------------

# What a terminal sends for the sysop's keys (F3, F4, F5, F7, F8, F10, Alt-X, Alt-N, Esc), and
# the same keys as the door's own key codes (NUL and the scan code). Random bytes almost never
# hold them, so the floods are salted with them: a caller's bytes must stay characters.
SYSOP_KEYS = (b"\x1bOR", b"\x1bOS", b"\x1b[15~", b"\x1b[18~", b"\x1b[19~", b"\x1b[21~", b"\x1bx", b"\x1bn",
              b"\x1b", b"\x00\x3d", b"\x00\x3e", b"\x00\x3f", b"\x00\x41", b"\x00\x42", b"\x00\x44",
              b"\x00\x2d", b"\x00\x31")


def random_bytes(rng, size, cr=False):
    """size random bytes salted with sysop keys about every 500 bytes; without CR or LF unless
    asked (the door takes a lone LF as Enter too, and either would answer the prompt)."""
    data = bytearray()
    while len(data) < size:
        data += rng.randbytes(rng.randrange(1000)) + rng.choice(SYSOP_KEYS)
    data = bytes(data)
    if not cr:
        data = data.replace(b"\r", b"").replace(b"\n", b"")
    return data[:size]


def telnet_random(rng, size):
    """Random bytes for a telnet link, ended so that no command or subnegotiation is left open:
    the last bytes are no IAC, and IAC SE closes a subnegotiation the random bytes may have begun
    (outside one it is a command that does nothing)."""
    data = bytearray(random_bytes(rng, size))
    for i in range(1, 4):
        if data[-i] == IAC:
            data[-i] = 0x41
    return bytes(data) + bytes([IAC, SE])


def negotiations(rng, size):
    """size bytes of requests the door refuses and answers one by one: DO and WILL for options
    it does not have."""
    out = bytearray()
    while len(out) < size:
        out += bytes([IAC, rng.choice((DO, WILL)), rng.choice((5, 24, 31, 32, 33, 34, 36, 37, 39, 42))])
    return bytes(out[:size - size % 3])


def iac_commands(rng, size):
    """size bytes of telnet commands: negotiations for any option, NOPs, IAC IAC (a data 255),
    and subnegotiations of up to 200 bytes, each ended by IAC SE, one in ten of COMPRESS2."""
    out = bytearray()
    while len(out) < size:
        kind = rng.randrange(10)
        if kind < 6:
            out += bytes([IAC, rng.choice((DO, DONT, WILL, WONT)), rng.randrange(256)])
        elif kind < 7:
            out += bytes([IAC, NOP])
        elif kind < 8:
            out += bytes([IAC, IAC])
        else:
            body = rng.randbytes(rng.randrange(200)).replace(bytes([IAC]), bytes([IAC, IAC]))
            option = COMPRESS2 if rng.randrange(10) == 0 else rng.randrange(256)
            out += bytes([IAC, SB, option]) + body + bytes([IAC, SE])
    return bytes(out)


# --- the caller's side ---------------------------------------------------------------------------

def set_nonblocking(fd, on):
    flags = fcntl.fcntl(fd, fcntl.F_GETFL)
    fcntl.fcntl(fd, fcntl.F_SETFL, flags | os.O_NONBLOCK if on else flags & ~os.O_NONBLOCK)


class Flood:
    """Sends bytes as fast as the link takes them; what comes back is counted and searched for
    the texts a sysop key would have sent, but only its last bytes are kept."""

    def __init__(self, call, forbidden):
        self.call = call
        self.forbidden = forbidden
        self.back = 0
        self.tail = b""
        self.found = set()

    def take(self, data):
        self.back += len(data)
        window = ANSI.sub(b"", self.tail[-200:] + data)
        for text in self.forbidden:
            if text in window:
                self.found.add(text.decode())
        self.tail = (self.tail + data)[-4096:]

    def send(self, payload, pieces=None, read=True, gap=0.0):
        """payload in writes of up to 64 KB (or in the given pieces, gap seconds apart)."""
        fd = self.call.fd
        set_nonblocking(fd, True)
        chunks = pieces if pieces is not None else [payload[i:i + 65536] for i in range(0, len(payload), 65536)]
        began = time.monotonic()
        try:
            for chunk in chunks:
                view = memoryview(chunk)
                while view:
                    readers = [fd] if read else []
                    r, w, _ = select.select(readers, [fd], [], 15)
                    if not r and not w:
                        # A door that has ended takes nothing either (a pty's buffer fills): say
                        # so, and keep "took nothing" for a door that is running but not reading.
                        if self.call.poll() is not None:
                            raise Failure(f"the door ended during the flood (code {self.call.poll()})")
                        raise Failure(f"the link took nothing for 15 s ({len(view)} bytes of a piece left)")
                    if r:
                        self.read_now()
                    if w:
                        try:
                            view = view[os.write(fd, view):]
                        except BlockingIOError:
                            pass
                    if self.call.poll() is not None:
                        raise Failure(f"the door ended during the flood (code {self.call.poll()})")
                if gap:
                    self.drain(gap)
        finally:
            set_nonblocking(fd, False)
        return time.monotonic() - began

    def read_now(self):
        data = read_some(self.call.fd, 0)
        if data is None:
            raise Failure("the door closed the line during the flood")
        self.take(data)

    def drain(self, quiet, longest=30.0):
        """Reads until nothing has come for `quiet` seconds (or `longest` have passed)."""
        deadline = time.monotonic() + longest
        last = time.monotonic()
        while time.monotonic() - last < quiet and time.monotonic() < deadline:
            data = read_some(self.call.fd, 0.02)
            if data is None:
                return
            if data:
                self.take(data)
                last = time.monotonic()


def timed_answer(caller, answer, reaction):
    """Sends the answer and waits for the door's reaction to it; returns the seconds between the
    answer's last byte and the reaction's arrival."""
    caller.seen = len(caller.plain())
    caller.send(answer)
    sent = time.monotonic()
    caller.expect(reaction, timeout=15)
    took = time.monotonic() - sent
    if took > ANSWER_BOUND:
        raise Failure(f"the answer after the flood took {took:.2f}s")
    return took


def to_the_end(caller, on):
    """From the prompt the call stands at (date, first page, a later page; its text already seen)
    to the door's end."""
    if on == "date":
        caller.send("01-15-96\r")
        caller.expect("Press [Enter] to continue. ")
    if on in ("date", "first"):
        caller.send("\r")
        caller.expect("to end, or [Enter] to continue. => ")
    caller.send("E\r")
    caller.expect(f"Returning you to {BOARD}")


# --- the cases -----------------------------------------------------------------------------------

class Case:
    def __init__(self, name, link, prompt, payload, needs_sysop=False, read=True):
        self.name, self.link, self.prompt, self.payload = name, link, prompt, payload
        self.needs_sysop, self.read = needs_sysop, read


def cases():
    found = []
    for link in ("pty", "stdio", "telnet"):
        for prompt in ("date", "page", "chat"):
            found.append(Case(f"{link}-{prompt}", link, prompt, "random", needs_sysop=prompt == "chat"))
    found += [Case("telnet-iac", "telnet", "date", "iac"),
              Case("telnet-negotiations", "telnet", "date", "negotiations"),
              Case("telnet-iac-unread", "telnet", "date", "negotiations", read=False),
              Case("telnet-split", "telnet", "date", "split"),
              Case("telnet-sb-cut", "telnet", "date", "sb-cut"),
              Case("telnet-sb-long", "telnet", "date", "sb-long"),
              Case("telnet-eof-in-iac", "telnet", "date", "eof-in-iac")]
    return found


class Run:
    def __init__(self, args, seed, parent):
        self.args, self.seed, self.parent = args, seed, parent
        self.size = int(args.megabytes * 1024 * 1024)

    def start(self, case, work, watchers):
        """The call at its date prompt, the caller on it, and the sysop (None where there is no
        screen to look at); a watcher started for a headless door goes into watchers."""
        if case.link == "pty":
            call = ConsoleCall(self.args.tidmrk, work)
            caller = Caller(call)
            caller.expect("===> ")
            return call, caller, Sysop(call.screen, call.keys)
        call = Door(case.link, self.args.tidmrk, work)
        caller = Caller(call)
        try:
            caller.expect("===> ")
        except Failure:
            call.close()
            raise
        if not self.args.watch:
            return call, caller, None
        os.environ["TIDMRK_MONITOR_DIR"] = os.path.join(work, "mon")
        watcher = Watcher(self.args.watch, work, "watch")
        watchers.append(watcher)
        return call, caller, Sysop(watcher.screen, watcher.keys)

    def payload(self, case, rng):
        # The door takes commands fast: these floods are 10 MB in the short form too.
        if case.payload == "iac":
            return iac_commands(rng, max(self.size, 10 * 1024 * 1024))
        if case.payload == "negotiations":
            return negotiations(rng, max(self.size, 10 * 1024 * 1024))
        if case.link == "telnet":
            return telnet_random(rng, self.size)
        return random_bytes(rng, self.size, cr=case.prompt == "chat")

    def run(self, case):
        rng = random.Random(f"{self.seed}:{case.name}")
        work = scratch_copy(self.args.root, self.parent, case.name)
        report = {"case": case.name}
        call = None
        watchers = []
        try:
            call, caller, sysop = self.start(case, work, watchers)
            if case.needs_sysop and sysop is None:
                report["skipped"] = "no sysop's screen (tidmrk-watch or tmux missing)"
                return report
            self.body(case, rng, call, caller, sysop, report)
            if call.wait(15) is None:
                raise Failure("the door did not end within 15 s of the call's last answer")
            report["peak_kb"] = call.peak_kb()
            if call.poll() != 0:
                raise Failure(f"exit code {call.poll()}")
            drop = drop_outcome(work, old_drop_file(self.args.root))
            if drop != "new":
                raise Failure(f"DOOR.SYS {drop} after the call")
            if os.path.exists(os.path.join(work, "shell-ran")):
                raise Failure("a sysop shell was started")
            if report["peak_kb"] >= MEMORY_LIMIT_KB and not self.args.sanitized:
                raise Failure(f"peak memory {report['peak_kb']} KB")
            shutil.rmtree(work, ignore_errors=True)
        except Failure as failure:
            report["failure"] = str(failure)
            report["kept"] = work
            if call is not None:
                report.setdefault("peak_kb", call.peak_kb())
        finally:
            for watcher in watchers:
                watcher.kill()
            if call is not None:
                call.close()
        return report

    def body(self, case, rng, call, caller, sysop, report):
        caller.drain(0.3)  # the prompt's colour follows its text
        if sysop is not None:
            sysop.wait_for("Timeleft")
            sysop.wait_for("===>")
        on = "date"
        if case.prompt == "page":
            caller.send("01-15-96\r")
            caller.expect("Press [Enter] to continue. ")
            caller.drain(0.2)
            on = "first"
        if case.prompt == "chat":
            sysop.keys("F10")
            caller.expect("Hello, JOHN SMITH. This is Robin Tidewell. ")
        before = sysop.status() if sysop is not None else None
        # A chat already on is neither started again nor ended by the caller's F10 or Esc.
        forbidden = SYSOP_TEXTS + CHAT_TEXTS
        flood = Flood(call, forbidden)
        if case.payload == "eof-in-iac":
            flood.send(bytes([IAC, SB, 24, 1, 0x41, 0x42]))
            call.cut()
            gone = time.monotonic()
            if call.wait(15) is None:
                raise Failure("the door did not end within 15 s of the hang-up")
            report["ended_after"] = time.monotonic() - gone
            return
        if case.payload == "split":
            # The door speaks telnet first on SOCKET=, so it asks for character mode before
            # anything else; what the split commands call for depends on that.
            offer = bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA])
            if not caller.raw.startswith(offer) or caller.raw.count(offer) != 1:
                raise Failure(f"the door's opening was {bytes(caller.raw[:40])!r}, not {offer!r} once")
        cpu = cpu_seconds(call.pid)
        seconds = self.flood(case, rng, flood)
        # The answers these commands call for, once each, and not a byte of them taken as typing.
        answers = {"split": bytes([IAC, WONT, 99, IAC, DONT, 99]), "sb-cut": bytes([IAC, DONT, ECHO]),
                   "sb-long": b""}.get(case.payload)
        if answers is not None and flood.tail != answers:
            raise Failure(f"the door sent back {flood.tail[:200]!r}, not {answers!r}")
        report["flood_s"] = seconds
        if cpu is not None and cpu_seconds(call.pid) is not None:
            report["cpu"] = (cpu_seconds(call.pid) - cpu) / max(seconds, 1e-3)
        report["back"] = flood.back
        report["peak_kb"] = call.peak_kb()
        if flood.found:
            raise Failure(f"during the flood the caller got {sorted(flood.found)}")
        if call.poll() is not None:
            raise Failure(f"the door ended during the flood (code {call.poll()})")
        if sysop is not None:
            after = sysop.status()
            if after != before:
                raise Failure(f"the status rows changed during the flood:\n{before}\n{after}")
        caller.raw = bytearray(flood.tail)
        caller.seen = len(caller.plain())
        if case.prompt == "chat":
            # On a line of its own, so no wrap at the chat's right edge splits it.
            report["answer_ms"] = 1000 * timed_answer(caller, "\rhello sysop", "\r\nhello sysop")
            sysop.wait_for("hello sysop")
            sysop.keys("Escape")
            caller.expect("Sysop ended chat at ")
            caller.expect("===> ")
        else:
            # The flood left up to 4096 characters in the answer: backspaces take them out.
            Flood(call, forbidden).send(b"\b" * 4200)
            erased = Flood(call, forbidden)
            erased.drain(0.5)
            caller.raw = bytearray(erased.tail)
            if on == "date":
                report["answer_ms"] = 1000 * timed_answer(caller, "01-15-96\r", "Press [Enter] to continue. ")
                on = "first"
            else:
                report["answer_ms"] = 1000 * timed_answer(caller, "\r", "to end, or [Enter] to continue. => ")
                on = "later"
        to_the_end(caller, on)

    def flood(self, case, rng, flood):
        payload = self.payload(case, rng)
        if case.payload == "split":
            pieces = []
            for command in (bytes([IAC, DO, ECHO]), bytes([IAC, WILL, SGA]), bytes([IAC, SB, 24, 1, IAC, SE]),
                            bytes([IAC, DO, 99]), bytes([IAC, WILL, 99])):
                cut = rng.randrange(1, len(command))
                pieces += [command[:cut], command[cut:]]
            seconds = flood.send(b"", pieces=pieces, gap=0.05)
            flood.drain(0.3)
            return seconds
        if case.payload == "sb-cut":
            seconds = flood.send(bytes([IAC, SB, 24]) + b"x" * 1000 + bytes([IAC, WILL, 1]))
            flood.drain(0.3)
            return seconds
        if case.payload == "sb-long":
            seconds = flood.send(bytes([IAC, SB, 24]) + b"y" * (1024 * 1024) + bytes([IAC, SE]))
            flood.drain(0.3)
            return seconds
        seconds = flood.send(payload, read=case.read)
        flood.drain(0.5)
        return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tidmrk")
    parser.add_argument("root")
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--megabytes", type=float, default=None)
    parser.add_argument("--watch", default=None, help="tidmrk-watch (default: beside tidmrk in its build tree)")
    parser.add_argument("--only", default=None)
    args = parser.parse_args()
    args.tidmrk = os.path.realpath(args.tidmrk)
    args.root = os.path.realpath(args.root)
    if args.megabytes is None:
        args.megabytes = 0.5 if args.short else 10
    if args.watch is None:
        beside = os.path.join(os.path.dirname(os.path.dirname(args.tidmrk)), "watch", "tidmrk-watch")
        args.watch = beside if os.access(beside, os.X_OK) else None
    args.sanitized = sanitized(args.tidmrk)
    have_tmux = shutil.which("tmux") is not None
    if not have_tmux:
        args.watch = None
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print(f"seed {seed}, {args.megabytes:g} MB floods", flush=True)
    if args.watch is None:
        print("note: no tidmrk-watch" + ("" if have_tmux else " (no tmux)") +
              ": the chat cases on headless links are skipped, and their status rows not compared")
    if args.sanitized:
        print("note: a sanitizer build: the memory bound is not asserted, and the known faults it "
              "finds are not expected")
    parent = tempfile.mkdtemp(prefix="tidmrk-floods-")
    run = Run(args, seed, parent)
    failures = 0
    print(f"{'case':20} {'flood':>8} {'MB/s':>7} {'cpu':>5} {'back MB':>8} {'peak KB':>8} "
          f"{'answer ms':>10}  outcome")
    for case in cases():
        if args.only and case.name != args.only:
            continue
        if case.link == "pty" and not have_tmux:
            print(f"{case.name:20} skipped: the pty cases need tmux for the door's console")
            continue
        report = run.run(case)
        seconds = report.get("flood_s")
        size = run.size if case.payload == "random" else max(run.size, 10 * 1024 * 1024)
        floods_of_size = ("random", "iac", "negotiations")
        rate = f"{size / 1048576 / seconds:7.1f}" if seconds and case.payload in floods_of_size else "      -"
        cpu = f"{100 * report['cpu']:4.0f}%" if "cpu" in report else "    -"
        line = (f"{case.name:20} {seconds if seconds is not None else 0:7.2f}s {rate} {cpu} "
                f"{report.get('back', 0) / 1048576:8.1f} {report.get('peak_kb', 0):8} "
                f"{report.get('answer_ms', 0):10.1f}  ")
        if "skipped" in report:
            print(f"{case.name:20} skipped: {report['skipped']}")
            continue
        if "failure" in report:
            known = KNOWN.get(case.name)
            if known and args.short and not args.sanitized:
                print(line + f"expected failure (known fault: {known}): {report['failure']}")
                continue
            failures += 1
            print(line + f"FAIL: {report['failure']}" + (f"\n    known fault: {known}" if known else "")
                  + f"\n    kept in {report['kept']}")
        else:
            if case.name in KNOWN and args.short and not args.sanitized:
                failures += 1
                print(line + "FAIL: passed, but is marked as a known fault: update KNOWN")
                continue
            extra = ""
            if "ended_after" in report:
                extra = f" (ended {report['ended_after']:.2f}s after the hang-up)"
            print(line + "ok" + extra)
    if failures == 0:
        shutil.rmtree(parent, ignore_errors=True)
        print("all floods passed")
        return 0
    print(f"{failures} failed (seed {seed})")
    return 1


if __name__ == "__main__":
    sys.exit(main())
