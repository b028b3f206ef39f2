#!/usr/bin/env python3
"""The caller's side for log_signals.sh: WORKDIR holds DOOR.SYS and huge.log.

Each call answers the date prompt, waits for the scan to start ("Please Wait.."), then ends the
call one way; the door must end with code 0 and write DOOR.SYS back. The time from the signal to
the door's end is printed (the bound checked is generous: the scan alone would take minutes).
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs_caller  # noqa: E402
from bbs_caller import Failure  # noqa: E402

BOUND_SECONDS = 10


def config(work, log):
    with open(os.path.join(work, "TIDMRK.CFG"), "wb") as f:
        f.write(f"DOOR.SYS\r\nHarbour Light BBS\r\nRobin\r\nTidewell\r\n{log}\r\n".encode())


def scan_call(tidmrk, work, how):
    master, slave = os.openpty()
    door = bbs_caller.start_door(tidmrk, work, os.ttyname(slave))
    line = bbs_caller.Line(master)
    try:
        line.expect("===> ", door)
        line.send("12-25-2026\r")
        line.expect("Please Wait.. ", door)
        time.sleep(0.3)  # well into the scan
        if door.poll() is not None:
            raise Failure(f"the door ended before {how}")
        start = time.monotonic()
        if how == "hang-up":
            os.close(master)
            master = None
        else:
            door.send_signal(signal.SIGTERM if how == "SIGTERM" else signal.SIGHUP)
        try:
            code = door.wait(timeout=BOUND_SECONDS)
        except Exception:
            raise Failure(f"the door still scanned {BOUND_SECONDS}s after {how}")
        took = time.monotonic() - start
        if code != 0:
            raise Failure(f"exit code {code} after {how}")
        with open(os.path.join(work, "DOOR.SYS"), "rb") as f:
            if not f.read().startswith(b"COM1:\r\n"):
                raise Failure(f"DOOR.SYS not written back after {how}")
        print(f"ok: {how} during the scan: the door ended {took * 1000:.0f} ms later")
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        if master is not None:
            os.close(master)
        os.close(slave)


def device_call(tidmrk, work):
    master, slave = os.openpty()
    door = bbs_caller.start_door(tidmrk, work, os.ttyname(slave))
    line = bbs_caller.Line(master)
    try:
        line.expect("===> ", door)
        line.send("12-25-2026\r")
        line.expect("Please Wait.. ", door)
        line.expect("Press [Enter] to continue.", door)
        if b"Cannot find" in line.plain():
            raise Failure("/dev/zero was taken for a missing file")
        line.send("\r")
        if door.wait(timeout=BOUND_SECONDS) != 0:
            raise Failure(f"exit code {door.returncode}")
        print("ok: /dev/zero as the log: the unreadable log's prompt, then the end")
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        os.close(master)
        os.close(slave)


def main():
    tidmrk, work = sys.argv[1:3]
    try:
        config(work, os.path.join(work, "huge.log"))
        for how in ("SIGTERM", "SIGHUP", "hang-up"):
            scan_call(tidmrk, work, how)
        config(work, "/dev/zero")
        device_call(tidmrk, work)
    except Failure as failure:
        sys.stderr.write(f"FAIL: {failure}\n")
        out = os.path.join(work, "door.out")
        if os.path.exists(out):
            with open(out, "rb") as f:
                sys.stderr.write(f"door output: {f.read()[-2000:]!r}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
