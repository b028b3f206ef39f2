"""A program in an 80-column tmux pane on a tmux server of its own, whose socket lies in the test's
work directory: what reaches the pane's terminal is kept raw through pipe-pane, and its screen
can be read. The end-to-end scripts' callers and consoles are built on it."""

import os
import shlex
import subprocess


class TmuxPane:
    def __init__(self, work, command, name="pane", options=(), utf8=False, rows=25):
        """command: a shell command line, or a program and its arguments. options: further
        "set -g" lines for the server. utf8: the pane in a UTF-8 locale, tmux told so (-u)."""
        self.socket = os.path.join(work, f"tmux-{name}")
        self.raw = os.path.join(work, f"{name}.raw")
        self.config = os.path.join(work, f"tmux-{name}.conf")
        with open(self.config, "w") as f:
            f.write("".join(f"set -g {option}\n" for option in ("status off", "remain-on-exit on", *options)))
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8") if utf8 else None
        words = [command] if isinstance(command, str) else list(command)
        subprocess.run(self._tmux_words(*(["-u"] if utf8 else []), "new-session", "-d", "-x", "80", "-y", str(rows),
                                        *words), env=env, check=True)
        self.tmux("pipe-pane", "-o", f"cat >> {shlex.quote(self.raw)}")

    def _tmux_words(self, *args):
        return ["tmux", "-S", self.socket, "-f", self.config, *args]

    def tmux(self, *args):
        return subprocess.run(self._tmux_words(*args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p").decode("utf-8", "replace")

    def received(self):
        try:
            with open(self.raw, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def stop(self):
        self.tmux("kill-server")
