"""The files duvor reads and writes, as bytes: the usage file's door records,
the host's door list and the configuration file. One encoder for the tests,
the DOS test driver and the benchmarks.

A door record is 48 bytes (usage/door_record.h): uses (int32,
little-endian) at 0, since (a length byte and 10 bytes) at 4, the name (a
length byte and 32 bytes) at 15; the bytes behind the texts are zeros.

From a shell:
    usage_records.py table SIZE [SINCE]   the usage file of DOOR0 to DOOR<SIZE-1>
                                          with the counts of a board (full_table)
    usage_records.py count FILE NAME      the count of the door NAME in FILE
"""

import struct
import sys
from typing import NamedTuple

RECORD_SIZE = 48
SINCE_MAX = 10
NAME_MAX = 32
_LAYOUT = struct.Struct("<iB10sB32s")
assert _LAYOUT.size == RECORD_SIZE


class Door(NamedTuple):
    uses: int
    since: str
    name: str


def _text(value):
    return value if isinstance(value, bytes) else value.encode()


def record(name, uses, since="1/1/2000"):
    """The 48 bytes of a usage file record built from nothing."""
    name, since = _text(name), _text(since)
    if len(name) > NAME_MAX or len(since) > SINCE_MAX:
        raise ValueError(f"{name!r} or {since!r} does not fit its field")
    return _LAYOUT.pack(uses, len(since), since, len(name), name)


def usage_file(doors):
    """A usage file of (name, uses) or (name, uses, since) doors, in order."""
    return b"".join(record(*door) for door in doors)


def decode(data):
    """The Door of one record's 48 bytes; a length byte beyond its field
    reads as the whole field, as the program reads it."""
    uses, since_length, since, name_length, name = _LAYOUT.unpack(data[:RECORD_SIZE])
    return Door(uses, since[:since_length].decode("cp437"), name[:name_length].decode("cp437"))


def raw_records(usage):
    """The 48 bytes of each record of a usage file, a partial one at the end
    as it stands."""
    return [usage[at:at + RECORD_SIZE] for at in range(0, len(usage), RECORD_SIZE)]


def doors(usage):
    """The Door of every whole record of a usage file, in file order."""
    return [decode(usage[at:at + RECORD_SIZE])
            for at in range(0, len(usage) - len(usage) % RECORD_SIZE, RECORD_SIZE)]


def records(usage):
    """(name, uses) of every whole record of a usage file, in file order."""
    return [(door.name, door.uses) for door in doors(usage)]


def with_uses(data, uses):
    """The record `data` (48 bytes) with its count set to `uses`, all else kept."""
    return struct.pack("<i", uses) + data[4:RECORD_SIZE]


def board_table(size, since="1/1/2000"):
    """DOOR0 to DOOR<size-1>, with counts of a board: from 1 to 1000, spread."""
    return [(f"DOOR{i}", (i * 7919) % 1000 + 1, since) for i in range(size)]


def host_record(name, command, rest=bytes(10)):
    """A 74-byte record of the host's doors.cfg: the name and the command in
    32 bytes each, blank-padded, and 10 bytes more."""
    return _text(name).ljust(32) + _text(command).ljust(32) + rest


def config(report_path):
    """duvor.cfg: the report's path on its first line."""
    return _text(report_path) + b"\r\n"


def _main(argv):
    if len(argv) in (3, 4) and argv[1] == "table":
        sys.stdout.buffer.write(usage_file(board_table(int(argv[2]), *argv[3:])))
        return 0
    if len(argv) == 4 and argv[1] == "count":
        with open(argv[2], "rb") as f:
            found = [door.uses for door in doors(f.read()) if door.name == argv[3]]
        print(*found, sep="\n")
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(_main(sys.argv))
