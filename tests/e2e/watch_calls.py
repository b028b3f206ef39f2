#!/usr/bin/env python3
"""A headless door watched with tidmrk-watch: the sysop's console from another terminal.

Usage: watch_calls.py MODE TIDMRK TIDMRK_WATCH WORKDIR     (WORKDIR holds a copy of examples/)

The door runs with STDIO under socat (a pty-spawning host); this script is the caller on the TCP
port, and tidmrk-watch runs in tmux as the sysop.
console   the caller's screen and the status line appear; the caller's typing shows live; F10
          opens a chat both sides see, Esc ends it; F5 runs a shell in the watcher's pane and
          `exit` returns; F8 ends the call; the watcher leaves with its message
stranger  a watcher run as another user is refused (non-zero exit) and the call goes on
protocol  a watcher of another version is refused with a reason, a malformed frame closes that
          watcher only
stalled   a watcher killed with SIGKILL and one stopped with SIGSTOP while the caller pages
          through 1000 entries: the caller pages to the end, and the stopped one was let go
"""
import os
import shlex
import signal
import socket
import subprocess
import sys
import time

from bbs_caller import STEP_SECONDS, Failure, Line, check_drop_file
from call_modes import run_mode
from tmux_pane import TmuxPane

BOARD = "Harbour Light BBS"


class Host:
    """socat listening for one caller and running the door with STDIO on a pty."""

    def __init__(self, tidmrk, work):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        command = f"{shlex.quote(tidmrk)} TIDMRK.CFG STDIO"
        self.process = subprocess.Popen(
            ["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr", f"EXEC:{command},pty,setsid,ctty,stderr"],
            cwd=work, stdout=open(os.path.join(work, "door.out"), "wb"), stderr=subprocess.STDOUT)

    def call(self):
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            try:
                return socket.create_connection(("127.0.0.1", self.port))
            except OSError:
                if time.monotonic() > deadline:
                    raise Failure("socat never listened")
                time.sleep(0.1)

    def poll(self):
        return self.process.poll()

    def end(self):
        try:
            return self.process.wait(timeout=STEP_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the door did not end")


class Watcher(TmuxPane):
    """tidmrk-watch in a tmux pane of its own (80x26: the screen and the hint line); its exit code
    lands in NAME.rc. settings: env's words before the watcher's own (the monitor directory of
    the test unless given)."""

    def __init__(self, watch, work, name, prefix="", settings=None, options=()):
        self.rc = os.path.join(work, f"{name}.rc")
        if settings is None:
            settings = f"TIDMRK_MONITOR_DIR={shlex.quote(os.environ['TIDMRK_MONITOR_DIR'])}"
        command = (f"env {settings} PS1='watcher-shell$ ' COMSPEC=/bin/sh {prefix}{shlex.quote(watch)}; "
                   f"echo $? > {shlex.quote(self.rc)}")
        super().__init__(work, ["sh", "-c", command], name, options=("alternate-screen off", *options), rows=26)

    def wait_for(self, text):
        deadline = time.monotonic() + STEP_SECONDS
        while text not in self.screen():
            if time.monotonic() > deadline:
                raise Failure(f"the watcher never showed {text!r}:\n{self.screen()}")
            time.sleep(0.1)

    def code(self):
        deadline = time.monotonic() + STEP_SECONDS
        while not (os.path.exists(self.rc) and open(self.rc).read().strip()):
            if time.monotonic() > deadline:
                raise Failure(f"the watcher did not end:\n{self.screen()}")
            time.sleep(0.1)
        return int(open(self.rc).read())

    def pid(self):
        pane = self.tmux("list-panes", "-F", "#{pane_pid}").decode().strip()
        children = subprocess.run(["pgrep", "-P", pane], stdout=subprocess.PIPE).stdout.split()
        return int(children[0]) if children else int(pane)

    def kill(self):
        self.tmux("kill-server")


def at_date_prompt(line, host):
    line.expect("Enter Beginning Date", host)
    line.expect("===> ", host)


def console(tidmrk, watch, work):
    host = Host(tidmrk, work)
    line = Line(host.call().detach())
    at_date_prompt(line, host)
    sysop = Watcher(watch, work, "sysop")
    try:
        sysop.wait_for("Enter Beginning Date")
        sysop.wait_for("Timeleft")  # the status rows the caller never sees
        sysop.wait_for("Ctrl-] detaches")
        if b"Timeleft" in line.raw:
            raise Failure("the caller got the status line")
        line.send("01-1")
        sysop.wait_for("===> 01-1")
        sysop.keys("F10")
        line.expect("Sysop started chat at ", host)
        line.expect("Hello, JOHN SMITH. This is Robin Tidewell. ", host)
        sysop.keys("hi caller")
        line.expect("hi caller", host)
        line.send("hi sysop")
        sysop.wait_for("hi callerhi sysop")
        sysop.keys("Escape")
        line.expect("Sysop ended chat at ", host)
        line.expect("===> 01-1", host)
        sysop.keys("F5")
        line.expect("Sysop has exited to DOS, please wait...\r\n", host)
        sysop.wait_for("watcher-shell$")
        sysop.keys("echo shell-$((6 * 7))", "Enter")
        sysop.wait_for("shell-42")
        sysop.keys("exit", "Enter")
        line.expect("Thank you for waiting!", host)
        sysop.wait_for("Thank you for waiting!")
        sysop.keys("F8")
        line.expect(f"Sysop requested you return to {BOARD}...", host)
        line.expect(f"Returning you to {BOARD}", host)
        if host.end() != 0:
            raise Failure("the door's exit code was not 0")
        if sysop.code() != 0:
            raise Failure("the watcher's exit code was not 0")
        sysop.wait_for("The door on node 1 has ended.")
        check_drop_file(work)
    finally:
        sysop.kill()


def stranger(tidmrk, watch, work):
    host = Host(tidmrk, work)
    line = Line(host.call().detach())
    at_date_prompt(line, host)
    other = Watcher(watch, work, "stranger", prefix="setpriv --reuid=65534 --regid=65534 --clear-groups ")
    try:
        if other.code() == 0:
            raise Failure(f"a watcher of another user was let in:\n{other.screen()}")
        line.send("01-15-96\r")
        line.expect("----------  Mon 15 Jan 96, Quayside Mail 1.40", host)
        line.expect("Press [Enter] to continue. ", host)
        line.send("\r")
        line.expect("to end, or [Enter] to continue. => ", host)
        line.send("E\r")
        line.expect(f"Returning you to {BOARD}", host)
        if host.end() != 0:
            raise Failure("the door's exit code was not 0")
    finally:
        other.kill()


def long_log(work):
    with open(os.path.join(work, "FD.LOG"), "wb") as f:
        f.write(b"----------  Mon 15 Jan 96, Quayside Mail 1.40\r\n")
        for n in range(999):
            f.write(f"+ 02:{n // 60 % 60:02d}:{n % 60:02d}  Entry {n} of the long day\r\n".encode())


def stalled(tidmrk, watch, work):
    long_log(work)
    host = Host(tidmrk, work)
    line = Line(host.call().detach())
    at_date_prompt(line, host)
    killed = Watcher(watch, work, "killed")
    stopped = Watcher(watch, work, "stopped")
    try:
        killed.wait_for("Enter Beginning Date")
        stopped.wait_for("Enter Beginning Date")
        os.kill(killed.pid(), signal.SIGKILL)
        os.kill(stopped.pid(), signal.SIGSTOP)
        line.send("01-15-96\r")
        pages = 0
        while True:
            line.expect("Press [", host)
            tail = line.plain()[line.seen:]
            for _ in range(50):
                if b"=> " in tail or b"continue. " in tail:
                    break
                line.pump(0.1)
                tail = line.plain()[line.seen:]
            pages += 1
            if b"Entry 998 of the long day" in line.plain():
                break
            line.send("\r")
        line.send("E\r")
        line.expect(f"Returning you to {BOARD}", host)
        if host.end() != 0:
            raise Failure("the door's exit code was not 0")
        os.kill(stopped.pid(), signal.SIGCONT)
        stopped.code()  # it was let go: it finds the door gone and ends
        if pages < 40:
            raise Failure(f"only {pages} pages for 1000 entries")
    finally:
        killed.kill()
        stopped.kill()


def frames_from(sock, seconds=5):
    """Everything the door sends until it closes the connection (or the time is up)."""
    sock.settimeout(seconds)
    data = b""
    try:
        while True:
            more = sock.recv(65536)
            if not more:
                return data, True
            data += more
    except socket.timeout:
        return data, False


def protocol(tidmrk, watch, work):
    """A watcher of another version is refused with a reason; a malformed frame closes that watcher
    only; the call is undisturbed."""
    host = Host(tidmrk, work)
    line = Line(host.call().detach())
    at_date_prompt(line, host)
    path = os.path.join(os.environ["TIDMRK_MONITOR_DIR"], "node1.sock")
    newer = socket.socket(socket.AF_UNIX)
    newer.connect(path)
    newer.sendall(bytes([0x81, 1, 0, 2]))  # attach, protocol version 2
    data, closed = frames_from(newer)
    if not closed or not data.startswith(b"\x07") or b"protocol 1" not in data:
        raise Failure(f"a watcher of version 2 got {data[:80]!r} (closed: {closed})")
    broken = socket.socket(socket.AF_UNIX)
    broken.connect(path)
    broken.sendall(bytes([0x81, 1, 0, 1]) + bytes([0x83, 5, 0]) + b"12345")  # a key of five bytes
    data, closed = frames_from(broken)
    if not closed:
        raise Failure("a malformed frame did not close its watcher")
    line.send("01-15-96\r")
    line.expect("Press [Enter] to continue. ", host)
    line.send("\r")
    line.expect("to end, or [Enter] to continue. => ", host)
    line.send("E\r")
    line.expect(f"Returning you to {BOARD}", host)
    if host.end() != 0:
        raise Failure("the door's exit code was not 0")


MODES = {"console": console, "stranger": stranger, "stalled": stalled, "protocol": protocol}


if __name__ == "__main__":
    sys.exit(run_mode(MODES, Failure))
