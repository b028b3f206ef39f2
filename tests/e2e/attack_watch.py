#!/usr/bin/env python3
"""What a root tidmrk-watch trusts, against doors and impostors of another user (uid 65534).

Usage: attack_watch.py MODE TIDMRK TIDMRK_WATCH WORKDIR    (WORKDIR mode 0711)

impostor-default  uid 65534 made root's default monitor directory first and serves node1.sock in
                  it: refused, nothing attached, nothing of its written to the terminal
impostor-own-dir  a socket in root's own directory served by uid 65534: refused
pointed           root pointed (TIDMRK_MONITOR_DIR) at uid 65534's private directory with that
                  user's door: attaches and draws it; the door's unasked shell does not start, its
                  goodbye's escape sequences reach the terminal only as glyphs (the title stays)
own-user          uid 65534's watcher and door, in its own default directory: attaches
list              a real door whose caller's name is full of escape sequences: --list prints no
                  control byte, and the name is still there, as glyphs
"""
import os
import shlex
import subprocess
import sys
import time

from bbs_caller import STEP_SECONDS, Failure, Line
from call_modes import run_mode
from watch_calls import Host, Watcher, at_date_prompt

NOBODY = "setpriv --reuid=65534 --regid=65534 --clear-groups "
HERE = os.path.dirname(os.path.abspath(__file__))


class Pane(Watcher):
    """tidmrk-watch in a tmux pane of its own, with exactly the environment given."""

    def __init__(self, watch, work, name, env, prefix=""):
        settings = "-u TIDMRK_MONITOR_DIR -u XDG_RUNTIME_DIR " + " ".join(f"{k}={shlex.quote(v)}"
                                                                          for k, v in env.items())
        super().__init__(watch, work, name, prefix, settings, options=("allow-rename on", "set-titles off"))

    def title(self):
        return self.tmux("display-message", "-p", "#{pane_title}").decode("utf-8", "replace").strip()

    def kill(self):
        self.stop()


class FakeDoor:
    def __init__(self, work, directory, owner, listener, shell=False):
        self.result = os.path.join(work, "fake-door.result")
        command = [sys.executable, os.path.join(HERE, "fake_door.py"), directory, str(owner), str(listener),
                   self.result] + (["--shell"] if shell else [])
        self.process = subprocess.Popen(command)
        deadline = time.monotonic() + STEP_SECONDS
        while "listening" not in self.events():
            if time.monotonic() > deadline:
                raise Failure("the fake door never listened")
            time.sleep(0.05)

    def events(self):
        try:
            with open(self.result) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def end(self):
        try:
            self.process.wait(timeout=STEP_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()


def refused(watch, work, env, directory, owner, listener, reason):
    door = FakeDoor(work, directory, owner, listener, shell=True)
    pane = Pane(watch, work, "root", env)
    try:
        if pane.code() != 1:
            raise Failure(f"the watcher did not refuse:\n{pane.screen()}")
        pane.wait_for(reason)
        if "attached" in door.events() or "PWNED" in pane.title() or "FAKE DOOR" in pane.screen():
            raise Failure(f"the impostor was let in: {door.events()}\n{pane.screen()}")
    finally:
        pane.kill()
        door.process.kill()
        door.end()


def impostor_default(tidmrk, watch, work):
    run = os.path.join(work, "run")
    os.makedirs(run, mode=0o711)
    refused(watch, work, {"XDG_RUNTIME_DIR": run}, os.path.join(run, "tidmrk"), 65534, 65534,
            "belongs to uid 65534, not to this watcher's uid 0")


def impostor_own_dir(tidmrk, watch, work):
    mine = os.path.join(work, "mine")
    refused(watch, work, {"TIDMRK_MONITOR_DIR": mine}, mine, 0, 65534, "uid 65534, not by a door of uid 0")


def pointed(tidmrk, watch, work):
    theirs = os.path.join(work, "theirs")
    door = FakeDoor(work, theirs, 65534, 65534, shell=True)
    pane = Pane(watch, work, "root", {"TIDMRK_MONITOR_DIR": theirs})
    try:
        title = pane.title()
        pane.wait_for("FAKE DOOR SCREEN")
        if pane.code() != 0:
            raise Failure(f"the watcher's exit code was not 0:\n{pane.screen()}")
        if "shelldone" not in door.events():
            raise Failure(f"the watcher did not answer the door's request: {door.events()}")
        screen = pane.screen()
        if "watcher-shell$" in screen:
            raise Failure(f"a shell started that nobody asked for:\n{screen}")
        pane.wait_for("tidmrk-watch: BYE\u2190]2;PWNED\u2022\u2190[6n\u2190[2J")
        if pane.title() != title or "PWNED" in pane.title():
            raise Failure(f"the door set the terminal's title: {pane.title()!r}")
    finally:
        pane.kill()
        door.end()


def own_user(tidmrk, watch, work):
    run = os.path.join(work, "run65534")
    os.makedirs(run, mode=0o700)
    os.chown(run, 65534, 65534)
    door = FakeDoor(work, os.path.join(run, "tidmrk"), 65534, 65534)
    pane = Pane(watch, work, "nobody", {"XDG_RUNTIME_DIR": run}, prefix=NOBODY)
    try:
        pane.wait_for("FAKE DOOR SCREEN")
        if pane.code() != 0:
            raise Failure(f"the watcher's exit code was not 0:\n{pane.screen()}")
    finally:
        pane.kill()
        door.end()


def caller_name_with_escapes(work):
    path = os.path.join(work, "DOOR.SYS")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[9] = b"\x1b]52;c;SGVsbG8=\x07\x1b[6nEVIL\x1b[2J"
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))


def listing(tidmrk, watch, work):
    caller_name_with_escapes(work)
    host = Host(tidmrk, work)
    line = Line(host.call().detach())
    try:
        at_date_prompt(line, host)
        env = dict(os.environ)
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            out = subprocess.run([watch, "--list"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
            if b"EVIL" in out or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if b"EVIL" not in out:
            raise Failure(f"the list has no caller: {out!r}")
        if any(b < 0x20 and b != 0x0A or b == 0x7F for b in out):
            raise Failure(f"the list printed control bytes: {out!r}")
        if "\u2190]52;c;SGVsbG8=\u2022\u2190[6nEVIL\u2190[2J" not in out.decode("utf-8"):
            raise Failure(f"the name is not shown as glyphs: {out!r}")
        line.send("E\r")
    finally:
        if host.poll() is None:
            host.process.kill()


SCENARIOS = {"impostor-default": impostor_default, "impostor-own-dir": impostor_own_dir, "pointed": pointed,
             "own-user": own_user, "list": listing}


if __name__ == "__main__":
    sys.exit(run_mode(SCENARIOS, Failure))
