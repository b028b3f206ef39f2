#!/usr/bin/env python3
"""A caller on a Linux terminal: inetutils telnet in tmux, the door on the accepted socket.

Usage: terminal_keys_calls.py MODE TIDMRK WORKDIR     (WORKDIR holds a copy of examples/)

charmode    the door is the first to speak telnet (SOCKET=N, as systemd-socket-activate hands it
            a connection): it offers character mode, so every key goes out as it is typed and
            every answer shows once; DEL erases, an arrow key changes nothing, a page turn leaves
            a clear screen, and the call ends normally
linemode    the same with CHARMODE=OFF: no offer, so telnet stays in line mode (keys go out at
            Enter, the answer shows twice) - the reason the offer exists
"""
import os
import re
import select
import socket
import subprocess
import sys
import time

from bbs_caller import ANSI, STEP_SECONDS, Failure, check_drop_file
from call_modes import run_mode
from tmux_pane import TmuxPane

BOARD = "Harbour Light BBS"
IAC, WILL, DO, ECHO, SGA = 255, 251, 253, 1, 3
TELNET_COMMAND = re.compile(rb"\xff[\xfb-\xfe].|\xff[^\xff]")


class TelnetCaller(TmuxPane):
    """inetutils telnet in an 80x25 tmux pane; what reaches its terminal is kept through pipe-pane."""

    def __init__(self, work, port):
        super().__init__(work, f"telnet 127.0.0.1 {port}", "caller")

    def plain(self):
        return ANSI.sub(b"", self.received())

    def wait_for(self, text, count=1):
        deadline = time.monotonic() + STEP_SECONDS
        while self.plain().count(text.encode()) < count:
            if time.monotonic() > deadline:
                raise Failure(f"the caller never got {text!r} ({count}); screen:\n{self.screen()}")
            time.sleep(0.05)

    def wait_screen(self, predicate, what):
        deadline = time.monotonic() + STEP_SECONDS
        while not predicate(self.screen()):
            if time.monotonic() > deadline:
                raise Failure(f"{what}; screen:\n{self.screen()}")
            time.sleep(0.05)

    def hang_up(self):
        self.stop()


class Wire:
    """The door's end of the connection seen from the middle: every byte each way is kept."""

    def __init__(self, client, door):
        self.client, self.door = client, door
        self.to_door = b""

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            ready, _, _ = select.select([self.client, self.door], [], [], left)
            for sock in ready:
                data = sock.recv(65536)
                if not data:
                    return False
                if sock is self.client:
                    self.to_door += data
                    self.door.sendall(data)
                else:
                    self.client.sendall(data)
        return True


def start(tidmrk, work, options):
    """The door on an inherited socket (SOCKET=N), a connection from telnet in tmux; the test
    sits in the middle so it can see what the client sends and when."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        port = listener.getsockname()[1]
        caller = TelnetCaller(work, port)
        listener.settimeout(STEP_SECONDS)
        client, _ = listener.accept()
    door_end, middle = socket.socketpair()
    fd = door_end.fileno()
    log = open(os.path.join(work, "door.out"), "wb")
    env = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_COM")}
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG", f"SOCKET={fd}", *options], cwd=work, env=env,
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(fd,),
                            start_new_session=True)
    door_end.close()
    return caller, Wire(client, middle), door


def run_until(wire, caller, condition, what):
    deadline = time.monotonic() + STEP_SECONDS
    open_ = True
    while not condition():
        if time.monotonic() > deadline:
            raise Failure(f"{what}; screen:\n{caller.screen()}")
        if open_ and not wire.pump(0.05):
            open_ = False  # the door has ended: what it sent may still be on its way to the pane
            deadline = min(deadline, time.monotonic() + 2)
        if not open_:
            time.sleep(0.05)


def typed(wire):
    """What the client sent for the door, telnet commands taken out."""
    return TELNET_COMMAND.sub(b"", wire.to_door)


def charmode(tidmrk, work):
    caller, wire, door = start(tidmrk, work, [])
    try:
        run_until(wire, caller, lambda: b"===> " in caller.plain(), "no date prompt")
        # Keys go out one at a time: each reaches the door before Enter is pressed.
        for key, so_far in (("0", b"0"), ("1", b"01"), ("-", b"01-"), ("1", b"01-1")):
            caller.keys(key)
            run_until(wire, caller, lambda: typed(wire).endswith(so_far), f"{so_far!r} never left the client")
        # DEL erases (12-24, Backspace, 5 is 12-25), an arrow key changes nothing.
        caller.keys("6", "BSpace", "5", "Up", "Up", "-96")
        run_until(wire, caller, lambda: typed(wire).endswith(b"-96"), "the rest never left the client")
        if b"\x7f" not in typed(wire) or b"\x1b" not in typed(wire):
            raise Failure(f"telnet did not send DEL and the arrow keys: {typed(wire)!r}")
        caller.wait_screen(lambda s: "===> 01-15-96" in s, "the answer is not shown as 01-15-96")
        if "Enter Beginning Date" not in caller.screen():
            raise Failure("the arrow keys moved the caller's cursor into the heading")
        caller.keys("Enter")
        run_until(wire, caller, lambda: b"to continue." in caller.plain(), "no first page")
        # Every answer shows once: the door's echo only, no local echo of the line by telnet.
        echo = caller.plain().rsplit(b"===> ", 1)[-1].split(b"\r\n", 1)[0]
        if echo != b"01-16\b \b5-96" or caller.plain().count(b"-96") != 1:
            raise Failure(f"the answer showed as {echo!r}, -96 {caller.plain().count(b'-96')} times")
        caller.keys("Enter")
        run_until(wire, caller, lambda: caller.plain().count(b"to continue.") >= 2, "no second page")
        # The page turn cleared the screen: the page's first line is on the top row, nothing of
        # the first page is left (a form feed alone only scrolls on this terminal).
        page = ANSI.sub(b"", caller.received().rsplit(b"\f", 1)[-1]).decode("cp437")
        first = page.split("\r\n", 1)[0].rstrip()
        screen = caller.screen().splitlines()
        if not screen or screen[0].rstrip() != first or caller.screen().count("to continue.") != 1:
            raise Failure(f"the page turn did not leave a clear screen starting with {first!r}")
        # An LF alone (Ctrl-J) ends an answer as Enter does.
        caller.keys("E", "C-j")
        run_until(wire, caller, lambda: f"Returning you to {BOARD}".encode() in caller.plain(),
                  "E and LF did not end the list")
        end = time.monotonic() + STEP_SECONDS
        while door.poll() is None and time.monotonic() < end:
            wire.pump(0.05)
        code = door.wait(timeout=1)
        if code != 0:
            raise Failure(f"exit code {code}")
        check_drop_file(work)
    finally:
        caller.hang_up()
        if door.poll() is None:
            door.kill()


def linemode(tidmrk, work):
    caller, wire, door = start(tidmrk, work, ["CHARMODE=OFF"])
    try:
        run_until(wire, caller, lambda: b"===> " in caller.plain(), "no date prompt")
        if bytes([IAC, WILL, ECHO]) in wire.to_door or bytes([IAC, DO, ECHO]) in wire.to_door:
            raise Failure("character mode was agreed though the door did not offer it")
        caller.keys("01-15-96")
        wire.pump(1.0)
        if b"01" in typed(wire):
            raise Failure("telnet sent keys before Enter in line mode")
        caller.keys("Enter")
        run_until(wire, caller, lambda: caller.plain().count(b"01-15-96") >= 2,
                  "in line mode the answer should show twice (telnet's echo and the door's)")
    finally:
        caller.hang_up()
        door.kill()
        door.wait()


MODES = {"charmode": charmode, "linemode": linemode}


if __name__ == "__main__":
    sys.exit(run_mode(MODES, Failure))
