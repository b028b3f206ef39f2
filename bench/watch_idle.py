#!/usr/bin/env python3
"""A door with one watcher attached, left alone at its prompt; then how fast a change reaches the
watcher.

Usage: python3 bench/watch_idle.py TIDMRK TIDMRK_WATCH [IDLE_SECONDS] [KEYS]   (run by hand)

The door runs headless (CONNECT= to this script, which plays the caller) in a scratch copy of
examples/, and tidmrk-watch on a pseudo-terminal of its own. Once both show the date prompt, both
are left idle for IDLE_SECONDS (default 10): each one's processor time and wake-ups (context
switches over all its threads) come from /proc. Then the caller types KEYS keys (default 50), each
followed by a backspace, and each key is timed from the caller's send to its arrival on the
watcher's terminal. Goals: under 0.05 % of a core and at most 2 wake-ups a second each while idle;
a change on the screen at the watcher within 20 ms.
"""
import fcntl
import os
import pty
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time


def cpu_and_switches(pid):
    ticks = 0
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
    switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
    return ticks / os.sysconf("SC_CLK_TCK"), switches


def read_until(fd, wanted, seconds, seen=b""):
    end = time.monotonic() + seconds
    data = seen
    while wanted not in data:
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit(f"no {wanted!r} within {seconds}s")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 65536)
            if not chunk:
                raise SystemExit("closed")
            data += chunk
    return data


def main():
    tidmrk, watch = sys.argv[1], sys.argv[2]
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    keys = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = tempfile.mkdtemp()
    for name in ("DOOR.SYS", "FD.LOG", "TIDMRK.CFG"):
        shutil.copy(os.path.join(root, "examples", name), work)
    env = dict(os.environ, TIDMRK_MONITOR_DIR=os.path.join(work, "monitor"), TERM="xterm")
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG", f"CONNECT={server.getsockname()[1]}"], cwd=work, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    caller, _ = server.accept()
    read_until(caller.fileno(), b"===> ", 10)
    pid, terminal = pty.fork()
    if pid == 0:
        os.execve(watch, [watch], env)
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 26, 80, 0, 0))
    read_until(terminal, b"Beginning Date", 10)
    time.sleep(1)
    while select.select([terminal], [], [], 0)[0]:
        os.read(terminal, 65536)
    before = {who: cpu_and_switches(p) for who, p in (("door", door.pid), ("watcher", pid))}
    time.sleep(idle)
    for who, p in (("door", door.pid), ("watcher", pid)):
        cpu, switches = cpu_and_switches(p)
        print(f"{who:8s} idle {idle:.0f} s: {100 * (cpu - before[who][0]) / idle:.3f} % of a core, "
              f"{(switches - before[who][1]) / idle:.1f} wake-ups a second")
    times = []
    for n in range(keys):
        key = b"z"  # no terminal control sequence the watcher's curses writes ends in it
        start = time.monotonic()
        caller.sendall(key)
        read_until(terminal, key, 5)
        times.append((time.monotonic() - start) * 1000)
        caller.sendall(b"\b")
        time.sleep(0.05)
        while select.select([terminal], [], [], 0.02)[0]:
            os.read(terminal, 65536)
    times.sort()
    print(f"a change reaches the watcher: median {statistics.median(times):.2f} ms, "
          f"p99 {times[int(len(times) * 0.99) - 1]:.2f} ms, max {times[-1]:.2f} ms (goal 20 ms)")
    caller.sendall(b"QUIT\r")
    door.wait(timeout=20)
    os.waitpid(pid, 0)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
