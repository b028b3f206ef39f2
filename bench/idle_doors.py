#!/usr/bin/env python3
"""N doors idle at their date prompts, on each kind of link, against N sleep processes.

Usage: python3 bench/idle_doors.py TIDMRK [N] [SECONDS]   (run by hand; N 200, SECONDS 10)

For each link kind — a pseudo-terminal as COM1 (tty), standard I/O on a socketpair (STDIO), and
a TCP connection the door makes (CONNECT=) — N doors are started as a BBS would start them, each in
a scratch copy of examples/, and this script plays every caller up to the date prompt. Then all of
them are left alone for SECONDS, and /proc gives the processor time they used, their wake-ups
(context switches over all threads) and their resident memory. N `sleep` processes measured the
same way are the floor. Goals: under 2 % of one core for 200 idle doors, at most one wake-up a
second each.
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")


def figures(pids):
    cpu = switches = rss = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu += int(fields[11]) + int(fields[12])
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS"):
                    rss += int(line.split()[1])
    return cpu / HZ, switches, rss


def wait_prompt(fd):
    data = b""
    end = time.monotonic() + 60
    while b"===> " not in data:
        if time.monotonic() > end:
            raise SystemExit("a door never reached its prompt")
        if select.select([fd], [], [], 1)[0]:
            chunk = os.read(fd, 65536)
            if not chunk:
                raise SystemExit("a door ended early")
            data += chunk


def start(kind, tidmrk, work, index, server):
    home = os.path.join(work, f"{kind}{index}")
    os.mkdir(home)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for name in ("DOOR.SYS", "FD.LOG", "TIDMRK.CFG"):
        shutil.copy(os.path.join(root, "examples", name), home)
    env = dict(os.environ, TIDMRK_MONITOR_DIR=os.path.join(home, "monitor"), TERM="dumb")
    args, stdin, stdout, keep = [tidmrk, "TIDMRK.CFG"], subprocess.DEVNULL, subprocess.DEVNULL, None
    if kind == "tty":
        master, slave = os.openpty()
        env["DOOR_COM1"] = os.ttyname(slave)
        keep, caller = slave, master  # a pty whose slave side nobody holds reads EIO
    elif kind == "stdio":
        door_end, caller_end = socket.socketpair()
        args.append("STDIO")
        stdin = stdout = door_end.fileno()
        keep, caller = (door_end, caller_end), caller_end.fileno()
    else:
        args.append(f"CONNECT={server.getsockname()[1]}")
        caller = None
    door = subprocess.Popen(args, cwd=home, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
    if kind == "socket":
        conn, _ = server.accept()
        keep, caller = conn, conn.fileno()
    elif kind == "stdio":
        keep[0].close()
        keep = keep[1]
    wait_prompt(caller)
    return door, caller, keep


def measure(label, pids, seconds, n):
    before = figures(pids)
    time.sleep(seconds)
    cpu, switches, rss = figures(pids)
    cpu -= before[0]
    switches -= before[1]
    print(f"{label:24s} {100 * cpu / seconds:6.2f} % of one core in all, "
          f"{switches / seconds / n:6.2f} wake-ups a second each, {rss / 1024:8.1f} MB resident in all")


def main():
    tidmrk = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    sleepers = [subprocess.Popen(["sleep", "1000"]) for _ in range(n)]
    time.sleep(1)
    measure(f"{n} sleep processes", [p.pid for p in sleepers], seconds, n)
    for p in sleepers:
        p.kill()
        p.wait()
    for kind in ("tty", "stdio", "socket"):
        work = tempfile.mkdtemp()
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(n)
        doors = [start(kind, tidmrk, work, i, server) for i in range(n)]
        time.sleep(1)
        measure(f"{n} doors, {kind}", [d.pid for d, _, _ in doors], seconds, n)
        for door, caller, keep in doors:
            door.terminate()
        for door, caller, keep in doors:
            door.wait()
            if kind == "tty":
                os.close(caller)
                os.close(keep)
        server.close()
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
