#!/usr/bin/env python3
"""Writes the PCBOARD.SYS fixtures and the bytes expected back after the test's call.

Bytes the door does not name are filled with a pattern (every value, NUL and CR included), so a
write-back that touches one of them shows up in the byte-by-byte comparison.
"""
import struct
from pathlib import Path

HERE = Path(__file__).parent


def filler():
    return bytearray((i * 37 + 11) % 256 for i in range(128))


def put(record, offset, data):
    record[offset:offset + len(data)] = data


def text(value, width):
    return value.ljust(width).encode("ascii")


def pcb14():
    r = filler()
    put(r, 0, b"-1")                      # display on
    put(r, 2, b"0 ")                      # printer off
    put(r, 4, b"-1")                      # page bell on
    put(r, 6, b"0 ")                      # caller alarm off
    put(r, 8, b"N")                       # sysop next
    put(r, 11, b"Y")                      # ANSI
    put(r, 13, text("19200", 5))          # port speed
    put(r, 18, text("2400", 5))           # connect speed
    put(r, 23, struct.pack("<h", 1234))   # user record
    put(r, 40, text("SECRET", 12))        # password
    put(r, 63, struct.pack("<h", 1024))   # download limit K
    put(r, 65, bytes([7]))                # conference
    put(r, 78, struct.pack("<h", 5))      # credit minutes
    put(r, 84, text("JOHN SMITH", 25))    # name
    put(r, 109, struct.pack("<h", 45))    # minutes remaining
    put(r, 111, bytes([3]))               # node
    put(r, 121, struct.pack("<i", 70000)) # memorized message
    put(r, 125, b"1")                     # port digit
    return r


def pcb14_expected(r):
    # The call: display turned off, printer on, exit to DOS asked for, 3 minutes of credit.
    r = bytearray(r)
    put(r, 0, b"0 ")
    put(r, 2, b"-1")
    put(r, 8, b"X")
    put(r, 78, struct.pack("<h", 8))
    return r


def pcb12():
    r = filler()
    put(r, 0, b"0 ")                          # display off
    put(r, 2, b"0 ")                          # printer off
    put(r, 4, b"-1")                          # page bell on
    put(r, 6, b"0 ")                          # caller alarm off
    put(r, 8, b"  ")                          # no request
    put(r, 10, text("9600", 4))               # line speed
    put(r, 14, text("MARY JONES", 27))        # name
    put(r, 56, b"Y ")                         # ANSI
    put(r, 70, struct.pack("<h", 321))        # user record
    put(r, 76, struct.pack("<f", 2700.0))     # 45 minutes in seconds
    return r


def pcb12_expected(r):
    # The call: caller alarm on, sysop next asked for, 20 minutes left and 2 of credit.
    r = bytearray(r)
    put(r, 6, b"-1")
    put(r, 8, b"N ")
    put(r, 76, struct.pack("<f", 1200.0))     # the 20 minutes left already hold the credit
    return r


def main():
    a = pcb14()
    (HERE / "pcb14.sys").write_bytes(a)
    (HERE / "pcb14.expected").write_bytes(pcb14_expected(a))
    b = pcb12()
    (HERE / "pcb12.sys").write_bytes(b)
    (HERE / "pcb12.expected").write_bytes(pcb12_expected(b))


if __name__ == "__main__":
    main()
