#!/usr/bin/env python3
"""Page turns over loopback TCP: how long a caller waits from Enter to the whole next page.

Usage: python3 bench/page_turns.py TIDMRK [ROUNDS] [raw|telnet]   (run by hand, from the repo root)

The door is started as systemd-socket-activate or a BBS would start it for a TCP caller: the
accepted connection is its descriptor 3 (SOCKET=3, with RAW unless "telnet" is asked), on the
example configuration and DOOR.SYS and a mail log of one day with 1000 entries (48 pages). The
caller is a plain Linux socket client: no socket options, so the kernel acknowledges as it
normally does (delayed acknowledgements included). It answers the date prompt, then presses Enter
at every page prompt as soon as the prompt is there, and times each turn from its Enter to the
next prompt, and the whole list, and counts the TCP segments with data that each turn took
(with TCP_NODELAY each of the door's writes is one).

Beside it, in the same run, the same client talks to cat on a connection made the same way: it
sends a block of a median page's size and waits until cat has sent all of it back, which is what
the loopback, the two processes and the acknowledgements cost without the door.

Each round prints the median and the slowest page turn and the whole list; the last lines give
the medians over ROUNDS rounds (default 5) for the door and for cat.
"""
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import time

from paging_lib import DATE_PROMPT, END_PROMPT, PAGE_PROMPT, PromptReader, door_work


def data_segments_in(sock):
    """Segments with data this socket has received (tcp_info's tcpi_data_segs_in)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 256)
    return struct.unpack_from("I", info, 152)[0] if len(info) >= 156 else 0


def connection():
    """(the server's accepted end, the client's end) of a fresh loopback TCP connection."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        client = socket.create_connection(listener.getsockname())
        server, _ = listener.accept()
    return server, client


def door_round(tidmrk, root, telnet):
    """The door's page turns (seconds each), the whole list (seconds) and the bytes of a page."""
    work = door_work(root, "tidmrk-pageturn-")
    server, client_sock = connection()
    if server.fileno() != 3:
        os.dup2(server.fileno(), 3)
        server.close()
        server = socket.socket(fileno=3)
    options = ["SOCKET=3"] + ([] if telnet else ["RAW"])
    door = subprocess.Popen([tidmrk, "TIDMRK.CFG"] + options, cwd=work, pass_fds=(3,),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server.close()
    client = PromptReader(client_sock, lambda sock, n: sock.recv(n))
    try:
        client.wait_for(DATE_PROMPT)
        time.sleep(0.3)
        client.seen = b""
        turns, sizes = [], []
        start = time.perf_counter()
        client_sock.sendall(b"01-15-96\r")
        client.wait_for(PAGE_PROMPT)
        segments = data_segments_in(client_sock)
        while True:
            before, turn_start = client.received, time.perf_counter()
            client_sock.sendall(b"\r")
            got = client.wait_for(PAGE_PROMPT, END_PROMPT)
            turns.append(time.perf_counter() - turn_start)
            sizes.append(client.received - before)
            if got == END_PROMPT:
                break
        whole = time.perf_counter() - start
        segments = data_segments_in(client_sock) - segments
        client_sock.sendall(b"\r")
        door.wait(timeout=20)
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        client_sock.close()
        shutil.rmtree(work, ignore_errors=True)
    return turns, whole, int(statistics.median(sizes)), segments / len(turns)


def cat_round(page_bytes, pages):
    """The same client's turns against cat: a page-sized block out, all of it back."""
    server, client_sock = connection()
    cat = subprocess.Popen(["cat"], stdin=server.fileno(), stdout=server.fileno())
    server.close()
    block = (b"0123456789abcdef" * (page_bytes // 16 + 1))[:page_bytes]
    turns = []
    try:
        start = time.perf_counter()
        for _ in range(pages):
            turn_start = time.perf_counter()
            client_sock.sendall(block)
            back = 0
            while back < len(block):
                chunk = client_sock.recv(65536)
                if not chunk:
                    raise EOFError("cat closed early")
                back += len(chunk)
            turns.append(time.perf_counter() - turn_start)
        whole = time.perf_counter() - start
    finally:
        client_sock.close()
        cat.wait(timeout=20)
    return turns, whole


def ms(seconds):
    return f"{seconds * 1000:.2f} ms"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tidmrk = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    telnet = len(sys.argv) > 3 and sys.argv[3] == "telnet"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    door_medians, door_wholes, cat_medians, cat_wholes = [], [], [], []
    for n in range(rounds):
        turns, whole, page_bytes, segments = door_round(tidmrk, root, telnet)
        cat_turns, cat_whole = cat_round(page_bytes, len(turns))
        door_medians.append(statistics.median(turns))
        door_wholes.append(whole)
        cat_medians.append(statistics.median(cat_turns))
        cat_wholes.append(cat_whole)
        print(f"round {n + 1}: door {len(turns)} turns of ~{page_bytes} bytes: median {ms(door_medians[-1])}, "
              f"slowest {ms(max(turns))}, list {ms(whole)}, {segments:.1f} segments a turn | cat: median {ms(cat_medians[-1])}, "
              f"slowest {ms(max(cat_turns))}, all {ms(cat_whole)}")
    print(f"door: median page turn {ms(statistics.median(door_medians))}, "
          f"whole list {ms(statistics.median(door_wholes))}")
    print(f"cat:  median page turn {ms(statistics.median(cat_medians))}, "
          f"all pages {ms(statistics.median(cat_wholes))}")


if __name__ == "__main__":
    main()
