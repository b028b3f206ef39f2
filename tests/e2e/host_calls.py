#!/usr/bin/env python3
"""Whole calls to the door under the hosts a Linux sysop runs it with, each started here with its
own configuration on a free loopback port and stopped again, and a real client in tmux.

Usage: host_calls.py HOST TIDMRK WORKDIR     (WORKDIR holds a copy of examples/)

socket-activate  systemd-socket-activate --accept, the door with SOCKET=3: a telnet client for a
                 whole call, nc (Enter is a lone LF) ending one with QUIT, and a scripted code
                 page 437 ANSI client
xinetd           xinetd, the door with STDIO TELNET: a telnet client for a whole call
telnetd          inetutils-telnetd -E, the door with STDIO on telnetd's pseudo-terminal
sshd             sshd with a ForceCommand, the door with STDIO: ssh with a throwaway key
"""
import getpass
import os
import shlex
import signal
import subprocess
import sys
import time

from host_lib import (STEP_SECONDS, Caller, Failure, check_cp437, check_node_left, cp437_call,
                      free_port, install_node_script, wait_for_port, wait_until, whole_call)


class Host:
    """A host process started in a session of its own, so that stopping it stops its children."""

    def __init__(self, argv, work, env=None):
        self.log = open(os.path.join(work, "host.log"), "wb")
        self.process = subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=env, start_new_session=True)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=STEP_SECONDS)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def telnet_call(work, port, name="caller"):
    caller = Caller(work, f"inetutils-telnet 127.0.0.1 {port}", name)
    try:
        whole_call(caller)
        caller.wait_for("Connection closed by foreign host.")
        caller.wait_for_exit()
    finally:
        caller.stop()


def nc_call(work, port):
    """nc in an ordinary terminal: the terminal sends LF for Enter."""
    caller = Caller(work, f"nc 127.0.0.1 {port}", "nc")
    try:
        caller.wait_for("===>")
        caller.settle()
        caller.keys("-l", "QUIT")
        caller.keys("Enter")
        caller.wait_for_received("Returning you to")
    finally:
        caller.stop()


def socket_activate(tidmrk, work):
    port = free_port()
    node = install_node_script(work, tidmrk, "SOCKET=3")
    host = Host(["systemd-socket-activate", "--accept", f"--listen=127.0.0.1:{port}", node], work)
    try:
        wait_for_port(port)
        telnet_call(work, port)
        check_node_left(work)
        nc_call(work, port)
        check_node_left(work)
        check_cp437(cp437_call(port))
        check_node_left(work)
    finally:
        host.stop()


XINETD_CONF = """service tidmrk
{{
    type        = UNLISTED
    port        = {port}
    bind        = 127.0.0.1
    socket_type = stream
    protocol    = tcp
    wait        = no
    user        = {user}
    server      = {node}
    flags       = REUSE
    disable     = no
    log_type    = FILE {work}/xinetd.log
}}
"""


def xinetd(tidmrk, work):
    port = free_port()
    node = install_node_script(work, tidmrk, "STDIO TELNET")
    conf = os.path.join(work, "xinetd.conf")
    with open(conf, "w") as f:
        f.write(XINETD_CONF.format(port=port, node=node, work=work, user=getpass.getuser()))
    host = Host(["xinetd", "-dontfork", "-f", conf, "-pidfile", os.path.join(work, "xinetd.pid")], work)
    try:
        wait_for_port(port)
        telnet_call(work, port)
        check_node_left(work)
    finally:
        host.stop()


def telnetd(tidmrk, work):
    """telnetd negotiates with the client itself and runs the door on a pseudo-terminal; the
    listening is left to systemd-socket-activate, as inetd would do it."""
    port = free_port()
    node = install_node_script(work, tidmrk, "STDIO")
    host = Host(["systemd-socket-activate", "--inetd", "--accept", f"--listen=127.0.0.1:{port}",
                 "/usr/sbin/telnetd", "-h", "-E", node], work)
    try:
        wait_for_port(port)
        telnet_call(work, port)
        check_node_left(work)
    finally:
        host.stop()


SSHD_CONF = """Port {port}
ListenAddress 127.0.0.1
HostKey {work}/host_key
PidFile {work}/sshd.pid
AuthorizedKeysFile {work}/caller_key.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
ForceCommand {node}
"""


def sshd(tidmrk, work):
    port = free_port()
    node = install_node_script(work, tidmrk, "STDIO")
    for key in ("host_key", "caller_key"):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(work, key)], check=True)
    conf = os.path.join(work, "sshd_config")
    with open(conf, "w") as f:
        f.write(SSHD_CONF.format(port=port, work=work, node=node))
    if os.geteuid() == 0:
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's own empty directory for its unprivileged child
    host = Host(["/usr/sbin/sshd", "-D", "-e", "-f", conf], work)
    client = (f"ssh -t -p {port} -i {work}/caller_key -o StrictHostKeyChecking=no "
              f"-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR {getpass.getuser()}@127.0.0.1")
    try:
        wait_for_port(port)
        caller = Caller(work, client)
        try:
            whole_call(caller)
            caller.wait_for_exit()
        finally:
            caller.stop()
        check_node_left(work)
    finally:
        host.stop()


def main():
    mode, tidmrk, work = sys.argv[1], os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])
    modes = {"socket-activate": socket_activate, "xinetd": xinetd, "telnetd": telnetd, "sshd": sshd}
    try:
        modes[mode](tidmrk, work)
    except Failure as failure:
        for log in ("host.log", "node1.log"):
            path = os.path.join(work, log)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    sys.stderr.write(f"{log}: {f.read()[-1500:]!r}\n")
        sys.stderr.write(f"FAIL ({mode}): {failure}\n")
        return 1
    print(f"ok ({mode})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
