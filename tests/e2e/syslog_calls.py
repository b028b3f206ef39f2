#!/usr/bin/env python3
"""The system log's lines, read from a datagram socket of the test's own that the door finds as
/dev/log: the door runs under `unshare --mount` with the test's directory bound over /dev (no
log daemon, nothing of the machine's log touched).

Usage: syslog_calls.py TIDMRK WORKDIR     (WORKDIR holds a copy of examples/)

- the drop file missing, `tidmrk TIDMRK.CFG SOCKET=3 >log 2>&1` with a socket as descriptor 3:
  the message is in the log file and in the system log, and the caller's socket gets nothing
- a call ended with QUIT, and one whose caller hangs up: one line each, who, how long and how
"""
import os
import re
import socket
import subprocess
import sys
import time

STEP_SECONDS = 10
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class Failure(Exception):
    pass


def private_dev(work):
    """A /dev of the test's own: the log socket, and the few devices a program expects."""
    dev = os.path.join(work, "dev")
    os.makedirs(dev)
    log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    log.bind(os.path.join(dev, "log"))
    log.settimeout(0.1)
    for name in ("null", "zero", "urandom", "tty"):
        open(os.path.join(dev, name), "w").close()
    return dev, log


def run_door(tidmrk, work, dev, options, caller_end, output):
    binds = " && ".join(f"mount --bind /dev/{n} {dev}/{n}" for n in ("null", "zero", "urandom", "tty"))
    fd = caller_end.fileno()
    script = (f'{binds} && mount --bind {dev} /dev && '
              f'exec "$0" TIDMRK.CFG {options} 3<&{fd} {fd}<&- >"{output}" 2>&1')
    return subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, tidmrk],
                            cwd=work, stdin=subprocess.DEVNULL, pass_fds=(fd,))


def log_lines(log, until, seconds=STEP_SECONDS):
    """The datagrams the door logged, as text, until one holds `until`."""
    lines = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not any(until in line for line in lines):
        try:
            lines.append(log.recv(4096).decode("utf-8", "replace"))
        except socket.timeout:
            pass
    return lines


def one_line(lines, text, priority, pid):
    found = [line for line in lines if text in line]
    if len(found) != 1:
        raise Failure(f"{len(found)} system-log lines hold {text!r}: {lines!r}")
    line = found[0]
    # <PRI> first: the user facility (1) times 8 plus the severity; the name and the door's pid.
    if not line.startswith(f"<{8 + priority}>") or f"tidmrk[{pid}]: " not in line:
        raise Failure(f"the system-log line is not the door's at severity {priority}: {line!r}")
    return line


def missing_drop_file(tidmrk, work, dev, log):
    os.rename(os.path.join(work, "DOOR.SYS"), os.path.join(work, "DOOR.SYS.away"))
    try:
        caller, door_end = socket.socketpair()
        output = os.path.join(work, "log")
        door = run_door(tidmrk, work, dev, "SOCKET=3", door_end, output)
        door_end.close()
        if door.wait(timeout=STEP_SECONDS) != 0:
            raise Failure(f"exit code {door.returncode}")
        message = "Could not find ( DOOR.SYS )!"
        with open(output, "rb") as f:
            text = f.read()
        if f"tidmrk: {message}\n".encode() not in text:
            raise Failure(f"the log file got {text!r}")
        one_line(log_lines(log, message), "node ?: " + message, 3, door.pid)
        caller.settimeout(1)
        if caller.recv(100):
            raise Failure("the caller's socket got the message")
    finally:
        os.rename(os.path.join(work, "DOOR.SYS.away"), os.path.join(work, "DOOR.SYS"))


def call(tidmrk, work, dev, log, hang_up):
    caller, door_end = socket.socketpair()
    door = run_door(tidmrk, work, dev, "SOCKET=3 RAW CP437", door_end, os.path.join(work, "out"))
    door_end.close()
    got = b""
    caller.settimeout(STEP_SECONDS)
    while b"===> " not in ANSI.sub(b"", got):
        more = caller.recv(4096)
        if not more:
            raise Failure(f"the door left before its prompt: {got[-300:]!r}")
        got += more
    if hang_up:
        caller.close()
    else:
        caller.sendall(b"QUIT\r")
    if door.wait(timeout=STEP_SECONDS) != 0:
        raise Failure(f"exit code {door.returncode}")
    how = "carrier lost" if hang_up else "normal"
    line = one_line(log_lines(log, " ended "), "node 1: call of JOHN SMITH ended after 00:00:", 6, door.pid)
    if not line.endswith(f": {how}"):
        raise Failure(f"the end of the call reads {line!r}, not {how!r}")


def main():
    tidmrk, work = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    dev, log = private_dev(work)
    try:
        missing_drop_file(tidmrk, work, dev, log)
        call(tidmrk, work, dev, log, hang_up=False)
        call(tidmrk, work, dev, log, hang_up=True)
    except Failure as failure:
        sys.stderr.write(f"FAIL: {failure}\n")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
