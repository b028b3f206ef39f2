"""What the host tests share: a free loopback port, a node wrapper as a sysop would install it,
a real client in tmux for the caller, and the checks of a whole call.

Every host is started by the test with its own configuration in the test's directory, on a free
port, and stopped by it; the tmux server is the test's own.
"""
import os
import re
import shlex
import socket
import stat
import time

from tmux_pane import TmuxPane

ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
STEP_SECONDS = 10
RULE = "\u2500"
BOARD = "Harbour Light BBS"


class Failure(Exception):
    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(what, condition, seconds=STEP_SECONDS, detail=lambda: ""):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise Failure(f"{what}{detail()}")
        time.sleep(0.05)


def wait_for_port(port):
    """Until something listens on the port, without connecting (a connection would be a call)."""
    def listening():
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[1].endswith(f":{port:04X}") and fields[3] == "0A":
                    return True
        return False
    wait_until(f"nothing listens on port {port}", listening)


NODE_SCRIPT = """#!/bin/sh
# One caller of the door, started by the host with the connection on standard I/O or on
# descriptor 3: a directory of its own with a copy of the BBS's files and a node number no other
# call holds, standard error to the node log. {options} are the door's options for this host.
bbs={bbs}
{environment}node=1
while ! mkdir "$bbs/nodes/$node" 2>/dev/null; do node=$((node + 1)); done
dir="$bbs/nodes/$node"
cp "$bbs/FD.LOG" "$bbs/TIDMRK.CFG" "$dir/"
sed "4s/.*/$node\\r/" "$bbs/DOOR.SYS" >"$dir/DOOR.SYS"
cd "$dir" && {tidmrk} TIDMRK.CFG {options} 2>>"$bbs/node$node.log"
cp "$dir/DOOR.SYS" "$bbs/DOOR.SYS.node$node"
rm -rf "$dir"
"""


def install_node_script(work, tidmrk, options):
    """The per-caller wrapper the README shows, with the bundled example as the BBS's files. Hosts
    give their children an environment of their own making, so the test's private directory for
    watchers is set in the script."""
    os.makedirs(os.path.join(work, "nodes"), exist_ok=True)
    path = os.path.join(work, "node.sh")
    environment = f"export TIDMRK_MONITOR_DIR={shlex.quote(os.path.join(work, 'monitor'))}\n"
    with open(path, "w") as f:
        f.write(NODE_SCRIPT.format(bbs=shlex.quote(work), tidmrk=shlex.quote(tidmrk), options=options,
                                   environment=environment))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return path


class Caller(TmuxPane):
    """A real client in a tmux pane of the test's own server; what reaches the pane is kept raw."""

    def __init__(self, work, command, name="caller"):
        super().__init__(work, command, name, options=("escape-time 0",), utf8=True)

    def wait_for(self, text, seconds=STEP_SECONDS):
        wait_until(f"the caller never saw {text!r}", lambda: text in self.screen(), seconds,
                   lambda: f"; screen:\n{self.screen()}")

    def wait_for_received(self, text, seconds=STEP_SECONDS):
        wait_until(f"the caller never got {text!r}", lambda: text.encode() in ANSI.sub(b"", self.received()),
                   seconds, lambda: f"; screen:\n{self.screen()}")

    def wait_for_answer(self, answer):
        """Until the date prompt's line reads the answer, and nothing after it."""
        wait_until(f"the prompt never read {answer!r}",
                   lambda: prompt_line(self.screen()).rstrip().endswith("===> " + answer), STEP_SECONDS,
                   lambda: f"; screen:\n{self.screen()}")

    def wait_for_exit(self):
        """Until the client has ended by itself (its connection closed by the far end)."""
        wait_until("the client did not end after the call",
                   lambda: self.tmux("display-message", "-p", "#{pane_dead}").strip() == b"1", STEP_SECONDS,
                   lambda: f"; screen:\n{self.screen()}")

    def settle(self, seconds=0.3):
        """Waits until the screen has stopped changing for a moment."""
        last, since = self.screen(), time.monotonic()
        deadline = since + STEP_SECONDS
        while time.monotonic() - since < seconds and time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.screen()
            if now != last:
                last, since = now, time.monotonic()
        return last


def prompt_line(screen):
    lines = [line for line in screen.splitlines() if "===> " in line]
    return lines[-1] if lines else ""


def whole_call(caller):
    """A whole call at a real client: the keys of today's terminals at the date prompt, a page
    turn, the way out. Raises Failure with what the caller saw."""
    caller.wait_for("===>")
    caller.settle()
    if RULE not in caller.screen():
        raise Failure(f"the credits' rule is not U+2500 on the UTF-8 pane; screen:\n{caller.screen()}")
    if b"\xc4" in caller.received():
        raise Failure("a code page 437 byte C4h reached the UTF-8 pane")
    # One echo per key; DEL (the terminal's Backspace) erases; an arrow changes nothing.
    caller.keys("-l", "01-15-97")
    caller.wait_for_answer("01-15-97")
    if caller.screen().count("01-15-97") != 1:
        raise Failure(f"the keys were echoed more than once; screen:\n{caller.screen()}")
    caller.keys("BSpace")
    caller.wait_for_answer("01-15-9")
    caller.keys("-l", "6")
    caller.wait_for_answer("01-15-96")
    before = caller.settle()
    caller.keys("Up", "Left")
    after = caller.settle()
    if after != before:
        raise Failure(f"an arrow key changed the caller's screen:\n{before}\n---\n{after}")
    caller.keys("Enter")
    caller.wait_for("Press [Enter] to continue.")
    first_page = caller.settle()
    caller.keys("Enter")
    caller.wait_for("[E] to end")
    second_page = caller.settle()
    # The clear before the second screen leaves nothing of the first one.
    kept = [line for line in first_page.splitlines() if line.strip() and line in second_page.splitlines()
            and "Press [Enter]" not in line]
    if "Enter Beginning Date" in second_page or len(kept) > 3:
        raise Failure(f"the page turn did not clear the screen:\n{second_page}")
    caller.keys("-l", "E")
    caller.keys("Enter")
    caller.wait_for_received(f"Returning you to {BOARD}")


def check_node_left(work, node=1):
    """The node's directory is gone, its drop file written back, its log holds nothing. The
    wrapper copies the drop file before it removes the directory, so the copy is whole only once
    the directory is gone; it is taken away after the check, for the next call's own."""
    written = os.path.join(work, f"DOOR.SYS.node{node}")
    wait_until(f"node {node} did not finish",
               lambda: os.path.exists(written) and not os.path.exists(os.path.join(work, "nodes", str(node))))
    with open(written, "rb") as f:
        lines = f.read().split(b"\r\n")
    os.remove(written)
    if len(lines) < 4:
        raise Failure(f"the drop file written back has {len(lines)} lines")
    if lines[3].strip() != str(node).encode():
        raise Failure(f"the drop file written back names node {lines[3]!r}")
    log = os.path.join(work, f"node{node}.log")
    if os.path.exists(log) and os.path.getsize(log) > 0:
        with open(log, "rb") as f:
            raise Failure(f"node {node}'s standard error got {f.read()[:300]!r}")


def cp437_call(port):
    """A scripted ANSI-BBS client that speaks code page 437: it answers the cursor-position
    questions as such a terminal would (the two bytes are two columns), ends the call with QUIT,
    and gives back everything it received."""
    got = b""
    column = 1
    with socket.create_connection(("127.0.0.1", port), timeout=STEP_SECONDS) as s:
        deadline = time.monotonic() + STEP_SECONDS
        quit_sent = False
        while time.monotonic() < deadline:
            try:
                data = s.recv(65536)
            except socket.timeout:
                break
            if not data:
                break
            for at in range(len(data)):
                b = data[at:at + 1]
                if data[at:at + 4] == b"\x1b[6n":
                    s.sendall(f"\x1b[5;{column}R".encode())
                elif b == b"\r":
                    column = 1
                elif data[at] >= 0x80:
                    column += 1  # each byte one glyph: telnet's own bytes come before the CR
            got += data
            if not quit_sent and b"===> " in ANSI.sub(b"", got):
                s.sendall(b"QUIT\r")
                quit_sent = True
    return got


def check_cp437(got):
    if b"\xc4" not in got:
        raise Failure("the code page 437 client did not get the rule as C4h")
    if RULE.encode() in got:
        raise Failure("the code page 437 client got UTF-8")
    if f"Returning you to {BOARD}".encode() not in ANSI.sub(b"", got):
        raise Failure("the code page 437 client's QUIT did not end the call")
