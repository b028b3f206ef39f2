#!/usr/bin/env python3
"""Echo latency and idle processor use of the built door waiting at its input line.

Usage: python3 bench/input_echo.py TIDMRK [KEYS] [IDLE_SECONDS]   (run by hand, from the repo root)

The door is started as a BBS starts it, on the example configuration and DOOR.SYS, with COM1 on a
fresh pseudo-terminal whose other side is this script. Once the date prompt is up it types KEYS
keys (default 200), one at a time, each followed by a backspace, and times how long each key takes
to come back. Then it leaves the door alone at the prompt for IDLE_SECONDS (default 10) and reads
the processor time the process used meanwhile from /proc. At the end it answers QUIT.
Goals: every echo within 5 ms; under 1 % of a core while idle.
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty

PROMPT = b"Enter Beginning Date"


def drain_until(master, wanted, seconds, seen=b""):
    """Reads the caller's side until `wanted` appears after what was already seen."""
    end = time.monotonic() + seconds
    data = seen
    while wanted not in data:
        left = end - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no {wanted!r} within {seconds} s; got {data[-200:]!r}")
        ready, _, _ = select.select([master], [], [], left)
        if ready:
            data += os.read(master, 4096)
    return data


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the command name.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tidmrk = os.path.abspath(sys.argv[1])
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    work = tempfile.mkdtemp(prefix="tidmrk-bench-")
    for name in ("DOOR.SYS", "FD.LOG", "TIDMRK.CFG"):
        shutil.copy(os.path.join(root, "examples", name), work)
    master, slave = os.openpty()
    tty.setraw(slave)  # no line-discipline echo before the door takes the line
    env = dict(os.environ, DOOR_COM1=os.ttyname(slave))
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        drain_until(master, PROMPT, 20)
        time.sleep(0.5)
        termios.tcflush(master, termios.TCIFLUSH)

        latencies = []
        for _ in range(keys):
            start = time.perf_counter()
            os.write(master, b"7")
            drain_until(master, b"7", 5)
            latencies.append((time.perf_counter() - start) * 1000)
            os.write(master, b"\b")
            drain_until(master, b"\b \b", 5)

        before = cpu_seconds(door.pid)
        idle_start = time.monotonic()
        while time.monotonic() - idle_start < idle:
            ready, _, _ = select.select([master], [], [], 0.5)
            if ready:
                os.read(master, 4096)
        used = cpu_seconds(door.pid) - before
        elapsed = time.monotonic() - idle_start

        os.write(master, b"QUIT\r")
        code = door.wait(timeout=20)
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        os.close(master)
        os.close(slave)
        shutil.rmtree(work, ignore_errors=True)

    latencies.sort()
    p95 = latencies[int(len(latencies) * 0.95) - 1]
    print(f"echo latency over {keys} keys: min {latencies[0]:.2f} ms, median "
          f"{statistics.median(latencies):.2f} ms, p95 {p95:.2f} ms, max {latencies[-1]:.2f} ms")
    print(f"idle at the prompt: {used:.3f} s of processor time in {elapsed:.1f} s "
          f"= {100 * used / elapsed:.2f} % of a core")
    print(f"exit code {code}")


if __name__ == "__main__":
    main()
