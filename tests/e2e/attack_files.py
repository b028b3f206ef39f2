#!/usr/bin/env python3
"""The door's files against another local user, and files that are not files.

Usage: attack_files.py MODE TIDMRK WORKDIR     (WORKDIR holds a copy of examples/, mode 0711)

The door runs as root with its console in tmux (or headless, as a BBS daemon starts it), the
caller on a pty; "another user" is uid 65534, acting through setpriv.
screen-link      another user's PL40.BSV -> victim in the sticky world-writable directory the door
                 runs in: F5 leaves the victim alone, the console says why, the call goes on
screen-own-link  the door user's own PL40.BSV link in a private directory is followed
drop-swap        DOOR.SYS swapped for another user's link to a victim during the call (a
                 directory anyone may write): the write-back leaves the victim alone and says so
drop-own-link    the door user's own DOOR.SYS link in a private directory: the target is rewritten
not-files        a FIFO, /dev/zero and a 2 GB file as the drop file: the door ends at once, exit 0
emfile           at its descriptor limit (64) with 150 watchers knocking, the monitor thread does
                 not spin, and the drop file is still written back
"""
import os
import resource
import shutil
import socket
import subprocess
import sys
import termios
import time

from bbs_caller import STEP_SECONDS, Failure, Line, check_drop_file, page_to_the_end
from sysop_calls import GONE, BACK, BOARD, SysopConsole, at_date_prompt, to_first_page

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
VICTIM = b"only root writes this\n"


def as_nobody(*command):
    subprocess.run(NOBODY + list(command), check=True)


def move_door_files(work, into):
    os.makedirs(into, exist_ok=True)
    for name in ("DOOR.SYS", "FD.LOG", "TIDMRK.CFG"):
        shutil.move(os.path.join(work, name), os.path.join(into, name))


def make_victim(work):
    private = os.path.join(work, "private")
    os.makedirs(private, mode=0o700, exist_ok=True)
    victim = os.path.join(private, "victim")
    with open(victim, "wb") as f:
        f.write(VICTIM)
    os.chmod(victim, 0o600)
    return victim


def check_victim(victim):
    with open(victim, "rb") as f:
        if f.read() != VICTIM:
            raise Failure("the victim file was written")


def call(tidmrk, where, scenario):
    master, slave = os.openpty()
    door = SysopConsole(tidmrk, where, os.ttyname(slave))
    line = Line(master)
    try:
        scenario(line, door)
        if door.wait(timeout=STEP_SECONDS) != 0:
            raise Failure("the door's exit code was not 0")
    except Failure:
        sys.stderr.write(f"console:\n{door.screen()}\n")
        raise
    finally:
        door.kill()


def shell_round_trip(line, door, during=lambda: None):
    at_date_prompt(line, door)
    door.keys("F5")
    line.expect(GONE + "\r\n", door)
    door.wait_for("sysop-shell$")
    during()
    door.keys("exit", "Enter")
    line.expect(BACK, door)
    door.wait_for(BACK)


def finish(line, door):
    line.send("01-1")
    to_first_page(line, door, "5-96")
    page_to_the_end(line, door, BOARD)


def screen_link(tidmrk, work):
    shared = os.path.join(work, "shared")
    move_door_files(work, shared)
    os.chmod(shared, 0o1777)
    victim = make_victim(work)
    link = os.path.join(shared, "PL40.BSV")
    as_nobody("ln", "-s", victim, link)

    def scenario(line, door):
        shell_round_trip(line, door, during=lambda: check_victim(victim))
        door.wait_for("PL40.BSV not written (PL40.BSV is a symbolic link of another user (uid 65534))")
        finish(line, door)
    call(tidmrk, shared, scenario)
    check_victim(victim)
    if os.readlink(link) != victim:
        raise Failure("the other user's link was touched")
    check_drop_file(shared)


def screen_own_link(tidmrk, work):
    saved = os.path.join(work, "saved")
    os.makedirs(saved, mode=0o700)
    os.symlink(os.path.join(saved, "PL40.BSV"), os.path.join(work, "PL40.BSV"))
    sizes = []

    def scenario(line, door):
        target = os.path.join(saved, "PL40.BSV")
        shell_round_trip(line, door, during=lambda: sizes.append(os.path.getsize(target)))
        if os.path.exists(target):
            raise Failure("the screen-save file is still there after the shell")
        finish(line, door)
    call(tidmrk, work, scenario)
    if sizes != [4007]:
        raise Failure(f"the file the link leads to held {sizes} bytes during the shell")


def drop_swap(tidmrk, work):
    shared = os.path.join(work, "open")
    move_door_files(work, shared)
    os.chmod(shared, 0o777)  # no sticky bit: anyone may rename anything in it
    victim = make_victim(work)

    def scenario(line, door):
        at_date_prompt(line, door)
        as_nobody("mv", os.path.join(shared, "DOOR.SYS"), os.path.join(shared, "DOOR.OLD"))
        as_nobody("ln", "-s", victim, os.path.join(shared, "DOOR.SYS"))
        finish(line, door)
        door.wait(timeout=STEP_SECONDS)
        door.wait_for("Could not write DOOR.SYS (DOOR.SYS is a symbolic link of another user")
    call(tidmrk, shared, scenario)
    check_victim(victim)


def drop_own_link(tidmrk, work):
    node = os.path.join(work, "node1")
    os.makedirs(node, mode=0o700)
    shutil.move(os.path.join(work, "DOOR.SYS"), os.path.join(node, "DOOR.SYS"))
    os.symlink("node1/DOOR.SYS", os.path.join(work, "DOOR.SYS"))

    def scenario(line, door):
        at_date_prompt(line, door)
        finish(line, door)
    call(tidmrk, work, scenario)
    if not os.path.islink(os.path.join(work, "DOOR.SYS")):
        raise Failure("the door user's own link was replaced by a file")
    check_drop_file(node)


def headless_start(tidmrk, work, drop_file):
    with open(os.path.join(work, "TIDMRK.CFG"), "wb") as f:
        f.write(f"{drop_file}\r\nHarbour Light BBS\r\nRobin\r\nTidewell\r\nFD.LOG\r\n".encode())
    master, slave = os.openpty()
    env = dict(os.environ, TERM="dumb", DOOR_COM1=os.ttyname(slave))
    # Standard error apart from standard output: the door says nothing where both are one file.
    errors = os.path.join(work, "door.err")
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=open(errors, "wb"), start_new_session=True)
    try:
        code = door.wait(timeout=5)
    except subprocess.TimeoutExpired:
        door.kill()
        raise Failure(f"the door was still running 5 s after it started on {drop_file}")
    finally:
        os.close(master)
        os.close(slave)
    with open(errors, "rb") as f:
        said = f.read().decode("utf-8", "replace")
    return code, said


def not_files(tidmrk, work):
    fifo = os.path.join(work, "FIFO.SYS")
    os.mkfifo(fifo)
    huge = os.path.join(work, "HUGE.SYS")
    shutil.copy(os.path.join(work, "DOOR.SYS"), huge)
    os.truncate(huge, 2 << 30)  # sparse: a 2 GB tail after the 31 lines, no disk spent
    for drop_file, message in ((fifo, f"Could not find ( {fifo} )!"), ("/dev/zero", "Could not find ( /dev/zero )!"),
                               (huge, f"Drop file ( {huge} ) is larger than 1 MB!")):
        code, said = headless_start(tidmrk, work, drop_file)
        if code != 0 or message not in said:
            raise Failure(f"{drop_file}: exit code {code}, said {said!r}")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def emfile(tidmrk, work):
    master, slave = os.openpty()

    def low_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
    env = dict(os.environ, TERM="dumb", DOOR_COM1=os.ttyname(slave))
    log = open(os.path.join(work, "door.out"), "wb")
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG"], cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=log, start_new_session=True, preexec_fn=low_limit)
    line = Line(master)
    watchers = []
    try:
        line.expect("Enter Beginning Date", door)
        line.expect("===> ", door)
        path = os.path.join(os.environ["TIDMRK_MONITOR_DIR"], "node1.sock")
        first = socket.socket(socket.AF_UNIX)
        first.settimeout(STEP_SECONDS)
        first.connect(path)
        first.sendall(bytes([0x81, 1, 0, 1]))  # attach, version 1: the door answers with its hello
        if first.recv(1) != b"\x01":
            raise Failure("the monitor does not answer a watcher")
        watchers.append(first)
        # More watchers than the door has descriptors, each waiting for room in the door's queue:
        # at the limit some stay queued, which is what made the socket readable for ever.
        deadline = time.monotonic() + 3
        while len(watchers) < 150 and time.monotonic() < deadline:
            s = socket.socket(socket.AF_UNIX)
            s.settimeout(0.2)
            try:
                s.connect(path)
            except OSError:
                s.close()
                continue
            watchers.append(s)
        time.sleep(0.5)  # let the monitor take what it takes
        before = cpu_seconds(door.pid)
        time.sleep(2)
        spent = cpu_seconds(door.pid) - before
        if spent > 0.5:
            raise Failure(f"the door spent {spent:.2f} s of CPU in 2 s at its descriptor limit")
        line.send("01-15-96\r")
        line.expect("Press [Enter] to continue. ", door)
        line.send("\r")
        line.expect("to end, or [Enter] to continue. => ", door)
        line.send("E\r")
        line.expect(f"Returning you to {BOARD}", door)
        if door.wait(timeout=STEP_SECONDS) != 0:
            raise Failure("the door's exit code was not 0")
        check_drop_file(work)
        print(f"{len(watchers)} watchers knocked; the door spent {spent:.2f} s of CPU in 2 s")
    finally:
        for s in watchers:
            s.close()
        if door.poll() is None:
            door.kill()


SCENARIOS = {"screen-link": screen_link, "screen-own-link": screen_own_link, "drop-swap": drop_swap,
             "drop-own-link": drop_own_link, "not-files": not_files, "emfile": emfile}


def main():
    mode, tidmrk, work = sys.argv[1:4]
    try:
        SCENARIOS[mode](tidmrk, work)
    except Failure as failure:
        sys.stderr.write(f"FAIL ({mode}): {failure}\n")
        return 1
    print(f"ok ({mode})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
