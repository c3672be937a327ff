#!/usr/bin/python3
"""DUVOR.EXE is two small-model images in one file: the counting image,
which DOS loads (its header's size covers it alone), and behind it the
whole program, which the counting image loads and starts for sysop mode.

    dos_images.py sum IMAGE SCRIPT        the second image's size and sum,
                                          as symbols for the first's link
    dos_images.py join FIRST SECOND OUT   the two images, one behind the other

The sum is the one the counting image computes before it starts the second
image (platform/dos/sysop_image.cc): over the image's little-endian 32-bit
words in turn, the sum so far rotated left by one bit, plus the word.
"""

import sys


def image_sum(data):
    if len(data) % 4:
        raise SystemExit("an image's size is a whole number of paragraphs")
    total = 0
    for k in range(0, len(data), 4):
        total = (((total << 1) | (total >> 31)) & 0xFFFFFFFF)
        total = (total + int.from_bytes(data[k:k + 4], "little")) & 0xFFFFFFFF
    return total


def header_size(data):
    """The bytes the MZ header says the file holds."""
    if data[:2] != b"MZ":
        raise SystemExit("not an MZ image")
    last, pages = int.from_bytes(data[2:4], "little"), int.from_bytes(data[4:6], "little")
    return (pages - 1) * 512 + (last or 512)


def main(args):
    if len(args) == 3 and args[0] == "sum":
        data = open(args[1], "rb").read()
        if header_size(data) != len(data):
            raise SystemExit(f"{args[1]}: the header does not give the file's size")
        with open(args[2], "w") as script:
            # Each below 64 K, as 16-bit code takes them.
            total = image_sum(data)
            script.write("/* The sysop image behind the counting image (scripts/dos_images.py). */\n"
                         f"duvor_sysop_image_paragraphs = {len(data) // 16};\n"
                         f"duvor_sysop_image_sum_low = 0x{total & 0xFFFF:04X};\n"
                         f"duvor_sysop_image_sum_high = 0x{total >> 16:04X};\n"
                         "/* The loader's stack and data lie below the place of the last step,\n"
                         "   behind the image that is read over them. */\n"
                         "ASSERT(duvor_code_size + __bss_end <= (duvor_sysop_image_paragraphs - 2) * 16,\n"
                         "       \"the counting image's code and static data reach past the sysop image\")\n")
    elif len(args) == 4 and args[0] == "join":
        first, second = (open(name, "rb").read() for name in args[1:3])
        for name, data in zip(args[1:3], (first, second)):
            if header_size(data) != len(data):
                raise SystemExit(f"{name}: the header does not give the file's size")
        with open(args[3], "wb") as out:
            out.write(first + second)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
