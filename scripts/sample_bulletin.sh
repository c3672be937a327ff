#!/usr/bin/env bash
# Makes the sample bulletin in DIR/SAMPLE.TXT: PROGRAM (a Linux build of
# duvor) counts one start of Moth Hunt over a usage file of five invented
# doors with fixed counts and dates, so the report's bytes are always the same.
#   bash scripts/sample_bulletin.sh PROGRAM DIR
set -euo pipefail
program="$(realpath "$1")"
mkdir -p "$2"
dir="$(cd "$2" && pwd)"
cd "$(dirname "$0")/.."
rm -f "$dir/duvor.dat" "$dir/SAMPLE.TXT"
/usr/bin/python3 - "$dir/duvor.dat" <<'PY'
import sys
sys.path.insert(0, "tests/support")
from usage_records import usage_file
doors = [("Moth Hunt", 212, "3/14/1994"), ("Starwharf", 187, "9/2/1995"),
         ("Arena", 96, "3/14/1994"), ("Kelp Divers", 41, "6/30/1996"),
         ("Lantern Keep", 8, "11/5/1996")]
with open(sys.argv[1], "wb") as f:
    f.write(usage_file(doors))
PY
printf 'SAMPLE.TXT\r\n' >"$dir/duvor.cfg"
(cd "$dir" && "$program" Moth Hunt </dev/null >/dev/null)
[ -s "$dir/SAMPLE.TXT" ] || { echo "sample_bulletin.sh: no SAMPLE.TXT was written" >&2; exit 1; }
