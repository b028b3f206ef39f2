"""What the soak, flood and log scripts share; imported by them, never run on its own.

A scratch copy of the bundled example per call, the door started on one kind of link with the
caller's end kept here, the door's exit status and peak memory, inotify on the drop file's
directory (to see how often the drop file is replaced, and to catch the moment it is), and the
outcome checks every call shares.
"""
import ctypes
import errno
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from bbs_caller import ANSI, Failure, TmuxDoor, expected_door_sys  # noqa: E402,F401

EXAMPLE_FILES = ("DOOR.SYS", "FD.LOG", "TIDMRK.CFG")
# Files a call may leave in its scratch directory besides the example's own.
OWN_FILES = {"door.out", "mon", "rc", "tmux.conf", "shell.sh", "watch.rc"}


def scratch_copy(root, parent, name):
    """A fresh directory parent/name holding a copy of examples/ (the door makes its monitor
    directory, mon, in it)."""
    work = os.path.join(parent, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for f in EXAMPLE_FILES:
        shutil.copy(os.path.join(root, "examples", f), work)
    return work


def old_drop_file(root):
    with open(os.path.join(root, "examples", "DOOR.SYS"), "rb") as f:
        return f.read()


def drop_outcome(work, old):
    """old, new, missing or broken: what DOOR.SYS holds after the call."""
    try:
        with open(os.path.join(work, "DOOR.SYS"), "rb") as f:
            now = f.read()
    except FileNotFoundError:
        return "missing"
    if now == old:
        return "old"
    # A call lasts well under a minute: the minutes left are 60, or 59 across a minute's turn.
    if now in (expected_door_sys(60), expected_door_sys(59)):
        return "new"
    return "broken"


def leftovers(work):
    """(temporary drop files, any other stray file) left in the scratch directory after a call;
    the monitor directory counts as stray when anything is still in it (a watcher socket)."""
    names = os.listdir(work)
    temps = sorted(n for n in names if n.startswith(".DOOR.SYS."))
    stray = sorted(n for n in names if n not in EXAMPLE_FILES and n not in OWN_FILES and n not in temps)
    monitor = os.path.join(work, "mon")
    if os.path.isdir(monitor):
        stray += [f"mon/{n}" for n in sorted(os.listdir(monitor))]
    return temps, stray


# --- inotify -------------------------------------------------------------------------------------

IN_MODIFY, IN_MOVED_FROM, IN_MOVED_TO = 0x2, 0x40, 0x80
IN_CREATE, IN_DELETE, IN_Q_OVERFLOW = 0x100, 0x200, 0x4000
IN_NONBLOCK, IN_CLOEXEC = 0o4000, 0o2000000
_libc = ctypes.CDLL(None, use_errno=True)
_EVENT = struct.Struct("iIII")


class DirWatch:
    """inotify on one directory: every create, write, rename and delete in it, by name.

    Renames onto a name count the times a file was replaced whole (the door writes a new file and
    renames it over the old); a write event on the name itself means the file was changed in
    place. The inode or the modification time alone could not tell one replacement from two."""

    def __init__(self, path):
        self.fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
        if _libc.inotify_add_watch(self.fd, path.encode(), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.events = []  # (mask, name)
        self.overflowed = False

    def read(self):
        """Takes what has arrived; returns the new events."""
        new = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            at = 0
            while at + _EVENT.size <= len(data):
                _, mask, _, length = _EVENT.unpack_from(data, at)
                name = data[at + _EVENT.size:at + _EVENT.size + length].rstrip(b"\0").decode()
                at += _EVENT.size + length
                if mask & IN_Q_OVERFLOW:
                    self.overflowed = True
                new.append((mask, name))
        self.events += new
        return new

    def count(self, mask, name=None, prefix=None):
        return sum(1 for m, n in self.events if m & mask and (name is None or n == name)
                   and (prefix is None or n.startswith(prefix)))

    def replacements(self, name):
        return self.count(IN_MOVED_TO, name=name)

    def in_place_writes(self, name):
        # IN_MODIFY only: it comes from the write itself. IN_CLOSE_WRITE comes when the last
        # reference to an open file goes, which can be long after our own copy of the example
        # was written and closed: a child forked meanwhile by another thread of ours holds the
        # descriptor until its exec.
        return self.count(IN_MODIFY, name=name)

    def close(self):
        os.close(self.fd)


# --- memory --------------------------------------------------------------------------------------

def sanitized(program):
    """True for a build with AddressSanitizer, whose shadow memory puts any resident-memory bound
    for the door itself out of reach: there the bounds are reported, not asserted."""
    import mmap
    with open(program, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as image:
        return image.find(b"__asan_init") >= 0


def vm_hwm_kb(pid):
    """The process's peak resident set so far (VmHWM), in KB; None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


def cpu_seconds(pid):
    """User and system time the process has used so far; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class HwmSampler:
    """Reads VmHWM every few milliseconds while the process lives; peak_kb is the highest read."""

    def __init__(self, pid, every=0.02):
        self.pid = pid
        self.peak_kb = 0
        self.every = every
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def sample(self):
        kb = vm_hwm_kb(self.pid)
        if kb is not None:
            self.peak_kb = max(self.peak_kb, kb)
        return kb

    def _run(self):
        while not self._stop.is_set():
            if self.sample() is None and not os.path.exists(f"/proc/{self.pid}"):
                return
            self._stop.wait(self.every)

    def stop(self):
        self._stop.set()
        self._thread.join()


# --- the door on a link --------------------------------------------------------------------------

def door_environment(work, extra=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_COM")}
    env["TERM"] = "dumb"
    env["TIDMRK_MONITOR_DIR"] = os.path.join(work, "mon")
    # A sysop shell, if anything ever started one, would leave its mark.
    shell = os.path.join(work, "shell.sh")
    with open(shell, "w") as f:
        f.write(f"#!/bin/sh\necho ran >> {os.path.join(work, 'shell-ran')}\n")
    os.chmod(shell, 0o755)
    env["COMSPEC"] = shell
    env.update(extra or {})
    return env


class Door:
    """A door started here, as its parent: the caller's end of its link, its exit and its memory.

    kind: pty (a pseudo-terminal as COM1, the caller on the master), connect (CONNECT= to a
    listener of ours), stdio (STDIO on one end of a socketpair) or telnet (SOCKET=N, one end of a
    socketpair inherited, telnet on)."""

    def __init__(self, kind, tidmrk, work, options=(), extra_env=None):
        self.kind = kind
        self.work = work
        self.returncode = None
        self.slave = None
        self.settings_before = None
        self.sock = None
        env = door_environment(work, extra_env)
        log = open(os.path.join(work, "door.out"), "wb")
        common = dict(cwd=work, env=env, stderr=log, start_new_session=True)
        args = [tidmrk, "TIDMRK.CFG", *options]
        if kind == "pty":
            self.fd, self.slave = os.openpty()
            self.settings_before = termios.tcgetattr(self.slave)
            env["DOOR_COM1"] = os.ttyname(self.slave)
            self.popen = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, **common)
        elif kind == "connect":
            server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            self.popen = subprocess.Popen(args + [f"CONNECT={server.getsockname()[1]}"],
                                          stdin=subprocess.DEVNULL, stdout=log, **common)
            server.settimeout(15)
            try:
                self.sock, _ = server.accept()
            except socket.timeout:
                self.kill()
                raise Failure("the door never connected")
            finally:
                server.close()
            self.fd = self.sock.fileno()
        elif kind in ("stdio", "telnet"):
            ours, theirs = socket.socketpair()
            if kind == "stdio":
                self.popen = subprocess.Popen(args + ["STDIO"], stdin=theirs, stdout=theirs, **common)
            else:
                self.popen = subprocess.Popen(args + [f"SOCKET={theirs.fileno()}"], stdin=subprocess.DEVNULL,
                                              stdout=log, pass_fds=(theirs.fileno(),), **common)
            theirs.close()
            self.sock = ours
            self.fd = ours.fileno()
        else:
            raise ValueError(kind)
        log.close()
        self.pid = self.popen.pid
        self.hwm = HwmSampler(self.pid)

    def poll(self):
        """The exit code once the door has ended (reaped here), else None."""
        if self.returncode is None:
            try:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                return self.returncode
            if pid == self.pid:
                self.returncode = os.waitstatus_to_exitcode(status)
                self.popen.returncode = self.returncode
        return self.returncode

    def wait(self, timeout):
        """The exit code, or None when the door is still running after timeout seconds."""
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.005)
        return self.returncode

    def peak_kb(self):
        # VmHWM alone: the kernel's ru_maxrss for a child counts the pages it had before its
        # exec, a copy of this Python process, far above the door's own.
        self.hwm.sample()
        return self.hwm.peak_kb

    def signal(self, number):
        if self.poll() is None:
            try:
                os.kill(self.pid, number)
                return True
            except ProcessLookupError:
                pass
        return False

    def cut(self, reset=False):
        """The caller hangs up: the master closed, or the socket closed (with a reset if asked)."""
        if self.fd is None:
            return
        if self.sock is not None:
            if reset:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.sock.close()
        else:
            os.close(self.fd)
        self.fd = None

    def termios_changed(self):
        """True when the pty line's settings differ from before the call; None for a socket, and
        "unreadable" after the master was closed: the kernel then hangs up every descriptor of
        the slave, and tcgetattr on any of them (ours, or the door's for its restore) gives EIO,
        so the line's settings are gone for everyone."""
        if self.slave is None:
            return None
        try:
            return termios.tcgetattr(self.slave) != self.settings_before
        except termios.error:
            return "unreadable"

    def stderr_text(self):
        with open(os.path.join(self.work, "door.out"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self):
        if self.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.wait(5)

    def close(self):
        self.kill()
        self.hwm.stop()
        self.cut()
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None


def read_some(fd, timeout, limit=65536):
    """Bytes from the caller's end within timeout: b"" for nothing yet, None once it is closed."""
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return b""
    try:
        data = os.read(fd, limit)
    except OSError as error:  # EIO: the pty's slave side is closed; a reset on a socket
        if error.errno in (errno.EIO, errno.ECONNRESET):
            return None
        raise
    return data if data else None


class Caller:
    """What the door sent the caller, with the means to wait for a text in it and to answer."""

    def __init__(self, door):
        self.door = door
        self.raw = bytearray()
        self.seen = 0
        self.closed = False

    def plain(self):
        return ANSI.sub(b"", bytes(self.raw))

    def pump(self, timeout):
        if self.closed or self.door.fd is None:
            time.sleep(timeout)
            return False
        data = read_some(self.door.fd, timeout)
        if data is None:
            self.closed = True
            return False
        self.raw += data
        return bool(data)

    def drain(self, seconds):
        """Reads whatever comes for this long (or until the line closes)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not self.closed:
            self.pump(min(0.05, max(0.0, deadline - time.monotonic())))

    def expect(self, text, timeout=15):
        want = text.encode("cp437") if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while True:
            plain = self.plain()
            at = plain.find(want, self.seen)
            if at >= 0:
                self.seen = at + len(want)
                return
            if self.closed or (self.door.poll() is not None and not self.pump(0.2)):
                raise Failure(f"the door ended (code {self.door.returncode}) before sending {want!r}; "
                              f"last bytes: {plain[-200:]!r}")
            if time.monotonic() > deadline:
                raise Failure(f"no {want!r} within {timeout}s; last bytes: {plain[-300:]!r}")
            self.pump(0.1)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        view = memoryview(data)
        while view:
            _, writable, _ = select.select([], [self.door.fd], [], 0.05)
            if writable:
                view = view[os.write(self.door.fd, view):]
            else:
                self.pump(0)


def door_pid_in_tmux(door):
    """The door's own process in a TmuxDoor pane (the pane's shell runs it as a child)."""
    pane = door.tmux("list-panes", "-F", "#{pane_pid}").decode().strip()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        children = subprocess.run(["pgrep", "-P", pane], stdout=subprocess.PIPE).stdout.split()
        if children:
            return int(children[0])
        time.sleep(0.05)
    raise Failure("the door never started in its tmux pane")


def status_rows(screen):
    """The console's two status rows without the clock and the minutes left, which move on their own."""
    rows = screen.split("\n")
    if len(rows) < 25:
        return None
    upper = re.sub(r"Timeleft : *[0-9.]+", "Timeleft", rows[23])
    lower = re.sub(r"[0-9]{2}:[0-9]{2} *$", "", rows[24].rstrip())
    return upper.rstrip(), lower.rstrip()
