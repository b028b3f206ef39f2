#!/usr/bin/env python3
"""Paging throughput of the built door over a pseudo-terminal: a caller reading a full list.

Usage: python3 bench/paging.py TIDMRK [ROUNDS]   (run by hand, from the repo root)

The door is started as a BBS starts it, on the example configuration and DOOR.SYS, with COM1 on a
fresh pseudo-terminal whose other side is this script, and a mail log of one day with 1000
entries (all the list keeps). The caller answers 01-15-96 and presses Enter at every page prompt,
as fast as each prompt arrives, until the closing prompt. Each round prints the time from the
answer to the closing prompt, the bytes the caller received, and the processor time the door
used meanwhile; the last line gives the medians over ROUNDS rounds (default 5).
"""
import os
import shutil
import statistics
import subprocess
import sys
import time
import tty

from paging_lib import DATE_PROMPT, END_PROMPT, PAGE_PROMPT, PromptReader, door_work


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def one_round(tidmrk, root):
    work = door_work(root, "tidmrk-paging-")
    master, slave = os.openpty()
    tty.setraw(slave)
    env = dict(os.environ, DOOR_COM1=os.ttyname(slave))
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        caller = PromptReader(master)
        caller.wait_for(DATE_PROMPT)
        time.sleep(0.3)
        caller.seen = b""
        before = cpu_seconds(door.pid)
        start = time.perf_counter()
        caller.received = 0
        os.write(master, b"01-15-96\r")
        pages = 0
        while caller.wait_for(PAGE_PROMPT, END_PROMPT) == PAGE_PROMPT:
            pages += 1
            os.write(master, b"\r")
        elapsed = time.perf_counter() - start
        used = cpu_seconds(door.pid) - before
        received = caller.received
        os.write(master, b"\r")
        door.wait(timeout=20)
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        os.close(master)
        os.close(slave)
        shutil.rmtree(work, ignore_errors=True)
    return elapsed, received, used, pages


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tidmrk = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    results = []
    for n in range(rounds):
        elapsed, received, used, pages = one_round(tidmrk, root)
        results.append((elapsed, received, used))
        print(f"round {n + 1}: {pages} pages, {received} bytes in {elapsed * 1000:.1f} ms "
              f"({received / elapsed / 1e6:.2f} MB/s), door CPU {used * 1000:.0f} ms")
    elapsed = statistics.median(r[0] for r in results)
    received = statistics.median(r[1] for r in results)
    used = statistics.median(r[2] for r in results)
    print(f"median: {elapsed * 1000:.1f} ms for the list, {received / elapsed / 1e6:.2f} MB/s, "
          f"door CPU {used * 1000:.0f} ms")


if __name__ == "__main__":
    main()
