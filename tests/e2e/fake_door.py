#!/usr/bin/env python3
"""A program that serves node1.sock as a door would, for the watcher's attack tests.

Usage: fake_door.py DIR OWNER LISTENER RESULT [--shell]

Run as root: makes DIR (mode 0700) for uid OWNER, binds DIR/node1.sock and listens on it as uid
LISTENER (SO_PEERCRED names whoever listens), so it passes for a door of that user. It serves one
watcher: the hello (a name full of escape sequences), a screen reading FAKE DOOR SCREEN, with
--shell a request for a shell nobody asked for, then a goodbye that tries to set the terminal's
title and ask for the cursor position. RESULT gets a line per event: "listening", "attached", "shelldone".
"""
import os
import select
import socket
import struct
import sys
import time

EVIL = b"\x1b]2;PWNED\x07\x1b[6n\x1b[2J"


def frame(kind, payload=b""):
    return struct.pack("<BH", kind, len(payload)) + payload


def text(data):
    return bytes([len(data)]) + data


def screen():
    cells = bytearray()
    for ch in b"FAKE DOOR SCREEN".ljust(80 * 25):
        cells += bytes([ch, 0x07])
    return frame(0x02, bytes([0, 0, 1]) + bytes(cells))


def note(result, event):
    with open(result, "a") as f:
        f.write(event + "\n")


def read_frame(conn, deadline):
    data = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([conn], [], [], 0.1)
        if not ready:
            continue
        more = conn.recv(1)
        if not more:
            return None
        data += more
        if len(data) >= 3:
            kind, length = struct.unpack("<BH", data[:3])
            if len(data) == 3 + length:
                return kind, data[3:]
    return None


HELLO = frame(0x01, bytes([1]) + struct.pack("<H", 1) + text(b"ROOT" + EVIL) + text(b"60") + text(b"07:00"))


def serve(listener, result, shell):
    """Answers lists until a watcher attaches, then serves that one."""
    while True:
        ready, _, _ = select.select([listener], [], [], 10)
        if not ready:
            return
        conn, _ = listener.accept()
        deadline = time.monotonic() + 10
        first = read_frame(conn, deadline)
        if first and first[0] == 0x81:
            break
        if first and first[0] == 0x82:
            conn.sendall(HELLO)
        conn.close()
    note(result, "attached")
    conn.sendall(HELLO + screen())
    if shell:
        conn.sendall(frame(0x05))
        while True:
            got = read_frame(conn, deadline)
            if got is None:
                break
            if got[0] == 0x84:
                note(result, "shelldone")
                break
    time.sleep(0.5)
    conn.sendall(frame(0x06, text(b"BYE" + EVIL)))
    time.sleep(0.2)
    conn.close()


def main():
    directory, owner, listener_uid, result = sys.argv[1:5]
    shell = "--shell" in sys.argv[5:]
    os.makedirs(directory, mode=0o700, exist_ok=True)
    sock = socket.socket(socket.AF_UNIX)
    path = os.path.join(directory, "node1.sock")
    sock.bind(path)
    os.chown(path, int(listener_uid), int(listener_uid))
    os.chmod(path, 0o600)
    os.chown(directory, int(owner), int(owner))
    os.chmod(directory, 0o700)
    open(result, "w").close()
    os.chmod(result, 0o666)
    pid = os.fork()
    if pid == 0:
        os.setgroups([])
        os.setgid(int(listener_uid))
        os.setuid(int(listener_uid))
        sock.listen(4)
        note(result, "listening")
        try:
            serve(sock, result, shell)
        finally:
            os._exit(0)
    sock.close()
    os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
