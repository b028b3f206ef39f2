"""What the paging benchmarks share: the day's mail log of a full list, a door's work directory on
the example configuration, and a caller that reads until a prompt comes."""
import os
import select
import shutil
import tempfile
import time

DATE_PROMPT = b"Enter Beginning Date"
PAGE_PROMPT = b"to continue."
END_PROMPT = b"to end. =>"
ENTRIES = 1000
HEADER = b"----------  Mon 15 Jan 96, Quayside Mail 1.40"


def write_log(path):
    """One day of ENTRIES lines (all the list keeps), every symbol in turn."""
    symbols = b"+=!?#%*:~-$"
    lines = [HEADER]
    for i in range(ENTRIES - 1):
        symbol = symbols[i % len(symbols):i % len(symbols) + 1]
        lines.append(symbol + b" %02d:%02d:%02d  Entry %04d of the day, sent to 9:999/%d" %
                     (i // 3600 % 24, i // 60 % 60, i % 60, i, i % 97))
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def door_work(root, prefix):
    """A fresh directory with the example DOOR.SYS and TIDMRK.CFG and the day's FD.LOG."""
    work = tempfile.mkdtemp(prefix=prefix)
    for name in ("DOOR.SYS", "TIDMRK.CFG"):
        shutil.copy(os.path.join(root, "examples", name), work)
    write_log(os.path.join(work, "FD.LOG"))
    return work


class PromptReader:
    """Reads a descriptor (a pty's master, a socket) until a prompt comes, counting the bytes."""

    def __init__(self, fd, read=os.read):
        self.fd = fd
        self.read = read
        self.seen = b""
        self.received = 0

    def wait_for(self, *wanted, seconds=20):
        """Reads until one of `wanted` appears in what came since the last find; returns it."""
        end = time.monotonic() + seconds
        while True:
            for text in wanted:
                at = self.seen.find(text)
                if at >= 0:
                    self.seen = self.seen[at + len(text):]
                    return text
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"none of {wanted!r} within {seconds} s; got {self.seen[-200:]!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                chunk = self.read(self.fd, 65536)
                if not chunk:
                    raise EOFError(f"the other side closed; got {self.seen[-200:]!r}")
                self.received += len(chunk)
                # Only the tail can hold the start of a prompt cut between two reads.
                self.seen = self.seen[-64:] + chunk
