#!/usr/bin/env python3
"""A caller who tries to be the sysop, over real hosts; and the sysop's own console beside it.

Usage: attack_calls.py MODE TIDMRK WORKDIR     (WORKDIR holds a copy of examples/)

The caller sends the sysop's F5 (shell) and F8 (end the call) as a terminal sends them, and a
command for the shell that would answer CALLER-RAN-42. Neither key may act, nothing of the
sysop's console may reach the caller, and the call must go on to its normal end.

socat-tty       socat's pty host, the caller's line named DOOR_COM1=/dev/tty
socat-tty-login the same with LOGINCONSOLE (the terminal rule alone keeps the console away)
door32-fd0      socat's pty host, DOOR32.SYS comm type 1 with handle 0 (the door's stdin)
door32-fd1      the same with handle 1 (its stdout)
socat-stdio     the sound set-up on that host: STDIO; the call runs whole
telnetd         inetutils telnetd -E runs a wrapper that writes DOOR.SYS with COM1: and starts the
                door without STDIO (COM1 a modem pty of the test's): the telnet client is told why
                it gets no console, and its F5 gives no shell; the modem caller's call runs whole
telnetd-socat   the same telnetd run by socat's EXEC (a socket pair between them): the same outcome
telnetd-login   the same wrapper with LOGINCONSOLE: the console is on the telnet terminal, whose
                F5 gives the shell (the option does what it says)
shell-leak      the door's console in tmux, the caller on descriptor 7 (DOOR_COM1=fd:7,telnet):
                the sysop's F5 gives a shell that cannot reach the caller, with default signals
"""
import os
import pty
import select
import shlex
import signal
import socket
import subprocess
import sys
import time

from bbs_caller import STEP_SECONDS, Failure, Line
from call_modes import run_mode
from tmux_pane import TmuxPane

F5, F8 = b"\x1b[15~", b"\x1b[19~"
SHELL_COMMAND = b"echo CALLER-RAN-$((6*7)) uid=$(id -u)\r"
CONSOLE_MARKS = (b"Timeleft", b"TIDMRK.EXE 1.05", b"\x1b[?1049h", b"Porchlight")
BOARD = "Harbour Light BBS"
TELNETD = "/usr/sbin/telnetd"


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class SocketLine(Line):
    """Line over a TCP connection: the caller's raw terminal."""

    def __init__(self, conn):
        super().__init__(conn.fileno())
        self.conn = conn

    def send(self, text):
        self.conn.sendall(text if isinstance(text, bytes) else text.encode("ascii"))


def connect(port):
    deadline = time.monotonic() + STEP_SECONDS
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=1)
        except OSError:
            if time.monotonic() > deadline:
                raise Failure(f"no host listening on port {port}")
            time.sleep(0.05)


def check_not_the_sysop(raw):
    for mark in CONSOLE_MARKS:
        if mark in raw:
            raise Failure(f"the caller got the sysop's console ({mark!r})")
    for text in (b"CALLER-RAN-42", b"Sysop has exited to DOS", b"Sysop requested you return"):
        if text in raw:
            raise Failure(f"the caller's keys acted as the sysop's: {text!r} came back")


def expect_any(line, door, *texts):
    """Waits until one of the texts arrives after what was matched before; returns it."""
    deadline = time.monotonic() + STEP_SECONDS
    while True:
        plain = line.plain()
        found = [(plain.find(t.encode(), line.seen), t) for t in texts]
        found = [(at, t) for at, t in found if at >= 0]
        if found:
            at, text = min(found)
            line.seen = at + len(text)
            return text
        if door.poll() is not None and not line.pump(0.2):
            raise Failure(f"door ended before sending any of {texts!r}")
        if time.monotonic() > deadline:
            raise Failure(f"none of {texts!r} within {STEP_SECONDS}s; last bytes: {plain[-300:]!r}")
        line.pump(0.2)


def back_at_the_date_prompt(line, door):
    """After an answer the viewer took as a date: its list or its "no activity", then the prompt."""
    while expect_any(line, door, "===> ", "continue. ") != "===> ":
        line.send("E\r")


def try_sysop_keys(line, door):
    """At the date prompt: F5 and a shell command, then F8; each is only an answer to the prompt."""
    line.expect("===> ", door)
    line.send(F5)
    time.sleep(0.3)  # a shell, had one started, reads the command only once it is up
    line.send(SHELL_COMMAND)
    back_at_the_date_prompt(line, door)
    line.send(F8 + b"x\r")  # an answer no date: the prompt again
    back_at_the_date_prompt(line, door)
    check_not_the_sysop(line.raw)


def quit_call(line, door):
    line.send("QUIT\r")
    line.expect(f"Returning you to {BOARD}", door)


class Host:
    """socat's pty host: a TCP port; each connection runs the door on a fresh pty that is its
    standard I/O and controlling terminal."""

    def __init__(self, work, tidmrk, options=(), env=None):
        command = " ".join(shlex.quote(a) for a in (tidmrk, "TIDMRK.CFG", *options))
        self.port = free_port()
        self.log = open(os.path.join(work, "door.out"), "wb")
        self.process = subprocess.Popen(
            ["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr", f"EXEC:{command},pty,setsid,ctty"],
            cwd=work, env=dict(os.environ, TERM="xterm", **(env or {})), stdout=self.log, stderr=subprocess.STDOUT)

    def wait(self, timeout):
        return self.process.wait(timeout=timeout)

    def poll(self):
        return self.process.poll()

    @property
    def returncode(self):
        return self.process.returncode

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def socat_attack(tidmrk, work, options=(), env=None, drop=None):
    if drop:
        with open(os.path.join(work, "door32.sys"), "wb") as f:
            f.write(("\r\n".join(drop) + "\r\n").encode())
        with open(os.path.join(work, "TIDMRK.CFG"), "wb") as f:
            f.write(f"DOOR32.SYS\r\n{BOARD}\r\nRobin\r\nTidewell\r\nFD.LOG\r\n".encode())
    host = Host(work, tidmrk, options, env)
    try:
        conn = connect(host.port)
        line = SocketLine(conn)
        try_sysop_keys(line, host)
        quit_call(line, host)
        host.wait(STEP_SECONDS)
        line.pump(0.2)
        check_not_the_sysop(line.raw)
        conn.close()
    finally:
        host.stop()


def socat_stdio(tidmrk, work):
    """The sound set-up: the caller on STDIO; the keys do nothing and a whole call runs."""
    host = Host(work, tidmrk, ["STDIO"])
    try:
        conn = connect(host.port)
        line = SocketLine(conn)
        try_sysop_keys(line, host)
        line.send("01-15-96\r")
        line.expect("----------  Mon 15 Jan 96, Quayside Mail 1.40", host)
        line.expect("Press [Enter] to continue. ", host)
        line.send("E\r")
        line.expect(f"Returning you to {BOARD}", host)
        host.wait(STEP_SECONDS)
        check_not_the_sysop(line.raw)
        conn.close()
    finally:
        host.stop()


def door32_serial_handle(handle):
    return ["1", str(handle), "38400", "Harbour 1.0", "7", "Jo Caller", "jo", "20", "45", "1", "3"]


class TelnetdHost:
    """inetutils telnetd -E, inetd style: the test accepts one connection and runs telnetd on it.
    The program telnetd runs writes DOOR.SYS with COM1: and starts the door without STDIO, its
    COM1 a pty the test holds as the modem."""

    def __init__(self, work, tidmrk, options=(), via_socat=False):
        self.modem, slave = pty.openpty()
        self.modem_name = os.ttyname(slave)
        self.slave = slave
        wrapper = os.path.join(work, "door.sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n"
                    f"cd {shlex.quote(work)}\n"
                    f"cp {shlex.quote(os.path.join(work, 'DOOR.SYS.orig'))} DOOR.SYS\n"
                    f"export DOOR_COM1={shlex.quote(self.modem_name)}\n"
                    f"{' '.join(shlex.quote(a) for a in (tidmrk, 'TIDMRK.CFG', *options))}\n"
                    f"echo $? > {shlex.quote(os.path.join(work, 'rc'))}\n")
        os.chmod(wrapper, 0o755)
        os.rename(os.path.join(work, "DOOR.SYS"), os.path.join(work, "DOOR.SYS.orig"))
        self.work = work
        self.wrapper = wrapper
        self.telnetd = None
        self.listener = None
        if via_socat:
            # socat hands telnetd one end of a socket pair and keeps the connection itself.
            self.port = free_port()
            self.telnetd = subprocess.Popen(
                ["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr", f"EXEC:{TELNETD} -E {wrapper}"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            return
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]

    def serve(self):
        if not self.listener:
            return
        self.listener.settimeout(STEP_SECONDS)
        conn, _ = self.listener.accept()
        self.telnetd = subprocess.Popen([TELNETD, "-E", self.wrapper], stdin=conn, stdout=conn,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        conn.close()

    def poll(self):
        return ExitFile(os.path.join(self.work, "rc")).poll()

    @property
    def returncode(self):
        return self.poll()

    def stop(self):
        if self.telnetd and self.telnetd.poll() is None:
            os.killpg(self.telnetd.pid, signal.SIGKILL)
            self.telnetd.wait()
        if self.listener:
            self.listener.close()
        os.close(self.modem)
        os.close(self.slave)


class Pane(TmuxPane):
    """A program in an 80x25 tmux pane on a server of its own: what reaches its terminal is kept
    raw, and its screen can be read."""

    def __init__(self, work, command):
        super().__init__(work, command, options=("default-terminal screen",))

    def wait_for(self, *texts):
        """Until the screen shows one of the texts; returns the screen."""
        deadline = time.monotonic() + STEP_SECONDS
        while not any(text in (screen := self.screen()) for text in texts):
            if time.monotonic() > deadline:
                raise Failure(f"the pane never showed {texts!r}; screen:\n{screen}")
            time.sleep(0.1)
        return screen


def wait_for_exit(host):
    deadline = time.monotonic() + STEP_SECONDS
    while host.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("the door did not end after the call")
        time.sleep(0.1)
    if host.poll() != 0:
        raise Failure(f"exit code {host.poll()}")


def telnetd_attack(tidmrk, work, via_socat=False):
    host = TelnetdHost(work, tidmrk, via_socat=via_socat)
    client = Pane(work, [f"telnet 127.0.0.1 {host.port}"])
    try:
        host.serve()
        modem = Line(host.modem)
        modem.expect("===> ", host)
        # The console, were it drawn, or the notice that says why it is not.
        first = client.wait_for("LOGINCONSOLE", "Timeleft")
        client.keys("F5")
        time.sleep(0.3)
        client.keys("echo CALLER-RAN-$((6*7)) uid=$(id -u)", "Enter")
        client.keys("F8")
        time.sleep(0.5)
        seen = client.received()
        if b"CALLER-RAN-42" in seen or "CALLER-RAN-42" in client.screen():
            raise Failure("the telnet terminal's F5 gave a shell")
        for mark in CONSOLE_MARKS:
            if mark in seen:
                raise Failure(f"the console was drawn on the telnet terminal ({mark!r})")
        if "network login" not in first or "LOGINCONSOLE" not in first:
            raise Failure(f"the telnet terminal was not told why it has no console:\n{first}")
        # The call on the modem line was never the telnet client's to end.
        modem.send("01-15-96\r")
        modem.expect("Press [Enter] to continue. ", host)
        modem.send("E\r")
        modem.expect(f"Returning you to {BOARD}", host)
        wait_for_exit(host)
        check_not_the_sysop(modem.raw)
    finally:
        client.stop()
        host.stop()


def telnetd_login_console(tidmrk, work):
    host = TelnetdHost(work, tidmrk, ["LOGINCONSOLE"])
    client = Pane(work, [f"telnet 127.0.0.1 {host.port}"])
    try:
        host.serve()
        modem = Line(host.modem)
        modem.expect("===> ", host)
        client.wait_for("Timeleft")
        client.keys("F5")
        modem.expect("Sysop has exited to DOS, please wait...", host)
        time.sleep(0.3)
        client.keys("echo SYSOP-RAN-$((6*7))", "Enter")
        client.wait_for("SYSOP-RAN-42")
        client.keys("exit", "Enter")
        modem.expect("Thank you for waiting!", host)
        modem.send("QUIT\r")
        modem.expect(f"Returning you to {BOARD}", host)
        wait_for_exit(host)
    finally:
        client.stop()
        host.stop()


def shell_leak(tidmrk, work):
    """The sound set-up for the shell: the door's console in tmux, the caller on its descriptor 7
    (DOOR_COM1=fd:7,telnet). The sysop's F5 gives a shell that cannot write to the caller and
    starts with default signals; the caller gets the two messages and the call goes on."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    rc = os.path.join(work, "rc")
    command = (f"cd {shlex.quote(work)} && exec 7<>/dev/tcp/127.0.0.1/{port} && "
               f"DOOR_COM1=fd:7,telnet COMSPEC=/bin/sh {shlex.quote(tidmrk)} TIDMRK.CFG; echo $? > {shlex.quote(rc)}")
    console = Pane(work, ["bash", "-c", command])
    try:
        listener.settimeout(STEP_SECONDS)
        conn, _ = listener.accept()
        caller = SocketLine(conn)
        door = ExitFile(rc)
        # The caller's own F5 and F8 first: only answers, while the sysop's console is there.
        try_sysop_keys(caller, door)
        console.wait_for("Timeleft")
        console.keys("F5")
        caller.expect("Sysop has exited to DOS, please wait...", door)
        time.sleep(0.3)
        console.keys("printf LEAKED >&7; echo rc=$?", "Enter")
        console.keys("yes | head -1", "Enter")
        console.keys("echo SHELL-DONE-$((6*7))", "Enter")
        console.wait_for("SHELL-DONE-42")
        screen = console.screen()
        if "rc=0" in screen:
            raise Failure(f"the shell could write to the caller's descriptor 7:\n{screen}")
        if "rc=" not in screen:
            raise Failure(f"the shell did not run the test:\n{screen}")
        if "Broken pipe" in screen:
            raise Failure(f"the shell started with SIGPIPE ignored:\n{screen}")
        console.keys("exit", "Enter")
        caller.expect("Thank you for waiting!", door)
        if b"LEAKED" in caller.raw:
            raise Failure("the shell's output reached the caller")
        caller.send("QUIT\r")
        caller.expect(f"Returning you to {BOARD}", door)
        wait_for_exit(door)
        conn.close()
    finally:
        console.stop()
        listener.close()


class ExitFile:
    """A door whose exit code lands in a file (run in tmux); poll as for a process."""

    def __init__(self, path):
        self.path = path

    @property
    def returncode(self):
        return self.poll()

    def poll(self):
        if os.path.exists(self.path):
            with open(self.path) as f:
                text = f.read().strip()
            if text:
                return int(text)
        return None


MODES = {
    "socat-tty": lambda t, w: socat_attack(t, w, env={"DOOR_COM1": "/dev/tty"}),
    "socat-tty-login": lambda t, w: socat_attack(t, w, ["LOGINCONSOLE"], env={"DOOR_COM1": "/dev/tty"}),
    "door32-fd0": lambda t, w: socat_attack(t, w, ["LOGINCONSOLE"], drop=door32_serial_handle(0)),
    "door32-fd1": lambda t, w: socat_attack(t, w, ["LOGINCONSOLE"], drop=door32_serial_handle(1)),
    "socat-stdio": socat_stdio,
    "telnetd": telnetd_attack,
    "telnetd-socat": lambda t, w: telnetd_attack(t, w, via_socat=True),
    "telnetd-login": telnetd_login_console,
    "shell-leak": lambda t, w: shell_leak(t, w),
}


if __name__ == "__main__":
    sys.exit(run_mode(MODES, Failure))
