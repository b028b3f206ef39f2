#!/usr/bin/env python3
"""Echo latency and idle processor use of the built door at its input line, over a TCP socket.

Usage: python3 bench/socket_echo.py TIDMRK [KEYS] [IDLE_SECONDS] [OPTION...]   (run by hand, from
the repo root)

The door is started as a BBS starts it for a caller on the network: `tidmrk TIDMRK.CFG
CONNECT=PORT`, on the example configuration and DOOR.SYS, with this script listening on
127.0.0.1:PORT as the caller's side. The door connects and runs headless. Further OPTIONs go on
the door's command line as they are (TELNET: telnet on the connection). Once the date prompt is
up it types KEYS keys (default 200), one at a time, each followed by a backspace, and times how
long each key takes to come back: first back to back (the next key as soon as the backspace came
back), then with 20 ms between keys, as a caller types. Then it leaves the door alone at the
prompt for IDLE_SECONDS (default 10) and reads the processor time the process used meanwhile
from /proc. At the end it answers QUIT and the door must end with exit code 0.
Goals: every echo within 5 ms; under 1 % of a core while idle.
"""
import os
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PROMPT = b"Enter Beginning Date"
INPUT_LINE = b"===> "
SPACINGS = (("back to back", 0.0), ("20 ms apart", 0.020))


def drain_until(caller, wanted, seconds, seen=b""):
    """Reads the caller's side until `wanted` appears after what was already seen."""
    end = time.monotonic() + seconds
    data = seen
    while wanted not in data:
        left = end - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no {wanted!r} within {seconds} s; got {data[-200:]!r}")
        ready, _, _ = select.select([caller], [], [], left)
        if ready:
            chunk = caller.recv(4096)
            if not chunk:
                raise ConnectionError(f"the door closed the connection waiting for {wanted!r}")
            data += chunk
    return data


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the command name.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def echo_latencies(caller, keys, spacing):
    """Milliseconds from each key leaving to its echo arriving; each key is then rubbed out."""
    latencies = []
    for _ in range(keys):
        if spacing:
            time.sleep(spacing)
        start = time.perf_counter()
        caller.sendall(b"7")
        drain_until(caller, b"7", 5)
        latencies.append((time.perf_counter() - start) * 1000)
        caller.sendall(b"\b")
        drain_until(caller, b"\b \b", 5)
    return latencies


def summary(latencies):
    ordered = sorted(latencies)
    p99 = ordered[max(0, -(-len(ordered) * 99 // 100) - 1)]
    return (f"min {ordered[0]:.3f} ms, median {statistics.median(ordered):.3f} ms, "
            f"p99 {p99:.3f} ms, max {ordered[-1]:.3f} ms")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tidmrk = os.path.abspath(sys.argv[1])
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    options = sys.argv[4:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    work = tempfile.mkdtemp(prefix="tidmrk-bench-")
    for name in ("DOOR.SYS", "FD.LOG", "TIDMRK.CFG"):
        shutil.copy(os.path.join(root, "examples", name), work)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG", f"CONNECT={port}", *options], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    caller = None
    try:
        listener.settimeout(20)
        caller, _ = listener.accept()
        caller.settimeout(None)
        # One key a packet, sent at once: the latency is the door's, not Nagle's.
        caller.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        shown = drain_until(caller, PROMPT, 20)
        drain_until(caller, INPUT_LINE, 20, shown[shown.index(PROMPT) + len(PROMPT):])
        time.sleep(0.5)
        caller.setblocking(False)
        try:
            while caller.recv(4096):
                pass
        except BlockingIOError:
            pass
        caller.setblocking(True)

        results = [(name, echo_latencies(caller, keys, spacing)) for name, spacing in SPACINGS]

        before = cpu_seconds(door.pid)
        idle_start = time.monotonic()
        while time.monotonic() - idle_start < idle:
            ready, _, _ = select.select([caller], [], [], 0.5)
            if ready and not caller.recv(4096):
                raise ConnectionError("the door closed the connection while idle")
        used = cpu_seconds(door.pid) - before
        elapsed = time.monotonic() - idle_start

        caller.sendall(b"QUIT\r")
        code = door.wait(timeout=20)
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        if caller is not None:
            caller.close()
        listener.close()
        shutil.rmtree(work, ignore_errors=True)

    link = " ".join(["CONNECT", *options])
    for name, latencies in results:
        print(f"echo latency over {keys} keys {name} ({link}): {summary(latencies)}")
    print(f"idle at the prompt: {used:.3f} s of processor time in {elapsed:.1f} s "
          f"= {100 * used / elapsed:.2f} % of a core")
    print(f"exit code {code}: {'as it should be' if code == 0 else 'WRONG, expected 0'}")
    if code != 0:
        sys.exit(1)


if __name__ == "__main__":
    main()
