#!/usr/bin/env python3
"""The door on the links Linux BBS packages hand it, with real peers.

Usage: links_calls.py MODE TIDMRK WORKDIR     (WORKDIR holds a copy of examples/)

connect       the test listens; the door (CONNECT=PORT) connects back and a whole call runs
utf8          the same with UTF8: box lines arrive as UTF-8, never as code page 437 bytes
stdio-socat   socat as a pty-spawning host runs the door with STDIO; a telnet client in tmux is
              the caller; nothing of the sysop's console ever reaches it
door32        a small BBS host accepts a telnet client (in tmux), negotiates telnet, writes
              door32.sys with the socket's descriptor and runs the door with it inherited; after the
              door ends the host still talks to the caller on the same connection
door32-hangup the caller hangs up at the first prompt: the door ends at once with exit code 0
stdio-failure with STDIO and no drop file, the reason goes to standard error and nothing to the caller
"""
import os
import shlex
import socket
import subprocess
import sys
import time

from bbs_caller import ANSI, STEP_SECONDS, Failure, Line, check_drop_file, remote_call
from call_modes import run_mode
from tmux_pane import TmuxPane

IAC, WILL, DO, ECHO, SGA = 255, 251, 253, 1, 3
BOARD = "Harbour Light BBS"


def listener():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    return server, server.getsockname()[1]


def run_door(tidmrk, work, options, pass_fds=()):
    log = open(os.path.join(work, "door.out"), "wb")
    env = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_COM")}
    return subprocess.Popen([tidmrk, "TIDMRK.CFG", *options], cwd=work, env=env,
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            pass_fds=pass_fds, start_new_session=True)


def finish(door, work, drop_file=True):
    try:
        code = door.wait(timeout=STEP_SECONDS)
    except subprocess.TimeoutExpired:
        door.kill()
        raise Failure("the door did not end after the call")
    if code != 0:
        raise Failure(f"exit code {code}")
    if drop_file:
        check_drop_file(work)


def connect_call(tidmrk, work, utf8=False):
    server, port = listener()
    door = run_door(tidmrk, work, [f"CONNECT={port}"] + (["UTF8"] if utf8 else []))
    server.settimeout(STEP_SECONDS)
    conn, _ = server.accept()
    line = Line(conn.fileno())
    remote_call(line, door)
    finish(door, work)
    if utf8:
        if "\u2500".encode() not in line.raw:
            raise Failure("no U+2500 box line in UTF-8")
        if b"\xc4" in line.raw:
            raise Failure("a code page 437 box byte C4h reached a UTF-8 caller")
    elif b"\xc4" not in line.raw:
        raise Failure("the box line did not come as code page 437 without UTF8")
    rest = conn.recv(100)
    if rest:
        raise Failure(f"after the call the connection still carried {rest!r}")
    conn.close()


class TelnetCaller(TmuxPane):
    """A real telnet client in tmux; what reaches its terminal is kept raw through pipe-pane."""

    def __init__(self, work, port):
        super().__init__(work, f"telnet 127.0.0.1 {port}", "caller")

    def wait_for(self, text):
        deadline = time.monotonic() + STEP_SECONDS
        while text.encode() not in ANSI.sub(b"", self.received()):
            if time.monotonic() > deadline:
                raise Failure(f"the caller never got {text!r}; screen:\n{self.screen()}")
            time.sleep(0.1)

    def hang_up(self):
        self.stop()


def page_through(caller):
    caller.wait_for("===> ")
    caller.keys("01-15-96", "Enter")
    caller.wait_for("Press [Enter] to continue.")
    caller.keys("Enter")
    caller.wait_for("[E] to end")
    caller.keys("E", "Enter")
    caller.wait_for(f"Returning you to {BOARD}")


def check_no_console(received):
    for text in (b"Timeleft", b"TIDMRK.EXE 1.05", b"\x1b[?1049h", b"Porchlight"):
        if text in received:
            raise Failure(f"the caller got the sysop's console ({text!r})")


def stdio_socat(tidmrk, work):
    server, port = listener()
    server.close()  # socat takes the port
    command = f"{shlex.quote(tidmrk)} TIDMRK.CFG STDIO"
    host = subprocess.Popen(["socat", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr",
                             f"EXEC:{command},pty,setsid,ctty,stderr"], cwd=work,
                            stdout=open(os.path.join(work, "door.out"), "wb"), stderr=subprocess.STDOUT)
    time.sleep(0.5)
    caller = TelnetCaller(work, port)
    try:
        page_through(caller)
        caller.wait_for("Connection closed by foreign host.")
        check_no_console(caller.received())
        host.wait(timeout=STEP_SECONDS)
        check_drop_file(work)
    finally:
        caller.hang_up()
        if host.poll() is None:
            host.kill()


def negotiate(conn):
    """As a BBS does before it starts a door: the server echoes and suppresses go-ahead."""
    conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
    got = b""
    conn.settimeout(STEP_SECONDS)
    while bytes([IAC, DO, ECHO]) not in got or bytes([IAC, DO, SGA]) not in got:
        more = conn.recv(100)
        if not more:
            raise Failure("the telnet client left during negotiation")
        got += more
    conn.settimeout(None)


def door32(tidmrk, work, hang_up=False):
    server, port = listener()
    caller = TelnetCaller(work, port)
    try:
        server.settimeout(STEP_SECONDS)
        conn, _ = server.accept()
        negotiate(conn)
        fd = conn.fileno()
        drop = ["2", str(fd), "38400", "Harbour 1.0", "7", "Jo Caller", "jo", "20", "45", "1", "3"]
        with open(os.path.join(work, "door32.sys"), "wb") as f:
            f.write(("\r\n".join(drop) + "\r\n").encode())
        with open(os.path.join(work, "door32.sys"), "rb") as f:
            drop_bytes = f.read()
        with open(os.path.join(work, "TIDMRK.CFG"), "wb") as f:
            f.write(b"DOOR32.SYS\r\nHarbour Light BBS\r\nRobin\r\nTidewell\r\nFD.LOG\r\n")
        door = run_door(tidmrk, work, [], pass_fds=(fd,))
        if hang_up:
            caller.wait_for("===> ")
            caller.hang_up()
            gone = time.monotonic()
            finish(door, work, drop_file=False)
            if time.monotonic() - gone > 2:
                raise Failure("the door took more than two seconds to see the hang-up")
        else:
            page_through(caller)
            finish(door, work, drop_file=False)
            conn.sendall(b"\r\nBack at the BBS.\r\n")
            caller.wait_for("Back at the BBS.")
            check_no_console(caller.received())
        with open(os.path.join(work, "door32.sys"), "rb") as f:
            if f.read() != drop_bytes:
                raise Failure("door32.sys was changed")
        conn.close()
    finally:
        caller.hang_up()


def stdio_failure(tidmrk, work):
    """A call that cannot start on standard I/O: the reason goes to standard error, never to the
    caller's connection."""
    os.remove(os.path.join(work, "DOOR.SYS"))
    door = subprocess.run([tidmrk, "TIDMRK.CFG", "STDIO"], cwd=work, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=STEP_SECONDS)
    if door.returncode != 0:
        raise Failure(f"exit code {door.returncode}")
    if door.stdout:
        raise Failure(f"the caller's connection got {door.stdout[:200]!r}")
    if b"Could not find ( DOOR.SYS )!" not in door.stderr:
        raise Failure(f"standard error got {door.stderr!r}")


MODES = {
    "stdio-failure": stdio_failure,
    "connect": lambda t, w: connect_call(t, w),
    "utf8": lambda t, w: connect_call(t, w, utf8=True),
    "stdio-socat": stdio_socat,
    "door32": lambda t, w: door32(t, w),
    "door32-hangup": lambda t, w: door32(t, w, hang_up=True),
}


if __name__ == "__main__":
    sys.exit(run_mode(MODES, Failure))
