"""Writes the benchmarks' two 500-door usage files, as the program stores
them (48-byte records), into DIR: distinct.dat (counts that all differ) and
ties.dat (distinct counts at the top, many ties at the bottom: new doors with
1, doors reset to 0).

    python3 bench/make_boards.py DIR
"""
import random
import struct
import sys

random.seed(20261222)


def record(name, uses):
    n, s = name.encode(), b"12/1/2026"
    return struct.pack("<i", uses) + bytes([len(s)]) + s.ljust(10, b"\0") + bytes([len(n)]) + n.ljust(32, b"\0")


boards = {
    "distinct": random.sample(range(1, 5001), 500),
    "ties": random.sample(range(20, 5001), 150) + [random.choice([0, 1, 1, 1, 2, 3]) for _ in range(350)],
}
random.shuffle(boards["ties"])
for name, counts in boards.items():
    with open(f"{sys.argv[1]}/{name}.dat", "wb") as f:
        f.write(b"".join(record(f"DOOR {i + 1}", c) for i, c in enumerate(counts)))
