#!/usr/bin/env python3
"""Draws a bulletin as a caller's screen shows it, as a PNG.

  bulletin_png.py REPORT FONT OUT.png

REPORT is a display file for the host: code page 437 text with CR LF line
ends, in which byte 0x03 and the next byte are a host colour code that takes
no column. FONT is a PSF console font (version 1 or 2, gzip'd or not) with a
Unicode table, such as Debian's Uni2-VGA16. The screen is 80 columns of
9-pixel VGA cells on black; as on a VGA, the line-drawing bytes 0xC0 to 0xDF
repeat their eighth pixel column in the ninth, so that frames join.

Which colour each host code stands for is the sysop's setting in the host;
COLOURS below is a common choice. The picture's bytes depend only on the
report and the font.
"""

import gzip
import struct
import sys
import zlib

COLUMNS = 80
CELL_WIDTH = 9
MARGIN = 8

# The sixteen colours of a VGA text screen.
PALETTE = [
  (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
  (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
  (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
  (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
LIGHT_GREY = 7

# A host colour code's byte: the foreground it selects.
COLOURS = {
  b"0": 7, b"1": 11, b"2": 14, b"3": 13, b"4": 9, b"5": 10, b"6": 12,
  b"7": 9, b"8": 1, b"9": 3, b"A": 15, b"B": 6, b"C": 4, b"D": 5,
  b"E": 2, b"F": 8,
}


class FontError(Exception):
  pass


def read_font(data):
  """Returns (width, height, {character: rows}) from a PSF font's bytes;
  rows is one int per pixel row, the leftmost pixel in its highest bit."""
  if data[:2] == b"\x1f\x8b":
    data = gzip.decompress(data)
  if data[:2] == b"\x36\x04":
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    width, size, start, has_table = 8, height, 4, bool(mode & 6)
    table_unit = 2
  elif data[:4] == b"\x72\xb5\x4a\x86":
    _, start, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
    has_table = bool(flags & 1)
    table_unit = 1
  else:
    raise FontError("not a PSF font")
  if not has_table:
    raise FontError("the font has no Unicode table")
  if width != 8:
    raise FontError("the font's glyphs are not 8 pixels wide")
  if size != height:
    raise FontError("the font's glyph size does not match its height")
  if start + count * size > len(data):
    raise FontError("the font's glyphs are cut short")
  glyphs = [list(data[start + g * size:start + (g + 1) * size]) for g in range(count)]
  table = data[start + count * size:]
  characters = {}
  if table_unit == 2:
    # PSF 1: little-endian UCS-2 values, 0xFFFE starts sequences, 0xFFFF ends a glyph.
    glyph, i, in_sequence = 0, 0, False
    while glyph < count and i + 1 < len(table):
      value = table[i] | table[i + 1] << 8
      i += 2
      if value == 0xFFFF:
        glyph, in_sequence = glyph + 1, False
      elif value == 0xFFFE:
        in_sequence = True
      elif not in_sequence:
        characters.setdefault(chr(value), glyphs[glyph])
  else:
    # PSF 2: UTF-8 text, 0xFE starts sequences, 0xFF ends a glyph.
    for glyph, entry in enumerate(table.split(b"\xff")[:count]):
      for ch in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
        characters.setdefault(ch, glyphs[glyph])
  return width, height, characters


def screen_cells(report):
  """The report's lines as lists of (byte, colour) cells."""
  lines, cells, colour = [], [], LIGHT_GREY
  i = 0
  while i < len(report):
    byte = report[i:i + 1]
    i += 1
    if byte == b"\x03":
      code = report[i:i + 1]
      i += 1
      colour = COLOURS.get(code.upper(), colour)
    elif byte == b"\r":
      continue
    elif byte == b"\n":
      lines.append(cells)
      cells = []
    else:
      cells.append((byte[0], colour))
      if len(cells) == COLUMNS:
        lines.append(cells)
        cells = []
  if cells:
    lines.append(cells)
  return lines


def render(report, font):
  """Returns (width, height, rows of palette indexes)."""
  _, height, characters = font
  lines = screen_cells(report)
  width = 2 * MARGIN + COLUMNS * CELL_WIDTH
  pixels = [[0] * width for _ in range(2 * MARGIN + len(lines) * height)]
  for y, cells in enumerate(lines):
    for x, (byte, colour) in enumerate(cells):
      ch = bytes([byte]).decode("cp437")
      if byte < 0x20:
        ch = " "
      rows = characters.get(ch)
      if rows is None:
        raise FontError(f"the font has no glyph for byte 0x{byte:02X}")
      left = MARGIN + x * CELL_WIDTH
      for r, bits in enumerate(rows):
        row = pixels[MARGIN + y * height + r]
        if 0xC0 <= byte <= 0xDF:
          bits = bits << 1 | bits & 1
        else:
          bits <<= 1
        for c in range(CELL_WIDTH):
          if bits >> (CELL_WIDTH - 1 - c) & 1:
            row[left + c] = colour
  return width, len(pixels), pixels


def png(width, height, pixels):
  """A palette PNG of the rows of palette indexes."""
  def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
  raw = b"".join(b"\x00" + bytes(row) for row in pixels)
  return (b"\x89PNG\r\n\x1a\n" +
          chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
          chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE)) +
          chunk(b"IDAT", zlib.compress(raw, 9)) +
          chunk(b"IEND", b""))


def main(argv):
  if len(argv) != 4:
    sys.stderr.write("usage: bulletin_png.py REPORT FONT OUT.png\n")
    return 2
  with open(argv[1], "rb") as f:
    report = f.read()
  with open(argv[2], "rb") as f:
    font = f.read()
  try:
    image = png(*render(report, read_font(font)))
  except FontError as e:
    sys.stderr.write(f"bulletin_png.py: {argv[2]}: {e}\n")
    return 1
  with open(argv[3], "wb") as f:
    f.write(image)
  return 0


if __name__ == "__main__":
  sys.exit(main(sys.argv))
