"""Writes the benchmarks' two usage files of SIZE doors (500 unless given),
as the program stores them (48-byte records), into DIR: distinct.dat (counts
that all differ) and ties.dat (distinct counts at the top, many ties at the
bottom: new doors with 1, doors reset to 0). The doors are named DOOR 1 to
DOOR SIZE.

    python3 bench/make_boards.py DIR [SIZE]
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from usage_records import usage_file  # noqa: E402

random.seed(20261222)
size = int(sys.argv[2]) if len(sys.argv) > 2 else 500

top = size * 3 // 10
boards = {
    "distinct": random.sample(range(1, 10 * size + 1), size),
    "ties": random.sample(range(20, 10 * size + 1), top) + [random.choice([0, 1, 1, 1, 2, 3]) for _ in range(size - top)],
}
random.shuffle(boards["ties"])
for name, counts in boards.items():
    with open(f"{sys.argv[1]}/{name}.dat", "wb") as f:
        f.write(usage_file((f"DOOR {i + 1}", c, "12/1/2026") for i, c in enumerate(counts)))
