"""The command line the call scripts share: <mode> <program>... <work>, one mode a run, given the
arguments after the mode, and on a failure the door's own output (work/door.out) shown beside
the reason."""
import os
import sys


def run_mode(modes, failure_type):
    mode, *args = sys.argv[1:]
    work = args[-1]
    try:
        modes[mode](*args)
    except failure_type as failure:
        log = os.path.join(work, "door.out")
        if os.path.exists(log):
            with open(log, "rb") as f:
                sys.stderr.write(f"door output: {f.read()[-2000:]!r}\n")
        sys.stderr.write(f"FAIL ({mode}): {failure}\n")
        return 1
    print(f"ok ({mode})")
    return 0
