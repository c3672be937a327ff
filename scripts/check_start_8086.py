#!/usr/bin/python3
"""Checks that DUVOR.EXE's start-up, from _start up to duvor_start_checked
(the end of the processor's and DOS's checks), is 8086 code only: on an
8086, 8088 or 80286 those checks must run to say what the program needs.
objdump -d -m i8086 prints 386 forms with their 0x66 or 0x67 prefix and
32-bit register names; this fails on those, on FS and GS, and on opcodes
that the 8086 does not have (80186, 80286 and 80386 ones).

    check_start_8086.py DUVOR.elf

Prints the instructions it read, and each one it refuses; the exit status
is 1 when it refused one (or read none).
"""

import re
import subprocess
import sys

PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3, 0x64, 0x65, 0x66, 0x67}
PREFIX_NAMES = {0x64: "an FS override", 0x65: "a GS override", 0x66: "an operand-size prefix",
                0x67: "an address-size prefix"}
# One-byte opcodes of the 80186 and later; 0x0F leads every two-byte opcode
# (movzx, movsx, setcc, lss, bt, ...), which the 8086 does not have.
OPCODES = {
    0x0F: "a two-byte (0x0F) opcode",
    0x60: "pusha", 0x61: "popa", 0x62: "bound", 0x63: "arpl",
    0x68: "push of an immediate", 0x69: "imul by an immediate", 0x6A: "push of an immediate",
    0x6B: "imul by an immediate", 0x6C: "ins", 0x6D: "ins", 0x6E: "outs", 0x6F: "outs",
    0xC0: "a shift by an immediate", 0xC1: "a shift by an immediate",
    0xC8: "enter", 0xC9: "leave",
}
LINE = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f]{2}(?: [0-9a-f]{2})*)\s*(?:\t(.*))?$")
REGISTERS = re.compile(r"%(e[a-z]{2}|fs|gs)\b")


def problems(listing):
    """The instructions of an objdump listing that an 8086 cannot run, as
    lines saying why; and the number of instructions read."""
    found = []
    count = 0
    for line in listing.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        address, text, assembly = match.group(1), match.group(2), (match.group(3) or "").strip()
        if not assembly:
            continue  # the rest of a long instruction's bytes
        count += 1
        codes = [int(byte, 16) for byte in text.split()]
        why = []
        at = 0
        while at < len(codes) and codes[at] in PREFIXES:
            if codes[at] in PREFIX_NAMES:
                why.append(PREFIX_NAMES[codes[at]])
            at += 1
        if at < len(codes) and codes[at] in OPCODES:
            why.append(OPCODES[codes[at]])
        registers = REGISTERS.findall(assembly)
        if registers:
            why.append("the register " + ", ".join("%" + name for name in registers))
        if why:
            found.append(f"{address}: {assembly}: {'; '.join(why)}")
    return found, count


def symbol(elf, name):
    """The value of the symbol `name` in an ELF file (nm)."""
    listing = subprocess.run(["nm", elf], check=True, stdout=subprocess.PIPE, text=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    raise SystemExit(f"{elf} has no {name}")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: check_start_8086.py DUVOR.elf")
    elf = sys.argv[1]
    start, end = symbol(elf, "_start"), symbol(elf, "duvor_start_checked")
    if end <= start:
        raise SystemExit(f"duvor_start_checked ({end:#x}) is not behind _start ({start:#x})")
    listing = subprocess.run(["objdump", "-d", "-m", "i8086", f"--start-address={start}",
                              f"--stop-address={end}", elf], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    found, count = problems(listing)
    print(f"{elf}: {count} instructions from _start to duvor_start_checked ({end - start} bytes)")
    for line in found:
        print("not 8086: " + line)
    if found or count == 0:
        sys.exit(1)


if __name__ == "__main__":
    main()
