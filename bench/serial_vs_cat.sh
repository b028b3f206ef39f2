#!/usr/bin/env bash
# Bytes per second and CPU seconds per megabyte: the serial driver (ComSend -> pty) against cat
# writing the same bytes to a pty, in the same run. The reader on the other end is the same for
# both; only the writer's CPU is counted (user + system of the child process). The driver runs
# with ComSend texts of a line (80 bytes), 1 KB and a whole ring (8 KB). Texts that follow each
# other closely are gathered into one write() of up to 32 KB, so the line-sized case should cost
# about what the ring-sized one does.
# Usage: bench/serial_vs_cat.sh path/to/serial_bench [megabytes]
set -euo pipefail
bench=${1:?path to serial_bench}
megabytes=${2:-32}
python3 - "$bench" "$megabytes" <<'PY'
import os, pty, resource, subprocess, sys, tempfile, time

bench, megabytes = sys.argv[1], int(sys.argv[2])
size = megabytes * 1024 * 1024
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
    return got, elapsed, usage.ru_utime + usage.ru_stime, status

def cat(slave_path, slave):
    return ["cat", data.name], None, slave

def driver(text):
    def make(slave_path, slave):
        env = dict(os.environ, DOOR_COM1=slave_path)
        return [bench, "--send", data.name, str(text)], env, subprocess.DEVNULL
    return make

results = {}
runs = [("cat", cat)] + [(f"driver/{text}", driver(text)) for text in (80, 1024, 8192)]
for name, make in runs:
    got, elapsed, cpu, status = run(make)
    mb = got / 1024 / 1024
    results[name] = cpu / mb if mb else float("inf")
    print(f"{name:12s} {got} bytes in {elapsed:.3f} s: {mb / elapsed:8.1f} MB/s, "
          f"{cpu:.3f} CPU s, {results[name] * 1000:.3f} CPU ms/MB (exit status {status})")
for name, _ in runs[1:]:
    print(f"{name} / cat CPU per byte: {results[name] / results['cat']:.2f}x")
os.unlink(data.name)
PY
