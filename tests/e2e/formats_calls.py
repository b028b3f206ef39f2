#!/usr/bin/env python3
"""One remote call per drop-file kind, and the drop file the BBS gets back afterwards.

Usage: formats_calls.py CALL TIDMRK WORKDIR     CALL: a name from CALLS below, such as pcb14

Writes the drop file and TIDMRK.CFG into WORKDIR (the mail log, FD.LOG, must be there already),
starts the door as the BBS would, with the caller's port on a pseudo-terminal, plays the caller
through bbs_caller.py and then compares the drop file byte for byte with what the BBS expects.

The expected files are written out here field by field from the fixture's values, not taken from
the door. Only the minutes left depend on the clock: the door counts them from the minute it read
the drop file to the minute it writes it back, both inside the span this script measures around
the call, so each expectation is tried for every whole number of minutes that span can hold.
"""
import dataclasses
import fcntl
import os
import re
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs_caller  # noqa: E402
from bbs_caller import Failure  # noqa: E402

BOARD = "Saltmarsh Exchange BBS"


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def num(n):
    """A number as the door writes it into a text drop file."""
    return f" {n} " if n >= 0 else f"{n} "


# --- PCBOARD.SYS -------------------------------------------------------------------------------

def filler():
    # Every byte the door does not name holds a pattern (NUL, CR and LF among them), so a
    # write-back that touches one shows up in the comparison.
    return bytearray((i * 53 + 29) % 256 for i in range(128))


def put(record, offset, data):
    record[offset:offset + len(data)] = data


def changed(record, changes):
    """The record with the (offset, bytes) pairs put in."""
    r = bytearray(record)
    for offset, data in changes:
        put(r, offset, data)
    return bytes(r)


def pcb14_record():
    r = filler()
    put(r, 0, b"-1")                        # display on
    put(r, 2, b"0 ")                        # printer off
    put(r, 4, b"0 ")                        # page bell off
    put(r, 6, b"-1")                        # caller alarm on
    put(r, 8, b"N")                         # sysop next
    put(r, 11, b"Y")                        # ANSI
    put(r, 13, b"38400")                    # port speed: the line is opened at this rate
    put(r, 18, b"14400")                    # connect speed
    put(r, 23, struct.pack("<h", 4321))     # user record
    put(r, 40, b"TIDES       ")             # password
    put(r, 63, struct.pack("<h", 2048))     # download limit K
    put(r, 65, bytes([4]))                  # conference
    put(r, 78, struct.pack("<h", 7))        # credit minutes
    put(r, 84, b"ANNE MARSH".ljust(25))     # name
    put(r, 109, struct.pack("<h", 40))      # minutes remaining
    put(r, 111, bytes([2]))                 # node
    put(r, 121, struct.pack("<i", -123456)) # memorized message
    put(r, 125, b"1")                       # COM1
    return bytes(r)


def pcb14_expected(_minutes_left):
    # No time field in this layout, and nobody granted credit or pressed a switch: every byte
    # comes back as the BBS wrote it.
    return pcb14_record()


def pcb12_record():
    r = filler()
    put(r, 0, b"0 ")                              # display off
    put(r, 2, b"-1")                              # printer on
    put(r, 4, b"-1")                              # page bell on
    put(r, 6, b"0 ")                              # caller alarm off
    put(r, 8, b"X ")                              # exit to DOS after the call
    put(r, 10, b"9600")                           # line speed
    put(r, 14, b"PETER QUAY".ljust(27))           # name
    put(r, 56, b"Y ")                             # ANSI
    put(r, 70, struct.pack("<h", 77))             # user record
    put(r, 76, struct.pack("<f", 35 * 60 + 50.0)) # 35 minutes 50 seconds: 35 whole minutes
    return bytes(r)


def pcb12_expected(minutes_left):
    r = bytearray(pcb12_record())
    put(r, 76, struct.pack("<f", minutes_left * 60.0))
    return bytes(r)


# --- CALLINFO.BBS ------------------------------------------------------------------------------

CALLINFO_LINES = [
    "ANNE MARSH", "3", "Gull Rock, ME", "60", "50", "COLOR", "TIDES", "812", "4", "18:05",
    "old line 11", "1,4,9", "6", "12.5", "4096", "100", "207-555-0133", "11-30-2026", "NOVICE",
    "X", "WC-CARRIED", "88", "23", "5", "2", "7", "8", "REMOTE", "COM1",
    "line 30, the BBS's own", "  line 31 keeps its blanks  ", "", "\"line 33\"",
]


def callinfo_expected(minutes_left):
    return crlf([
        "ANNE MARSH", " 3 ", "Gull Rock, ME           ", " 60 ", num(minutes_left), "COLOR",
        "TIDES       ", " 812 ", " 4 ", "18:05", "old line 11",
        "1,4,9                                             ", " 6 ", " 12.5 ", " 4096 ",
        " 100 ", "207-555-0133 ", "11-30-2026          ", "NOVICE", "X    ", "WC-CARRIED",
        " 88 ", " 23 ", " 5 ", " 2 ", " 7 ", " 8", "REMOTE", "COM1",
        "line 30, the BBS's own", "  line 31 keeps its blanks  ", "", "\"line 33\"",
    ])


# --- DORINFO1.DEF ------------------------------------------------------------------------------

DORINFO_LINES = [
    "HARBOUR POINT", "ROBIN", "TIDEWELL", "COM1", "2400 BAUD,N,8,1", "0", "PETER", "QUAY",
    "Lantern Cove", "1", "25", "30", "line 13, the BBS's own",
]


def dorinfo_expected(minutes_left):
    return crlf([
        "HARBOUR POINT", "ROBIN", "TIDEWELL", "COM1", "2400 BAUD,N,8,1", " 0 ", "PETER", "QUAY",
        "Lantern Cove            ", " 1 ", " 25 ", num(minutes_left), "line 13, the BBS's own",
    ])


# Two DORINFO files as BBS software in the wild writes them: exactly 12 lines, "COM2:" with a
# colon, an empty last name and city.
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "e2e")


def data_file(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def dorinfo_38400_expected(minutes_left):
    return crlf([
        "Planet Example", "Sam", "Sysop", "COM2", "38400 BAUD,N,8,1", " 0 ", "Jo", "Caller",
        "Port Orchard, WA        ", " 1 ", " 10 ", num(minutes_left),
    ])


def dorinfo_no_last_name_expected(minutes_left):
    return crlf([
        "Example BBS", "Sam", "Sysop", "COM2:", "2400 BAUD,N,8,1", " 0 ", "anubis", "",
        " " * 24, " 1 ", " 0 ", num(minutes_left),
    ])


# --- the calls ---------------------------------------------------------------------------------

@dataclasses.dataclass
class Call:
    drop_name: str        # the file as it lies in the work directory
    config_line1: str     # the drop file as TIDMRK.CFG names it
    content: bytes
    expected: object      # minutes left at the end -> the bytes expected back
    minutes: int          # the time allowed the drop file gives
    port: int
    speed: int            # bit/s the line must run at during the call
    options: tuple = ()
    sysop_keys: tuple = ()  # tmux key names the sysop presses at the first page prompt
    status: tuple = ()      # the switches and requests the status line then shows
    hang_up: bool = False   # the caller drops the line at the first page prompt
    ansi: bool = True       # the caller gets colours; otherwise no escape at all


PCB14 = Call("PCBOARD.SYS", "PCBOARD.SYS", pcb14_record(), pcb14_expected, 40, 1, 38400)
# Line 1 alone would mean the 14.x layout; the option picks 12.x on COM2 (any case goes).
PCB12 = Call("PCBOARD.SYS", "PCBOARD.SYS", pcb12_record(), pcb12_expected, 35, 2, 9600,
             ("pcb122",))
CALLINFO = Call("CALLINFO.BBS", "CALLINFO.BBS", crlf(CALLINFO_LINES), callinfo_expected, 50, 1,
                9600)

# A name in small letters on disk: the door looks a name up without regard to case.
DORINFO = Call("dorinfo1.def", "DORINFO1.DEF", crlf(DORINFO_LINES), dorinfo_expected, 30, 1,
               2400)

CALLS = {
    "pcb14": PCB14,
    "pcb12": PCB12,
    "callinfo": CALLINFO,
    "dorinfo": DORINFO,
    # Printer on, caller alarm off, exit to DOS asked for (which takes back "sysop next"); the
    # 14.x request field is one character.
    "pcb14-sysop": dataclasses.replace(
        PCB14, sysop_keys=("F3", "F7", "M-x"), status=("(P)", "X"),
        expected=lambda m: changed(pcb14_record(), [(2, b"-1"), (6, b"0 "), (8, b"X")])),
    # Page bell off, sysop next asked for (which takes back "exit to DOS"); two characters here.
    "pcb12-sysop": dataclasses.replace(
        PCB12, sysop_keys=("F4", "M-n"), status=("(P)", "N"),
        expected=lambda m: changed(pcb12_expected(m), [(4, b"0 "), (8, b"N ")])),
    # A 7-bit line (7E1, which a pty does not show) and plain text for the caller; the
    # graphics byte comes back as it was.
    "pcb14-seven-bit": dataclasses.replace(
        PCB14, content=changed(pcb14_record(), [(11, b"7")]), ansi=False,
        expected=lambda m: changed(pcb14_record(), [(11, b"7")])),
    # A locked port runs at the locked rate, while DORINFO keeps the rate line the BBS wrote.
    "dorinfo-locked": dataclasses.replace(
        DORINFO, options=("LOCKED:19200",), speed=19200),
    "dorinfo-found-38400": Call("DORINFO1.DEF", "DORINFO1.DEF",
                                data_file("dorinfo-com2-38400.def"), dorinfo_38400_expected,
                                60, 2, 38400),
    "dorinfo-found-no-last-name": Call("DORINFO1.DEF", "DORINFO1.DEF",
                                       data_file("dorinfo-colon-empty-lastname.def"),
                                       dorinfo_no_last_name_expected, 19, 2, 2400),
    # A lost carrier makes the rest of the call local, and CALLINFO.BBS says so on line 28.
    "callinfo-hangup": dataclasses.replace(
        CALLINFO, hang_up=True,
        expected=lambda m: callinfo_expected(m).replace(b"\r\nREMOTE\r\n", b"\r\nLOCAL\r\n")),
}


def write_files(call, work):
    with open(os.path.join(work, call.drop_name), "wb") as f:
        f.write(call.content)
    with open(os.path.join(work, "TIDMRK.CFG"), "wb") as f:
        f.write(crlf([call.config_line1, BOARD, "Robin", "Tidewell", "FD.LOG"]))


def minute_of_day():
    now = time.localtime()
    return now.tm_hour * 60 + now.tm_min


# The door sets any rate through the kernel's termios2, which tcgetattr reports only as "other".
TCGETS2 = 0x802C542A  # _IOR('T', 0x2A, struct termios2) on x86 and ARM
TERMIOS2 = struct.Struct("=4I B 19s 2I")  # four flag words, line, c_cc, input and output speed


def check_line_speed(slave, call):
    raw = fcntl.ioctl(slave, TCGETS2, bytes(TERMIOS2.size))
    # A pty keeps the rate it is given but always reports 8N1, so only the rate is looked at.
    ispeed, ospeed = TERMIOS2.unpack(raw)[-2:]
    if (ispeed, ospeed) != (call.speed, call.speed):
        raise Failure(f"the line runs at {ispeed}/{ospeed} bit/s, not {call.speed}")


def press_sysop_keys(door, call):
    """The keys on the door's console, then the status line's answer to them."""
    for key in call.sysop_keys:
        door.tmux("send-keys", key)
    switches, requests = call.status
    deadline = time.monotonic() + bbs_caller.STEP_SECONDS
    while True:
        rows = door.screen().split("\n")
        if len(rows) >= 25:
            # Switches from column 40; the requests between the entry time and the clock.
            shown = re.search(r"\d\d:\d\d([XN]*) ?\d\d:\d\d\s*$", rows[24])
            if rows[23][39:45].rstrip() == switches and shown and shown.group(1) == requests:
                return
        if time.monotonic() > deadline:
            raise Failure(f"the status line does not show {call.status}:\n" + "\n".join(rows))
        time.sleep(0.1)


def check_drop_file(call, work, start_minute, end_minute):
    with open(os.path.join(work, call.drop_name), "rb") as f:
        written = f.read()
    spent = (end_minute - start_minute) % 1440
    candidates = [call.expected(call.minutes - d) for d in range(spent + 1)]
    if written not in candidates:
        want = candidates[0]
        at = next((k for k, (a, b) in enumerate(zip(written, want)) if a != b),
                  min(len(written), len(want)))
        raise Failure(f"{call.drop_name} written back differs from byte {at} on (with "
                      f"{call.minutes} minutes left): {written[at:at + 40]!r} where "
                      f"{want[at:at + 40]!r} was expected; {len(written)} bytes, "
                      f"{len(want)} expected")


def start(call, tidmrk, work, slave_name):
    if call.sysop_keys:
        return bbs_caller.TmuxDoor(tidmrk, work, slave_name, call.port, call.options)
    return bbs_caller.start_door(tidmrk, work, slave_name, call.port, call.options)


def play(call, line, door, slave):
    bbs_caller.reach_first_page(line, door)
    check_line_speed(slave, call)
    if call.sysop_keys:
        press_sysop_keys(door, call)
    if call.hang_up:
        os.close(line.master)
    else:
        bbs_caller.page_to_the_end(line, door, BOARD, call.ansi)


def run(call, tidmrk, work):
    master, slave = os.openpty()
    settings_before = termios.tcgetattr(slave)
    start_minute = minute_of_day()
    door = start(call, tidmrk, work, os.ttyname(slave))
    line = bbs_caller.Line(master)
    try:
        play(call, line, door, slave)
        try:
            code = door.wait(timeout=bbs_caller.STEP_SECONDS)
        except bbs_caller.subprocess.TimeoutExpired:
            raise Failure("the door did not end after the call")
        if code != 0:
            raise Failure(f"exit code {code}")
        check_drop_file(call, work, start_minute, minute_of_day())
        if not call.hang_up and termios.tcgetattr(slave) != settings_before:
            raise Failure("the line's settings were not put back")
    except Failure:
        if isinstance(door, bbs_caller.TmuxDoor):
            sys.stderr.write(f"console:\n{door.screen()}\n")
        raise
    finally:
        if isinstance(door, bbs_caller.TmuxDoor):
            door.kill()
        elif door.poll() is None:
            door.kill()
            door.wait()
    return len(line.raw)


def main():
    name, tidmrk, work = sys.argv[1:4]
    call = CALLS[name]
    write_files(call, work)
    try:
        sent = run(call, tidmrk, work)
    except Failure as failure:
        out = os.path.join(work, "door.out")
        if os.path.exists(out):
            with open(out, "rb") as f:
                sys.stderr.write(f"door output: {f.read()[-2000:]!r}\n")
        sys.stderr.write(f"FAIL ({name}): {failure}\n")
        return 1
    print(f"ok ({name}): {sent} bytes from the door")
    return 0


if __name__ == "__main__":
    sys.exit(main())
