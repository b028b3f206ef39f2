#!/usr/bin/env bash
# CPU seconds per megabyte: the serial driver over a socket link (ComSend -> the 8250 model ->
# StreamLink, raw and with telnet) against cat writing the same file into a socket of the same
# kind. The socket is a socketpair (unix, the default) or a TCP connection over the loopback
# (tcp); the writer is handed one end as an inherited descriptor, as a BBS hands the door its
# caller (DOOR_COM1=fd:N, or fd:N,telnet), and this script reads the other end to end of file.
# Only the writer's CPU is counted (user + system of the child process). The driver sends in
# ComSend texts of 1 KB.
# Telnet doubles each 255 and sends a CR that no LF follows as CR NUL, so that case puts more
# bytes on the wire than the file holds; the reader expects exactly that many, and before the
# timed rounds one run of each driver case is read whole and compared byte for byte with what
# the link should have sent.
# One run's CPU figure swings by a third on a busy machine, so the writers take turns for several
# rounds: each driver run is set against the cat run of its own round, and the median of those
# ratios is the figure.
# The file holds every byte value in turn (bytes, the default: an IAC and a bare CR every 256
# bytes, the worst case for telnet), or a door's coloured text lines with one IAC at the end
# (text: what a caller is mostly sent).
# Usage: bench/socket_vs_cat.sh path/to/serial_bench [megabytes] [rounds] [unix|tcp] [bytes|text]
set -euo pipefail
bench=${1:?path to serial_bench}
megabytes=${2:-32}
rounds=${3:-7}
kind=${4:-unix}
content=${5:-bytes}
python3 - "$bench" "$megabytes" "$rounds" "$kind" "$content" <<'PY'
import atexit, os, re, socket, statistics, subprocess, sys, tempfile, time

bench, megabytes, rounds, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
if kind not in ("unix", "tcp"):
    sys.exit(f"socket kind {kind!r}: unix or tcp")
if sys.argv[5] not in ("bytes", "text"):
    sys.exit(f"content {sys.argv[5]!r}: bytes or text")
size = megabytes * 1024 * 1024
goal = 2.5  # the driver should cost at most this many times cat's CPU per byte
if sys.argv[5] == "bytes":
    content = bytes(range(256)) * (size // 256)
else:
    line = b"\x1b[1;33;40m+ 02:22:37  Address: 9:999/10 using Quayside Mail 1.40\r\n"
    content = (line * (size // len(line) + 1))[:size - 1] + b"\xff"
data = tempfile.NamedTemporaryFile(delete=False)
data.write(content)
data.close()
atexit.register(os.unlink, data.name)
# What each writer puts on the wire: the file's bytes, or their telnet form (NVT output: IAC
# doubled, a bare CR followed by NUL). The file ends in 255, never in a CR whose partner waits.
on_wire = {"raw": content,
           "telnet": re.sub(rb"\r(?!\n)", b"\r\0", content.replace(b"\xff", b"\xff\xff"))}
del content

def socket_pair():
    """(the writer's end, the reader's end)."""
    if kind == "unix":
        return socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    with socket.create_server(("127.0.0.1", 0)) as listener:
        reader = socket.create_connection(listener.getsockname())
        writer, _ = listener.accept()
    return writer, reader

def run(name, make_command, wire, keep=False):
    """Wall seconds, the writer's CPU seconds, and the bytes when kept."""
    writer, reader = socket_pair()
    command, env, stdout, pass_fds = make_command(writer.fileno())
    start = time.monotonic()
    child = subprocess.Popen(command, env=env, stdout=stdout, pass_fds=pass_fds)
    writer.close()  # the child's copy is the only one: its end is the end of file here
    buffer = bytearray(1 << 18)
    view = memoryview(buffer)
    got, kept = 0, []
    while n := reader.recv_into(buffer):
        got += n
        if keep:
            kept.append(bytes(view[:n]))
    elapsed = time.monotonic() - start
    _, status, usage = os.wait4(child.pid, 0)
    reader.close()
    if got != len(wire) or status != 0:
        sys.exit(f"{name}: {got} of {len(wire)} bytes arrived, exit status {status}")
    if keep and b"".join(kept) != wire:
        sys.exit(f"{name}: the bytes that arrived are not the ones the link should send")
    return elapsed, usage.ru_utime + usage.ru_stime

def cat(fd):
    return ["cat", data.name], None, fd, ()

def driver(layers):
    def make(fd):
        env = dict(os.environ, DOOR_COM1=f"fd:{fd}{layers}")
        return [bench, "--send", data.name, "1024"], env, subprocess.DEVNULL, (fd,)
    return make

writers = [("cat", cat, "raw"), ("driver/raw", driver(""), "raw"),
           ("driver/telnet", driver(",telnet"), "telnet")]
for name, make, wire in writers[1:]:
    run(name, make, on_wire[wire], keep=True)
cpu = {name: [] for name, _, _ in writers}
wall = {name: [] for name, _, _ in writers}
for _ in range(rounds):
    for name, make, wire in writers:
        elapsed, seconds = run(name, make, on_wire[wire])
        wall[name].append(elapsed)
        cpu[name].append(seconds)

mb = size / 1024 / 1024
print(f"{megabytes} MB of {sys.argv[5]} per run over a {kind} socket, {rounds} rounds, "
      f"medians (and the range of the runs):")
for name, _, _ in writers:
    per_mb = [s / mb * 1000 for s in cpu[name]]
    print(f"{name:14s} {mb / statistics.median(wall[name]):7.1f} MB/s, "
          f"{statistics.median(per_mb):6.3f} CPU ms/MB ({min(per_mb):.3f}-{max(per_mb):.3f})")
for name, _, _ in writers[1:]:
    ratios = [d / c for d, c in zip(cpu[name], cpu["cat"])]
    ratio = statistics.median(ratios)
    print(f"{name} / cat CPU per byte: {ratio:.2f}x ({min(ratios):.2f}-{max(ratios):.2f}), "
          f"goal at most {goal}x cat: {'within' if ratio <= goal else 'OVER'}")
PY
