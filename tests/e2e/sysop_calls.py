#!/usr/bin/env python3
"""The sysop's keys during a remote call, with the door's console in tmux and the caller on a pty.

Usage: sysop_calls.py chat-shell|noshell|shell-hangup TIDMRK WORKDIR

chat-shell: F5 at the date prompt runs a real shell in the door's pane; a command's output shows
there, and `exit` brings the door's screen back as it was, while the caller gets only the two
messages. Then the caller half types the date, F10 opens a chat in which both sides type and see
each other, Esc ends it, the half-typed date comes back and the call goes on to its normal end.
noshell: with NOSHELL, F5 does nothing. shell-hangup: the caller hangs up while the sysop is in
the shell; after `exit` the door ends the call and writes the drop file back.
"""
import os
import re
import sys
import termios
import time

from bbs_caller import (STEP_SECONDS, Failure, Line, TmuxDoor, check_drop_file, page_to_the_end)

BOARD = "Harbour Light BBS"
GONE = "Sysop has exited to DOS, please wait..."
BACK = "Thank you for waiting!"
COLOURS = re.compile(r"\x1b\[[0-9;]*m")


class SysopConsole(TmuxDoor):
    """The door's console in tmux, with the sysop's keys and a shell of our choosing."""

    def __init__(self, tidmrk, work, slave_name, options=()):
        # The command interpreter comes from COMSPEC first; the prompt is one we can wait for.
        os.environ["COMSPEC"] = "/bin/sh"
        os.environ["PS1"] = "sysop-shell$ "
        super().__init__(tidmrk, work, slave_name, options=options)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def coloured_rows(self):
        return self.tmux("capture-pane", "-p", "-e").decode("utf-8", "replace").split("\n")

    def rows(self):
        return self.screen().split("\n")

    def wait_for(self, text, gone=False):
        deadline = time.monotonic() + STEP_SECONDS
        while (text in self.screen()) == gone:
            if time.monotonic() > deadline:
                raise Failure(f"the console {'still shows' if gone else 'never showed'} {text!r}:\n"
                              f"{self.screen()}")
            time.sleep(0.1)


def quiet_for(line, seconds):
    """True when nothing at all reaches the caller for this long."""
    before = len(line.raw)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line.pump(0.1)
    return len(line.raw) == before


def at_date_prompt(line, door):
    line.expect("Enter Beginning Date", door)
    line.expect("===> ", door)
    door.wait_for("===>")
    while line.pump(0.3):  # the prompt's colour follows its text: let it all arrive
        pass


def to_first_page(line, door, rest_of_date):
    line.send(rest_of_date + "\r")
    line.expect("----------  Mon 15 Jan 96, Quayside Mail 1.40", door)
    line.expect("Press [Enter] to continue. ", door)


def shell_and_back(line, door, work):
    """F5, a command in the shell, exit; returns the console's rows before and after."""
    before = door.coloured_rows()
    door.keys("F5")
    line.expect(GONE + "\r\n", door)
    door.wait_for("sysop-shell$")
    if not os.path.exists(os.path.join(work, "PL40.BSV")):
        raise Failure("no PL40.BSV while the sysop is in the shell")
    door.keys("echo shell-$((6 * 7))", "Enter")
    door.wait_for("shell-42")
    if not quiet_for(line, 0.5):
        raise Failure(f"the caller got bytes during the shell: {line.raw[-80:]!r}")
    mark = len(line.raw)
    door.keys("exit", "Enter")
    line.expect(BACK, door)
    door.wait_for(BACK)
    between = line.raw[mark:line.raw.find(BACK.encode(), mark)]
    if between.replace(b"\x1b[1;36;40m", b"") != b"\r\n\r\n":
        raise Failure(f"between the two messages the caller got {between!r}")
    if os.path.exists(os.path.join(work, "PL40.BSV")):
        raise Failure("PL40.BSV is still there after the shell")
    return before, door.coloured_rows()


def check_screen_back(before, after):
    # The prompt stood on row 13 with room below, so nothing scrolled: rows 1-13 and the first
    # status row come back cell for cell, and the messages follow below the prompt. The time
    # left may have gone down a minute while the sysop was away.
    minutes = re.compile(r"(Timeleft :) *\d+")
    for row in list(range(13)) + [23]:
        if minutes.sub(r"\1", before[row]) != minutes.sub(r"\1", after[row]):
            raise Failure(f"row {row + 1} came back as {after[row]!r}, was {before[row]!r}")
    plain = [COLOURS.sub("", r) for r in after]
    if plain[14].strip() != GONE or plain[17].strip() != BACK:
        raise Failure(f"the messages are not below the prompt: {plain[13:19]!r}")


def chat(line, door):
    line.send("01-1")  # after the shell the answer goes on below its message
    door.wait_for("\n01-1")
    door.keys("F10")
    line.expect("Sysop started chat at ", door)
    line.expect("Hello, JOHN SMITH. This is Robin Tidewell. ", door)
    door.keys("hi caller")
    line.expect("hi caller", door)
    line.send("hi sysop")
    door.wait_for("hi callerhi sysop")
    door.keys("Enter", "second line")
    line.expect("\r\nsecond line", door)
    door.keys("Escape")
    line.expect("Sysop ended chat at ", door)
    line.expect("===> 01-1", door)
    door.wait_for("Sysop ended chat at ")


def chat_shell(line, door, work):
    at_date_prompt(line, door)
    before, after = shell_and_back(line, door, work)
    check_screen_back(before, after)
    chat(line, door)
    to_first_page(line, door, "5-96")
    page_to_the_end(line, door, BOARD)


def noshell(line, door, work):
    at_date_prompt(line, door)
    shown = door.rows()[:23]  # the caller's area; the status line's clock may turn meanwhile
    door.keys("F5")
    if not quiet_for(line, 1.0):
        raise Failure(f"F5 under NOSHELL sent the caller {line.raw[-80:]!r}")
    if door.rows()[:23] != shown or os.path.exists(os.path.join(work, "PL40.BSV")):
        raise Failure(f"F5 under NOSHELL did something:\n{door.screen()}")
    line.send("01-1")
    to_first_page(line, door, "5-96")
    page_to_the_end(line, door, BOARD)


def shell_hangup(line, door, work):
    at_date_prompt(line, door)
    door.keys("F5")
    line.expect(GONE + "\r\n", door)
    door.wait_for("sysop-shell$")
    os.close(line.master)  # the caller hangs up while the sysop is away
    time.sleep(0.5)
    if door.poll() is not None:
        raise Failure("the door ended while the sysop was still in the shell")
    door.keys("exit", "Enter")
    door.wait(timeout=STEP_SECONDS)
    door.wait_for("Carrier Dropped...")
    if os.path.exists(os.path.join(work, "PL40.BSV")):
        raise Failure("PL40.BSV is still there after the shell")


SCENARIOS = {"chat-shell": (chat_shell, ()), "noshell": (noshell, ("NOSHELL",)),
             "shell-hangup": (shell_hangup, ())}


def main():
    mode, tidmrk, work = sys.argv[1:4]
    scenario, options = SCENARIOS[mode]
    master, slave = os.openpty()
    settings_before = termios.tcgetattr(slave)
    door = SysopConsole(tidmrk, work, os.ttyname(slave), options=options)
    line = Line(master)
    try:
        scenario(line, door, work)
        try:
            code = door.wait(timeout=STEP_SECONDS)
        except Exception:
            raise Failure("the door did not end after the call")
        if code != 0:
            raise Failure(f"exit code {code}")
        check_drop_file(work)
        if mode != "shell-hangup" and termios.tcgetattr(slave) != settings_before:
            raise Failure("the line's settings were not put back")
    except Failure as failure:
        sys.stderr.write(f"console:\n{door.screen()}\nFAIL ({mode}): {failure}\n")
        return 1
    finally:
        door.kill()
    print(f"ok ({mode}): {len(line.raw)} bytes from the door")
    return 0


if __name__ == "__main__":
    sys.exit(main())
