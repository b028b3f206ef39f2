#!/usr/bin/env bash
# Bytes per second and CPU seconds per megabyte: the serial driver (ComSend -> pty) against cat
# writing the same bytes to a pty. The reader on the other end is the same for both; only the
# writer's CPU is counted (user + system of the child process). The driver runs with ComSend
# texts of a line (80 bytes), 1 KB and a whole ring (8 KB). Texts that follow each other closely
# are gathered into writes of up to 128 KB, so the line-sized case costs about what the
# ring-sized one does.
# One run's CPU figure swings by a third on a busy machine, cat's as much as the driver's, so the
# writers take turns for several rounds: each driver run is set against the cat run of its own
# round, and the median of those ratios is the figure.
# Usage: bench/serial_vs_cat.sh path/to/serial_bench [megabytes] [rounds]
set -euo pipefail
bench=${1:?path to serial_bench}
megabytes=${2:-32}
rounds=${3:-7}
python3 - "$bench" "$megabytes" "$rounds" <<'PY'
import os, pty, statistics, subprocess, sys, tempfile, time

bench, megabytes, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = megabytes * 1024 * 1024
limit = 3.0  # the driver may cost at most this many times cat's CPU per byte
data = tempfile.NamedTemporaryFile(delete=False)
data.write(bytes(range(256)) * (size // 256))
data.close()

def run(make_command):
    master, slave = pty.openpty()
    slave_path = os.ttyname(slave)
    os.system("stty raw -echo < " + slave_path)
    command, env, stdout = make_command(slave_path, slave)
    start = time.monotonic()
    child = subprocess.Popen(command, env=env, stdout=stdout)
    got = 0
    while got < size:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += len(chunk)
    elapsed = time.monotonic() - start
    _, status, usage = os.wait4(child.pid, 0)
    os.close(master)
    os.close(slave)
    if got != size or status != 0:
        sys.exit(f"{command[0]}: {got} of {size} bytes arrived, exit status {status}")
    return elapsed, usage.ru_utime + usage.ru_stime

def cat(slave_path, slave):
    return ["cat", data.name], None, slave

def driver(text):
    def make(slave_path, slave):
        env = dict(os.environ, DOOR_COM1=slave_path)
        return [bench, "--send", data.name, str(text)], env, subprocess.DEVNULL
    return make

writers = [("cat", cat)] + [(f"driver/{text}", driver(text)) for text in (80, 1024, 8192)]
cpu = {name: [] for name, _ in writers}
wall = {name: [] for name, _ in writers}
for _ in range(rounds):
    for name, make in writers:
        elapsed, seconds = run(make)
        wall[name].append(elapsed)
        cpu[name].append(seconds)

mb = size / 1024 / 1024
print(f"{megabytes} MB per run, {rounds} rounds, medians (and the range of the runs):")
for name, _ in writers:
    per_mb = [s / mb * 1000 for s in cpu[name]]
    print(f"{name:12s} {mb / statistics.median(wall[name]):7.1f} MB/s, "
          f"{statistics.median(per_mb):6.3f} CPU ms/MB ({min(per_mb):.3f}-{max(per_mb):.3f})")
worst = 0.0
for name, _ in writers[1:]:
    ratio = statistics.median(d / c for d, c in zip(cpu[name], cpu["cat"]))
    worst = max(worst, ratio)
    print(f"{name} / cat CPU per byte: {ratio:.2f}x")
print(f"highest {worst:.2f}x against a limit of {limit:.0f}x: {'within' if worst <= limit else 'OVER'}")
os.unlink(data.name)
PY
