#!/usr/bin/env python3
"""The caller's end of a door call on a pseudo-terminal, for the end-to-end scripts.

Usage: bbs_caller.py remote|hangup TIDMRK WORKDIR

The door is started in WORKDIR the way a BBS starts it (tidmrk TIDMRK.CFG), with COM1 mapped to
the slave side of a fresh pseudo-terminal; this script is the modem on the master side. For the
remote call the door has no console (as under a BBS daemon); for the hang-up it runs in a tmux
pane, so the sysop's screen can be read. Any deviation is reported and the exit status is 1.
"""
import os
import re
import select
import shlex
import subprocess
import sys
import termios
import time

ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
STEP_SECONDS = 20


class Failure(Exception):
    pass


class Line:
    """The caller's side: everything the door sent, and the means to answer it."""

    def __init__(self, master):
        self.master = master
        self.raw = b""
        self.seen = 0  # end of the text already matched, in plain()

    def plain(self):
        return ANSI.sub(b"", self.raw)

    def pump(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.raw += data
        return bool(data)

    def expect(self, text, door):
        """Waits until text arrives after what was matched before."""
        want = text.encode("cp437")
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            at = self.plain().find(want, self.seen)
            if at >= 0:
                self.seen = at + len(want)
                return
            if door.poll() is not None and not self.pump(0.2):
                raise Failure(f"door ended (code {door.returncode}) before sending {text!r}")
            if time.monotonic() > deadline:
                raise Failure(f"no {text!r} within {STEP_SECONDS}s; last bytes: {self.plain()[-300:]!r}")
            self.pump(0.2)

    def send(self, text):
        os.write(self.master, text.encode("ascii"))


def expected_door_sys(minutes_left):
    """DOOR.SYS as the door writes it back for examples/DOOR.SYS."""
    def num(n):
        return f" {n} "
    lines = ["COM1:", num(19200), num(8), num(1), "N", "Y", "N", "Y", "N", "JOHN SMITH",
             "SPRINGFIELD, IL".ljust(24), "555-0100".ljust(13), "555-0199".ljust(13),
             "SECRET".ljust(12), num(110), num(42), "01-14-96".ljust(20), num(minutes_left * 60),
             num(minutes_left), "GR", num(23), "N", "1".ljust(50), num(1), "12-31-99".ljust(10),
             num(17), "Z".ljust(5), num(5), num(12), num(0), num(9999)]
    return ("\r\n".join(lines) + "\r\n").encode()


def check_drop_file(work):
    with open(os.path.join(work, "DOOR.SYS"), "rb") as f:
        written = f.read()
    # The call lasts well under a minute; the clock may pass one minute boundary meanwhile.
    if written not in (expected_door_sys(60), expected_door_sys(59)):
        raise Failure(f"DOOR.SYS written back as {written!r}")


class TmuxDoor:
    """The door on an 80x25 tmux console of its own; poll/wait/kill as for a process."""

    def __init__(self, tidmrk, work, slave_name, port=1, options=()):
        self.socket = f"tidmrk-e2e-{os.getpid()}"
        self.rc_file = os.path.join(work, "rc")
        self.returncode = None
        arguments = " ".join(shlex.quote(a) for a in ("TIDMRK.CFG", *options))
        command = (f"cd {shlex.quote(work)} && DOOR_COM{port}={shlex.quote(slave_name)} "
                   f"{shlex.quote(tidmrk)} {arguments}; echo $? > {shlex.quote(self.rc_file)}")
        # The pane stays after the door ends, and without an alternate screen the console's last
        # picture stays in it, so it can be read after the exit.
        self.config = os.path.join(work, "tmux.conf")
        with open(self.config, "w") as f:
            f.write("set -g alternate-screen off\nset -g remain-on-exit on\nset -g status off\n")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.config, *args], check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout

    def screen(self):
        try:
            return self.tmux("capture-pane", "-p").decode("utf-8", "replace")
        except subprocess.CalledProcessError:
            return ""

    def poll(self):
        if self.returncode is None and os.path.exists(self.rc_file):
            with open(self.rc_file) as f:
                text = f.read().strip()
            if text:
                self.returncode = int(text)
        return self.returncode

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("tidmrk", timeout)
            time.sleep(0.1)
        return self.returncode

    def kill(self):
        try:
            self.tmux("kill-server")
        except subprocess.CalledProcessError:
            pass


def start_door(tidmrk, work, slave_name, port=1, options=(), extra_env=None):
    """The door as a BBS daemon starts it: no console, the pty as COM<port>."""
    env = dict(os.environ, TERM="dumb", **(extra_env or {}))
    env[f"DOOR_COM{port}"] = slave_name
    log = open(os.path.join(work, "door.out"), "wb")
    return subprocess.Popen([tidmrk, "TIDMRK.CFG", *options], cwd=work, env=env,
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            start_new_session=True)


def reach_first_page(line, door):
    line.expect("Tidemark Remote  Version 1.05", door)
    line.expect("Enter Beginning Date", door)
    line.expect("[Enter] = " + time.strftime("%m-%d-%Y"), door)
    line.expect("===> ", door)
    line.send("01-15-96\r")
    line.expect("----------  Mon 15 Jan 96, Quayside Mail 1.40", door)
    # A kept connect line comes as two entries: up to CONNECT, then the rate from column 23.
    line.expect("= 02:22:35  CONNECT\r\n14400/ARQ/V32BIS\r\n", door)
    line.expect("Press [Enter] to continue. ", door)


def remote_call(line, door, board="Harbour Light BBS"):
    reach_first_page(line, door)
    page_to_the_end(line, door, board)


def page_to_the_end(line, door, board, ansi=True):
    """From the first page: the colours, a page on, a page back, E and the closing lines."""
    first_screen = line.plain()[line.plain().rfind(b"----------  Mon 15 Jan 96"):]
    if ansi:
        check_colours(line)
    line.send("\r")
    line.expect("[B] for previous screen, [E] to end, or [Enter] to continue. => ", door)
    line.send("b\r")
    line.expect("----------  Mon 15 Jan 96, Quayside Mail 1.40", door)
    line.expect("Press [Enter] to continue. ", door)
    again = line.plain()[line.plain().rfind(b"----------  Mon 15 Jan 96"):]
    if again != first_screen:
        raise Failure(f"B did not show the first screen again: {again[:200]!r}")
    line.send("\r")
    line.expect("to end, or [Enter] to continue. => ", door)
    line.send("E\r")
    line.expect("Tidemark Remote  Version 1.05", door)
    line.expect("Thanks for using Tidemark Remote\r\n", door)
    line.expect(f"Returning you to {board}\r\n", door)
    # A blinking line's reset goes out whatever the caller's terminal; a plain caller gets no
    # other escape.
    rest = line.raw.replace(b"Please Wait.. \x1b[0m", b"Please Wait.. ", 1)
    escape = rest.find(b"\x1b")
    if not ansi and escape >= 0:
        around = rest[max(0, escape - 20):escape + 40]
        raise Failure(f"a caller without ANSI got an escape: {around!r}")


def check_colours(line):
    # Each entry in the colour of its first symbol, as an ANSI caller gets it; "----" is white.
    for coloured in (b"\x1b[1;37;40m----------  Mon 15 Jan 96", b"\x1b[1;36;40m+ 02:22:37",
                     b"\x1b[1;31;40m= 02:22:35  CONNECT\r\n\x1b[0;37;40m14400/ARQ/V32BIS",
                     b"\x1b[1;32;40m- 02:22:49", b"\x1b[1;35;40m% 02:22:46"):
        if coloured not in line.raw:
            raise Failure(f"the caller did not get {coloured!r}")


def hangup_call(line, door):
    reach_first_page(line, door)
    os.close(line.master)  # the caller hangs up


def check_console_after_hangup(door):
    screen = door.screen()
    if "Carrier Dropped..." not in screen:
        raise Failure(f"no 'Carrier Dropped...' on the console; it shows:\n{screen}")


def main():
    mode, tidmrk, work = sys.argv[1:4]
    master, slave = os.openpty()
    settings_before = termios.tcgetattr(slave)
    if mode == "remote":
        door = start_door(tidmrk, work, os.ttyname(slave))
    else:
        door = TmuxDoor(tidmrk, work, os.ttyname(slave))
    line = Line(master)
    try:
        (remote_call if mode == "remote" else hangup_call)(line, door)
        try:
            code = door.wait(timeout=STEP_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("the door did not end after the call")
        if code != 0:
            raise Failure(f"exit code {code}")
        check_drop_file(work)
        if mode == "remote" and termios.tcgetattr(slave) != settings_before:
            raise Failure("the line's settings were not put back")
        if mode == "hangup":
            check_console_after_hangup(door)
    except Failure as failure:
        if isinstance(door, TmuxDoor):
            sys.stderr.write(f"console:\n{door.screen()}\n")
        elif door.poll() is None:
            door.kill()
            door.wait()
        if os.path.exists(os.path.join(work, "door.out")):
            with open(os.path.join(work, "door.out"), "rb") as f:
                sys.stderr.write(f"door output: {f.read()[-2000:]!r}\n")
        sys.stderr.write(f"FAIL ({mode}): {failure}\n")
        return 1
    finally:
        if isinstance(door, TmuxDoor):
            door.kill()
    print(f"ok ({mode}): {len(line.raw)} bytes from the door")
    return 0


if __name__ == "__main__":
    sys.exit(main())
