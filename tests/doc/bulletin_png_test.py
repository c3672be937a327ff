#!/usr/bin/env python3
"""scripts/bulletin_png.py, the README picture's renderer, on a tiny font of
its own in both PSF forms: host colour codes take no column and hold until
the next code, line-drawing bytes join across the ninth pixel column and
letters do not, a byte the font lacks is an error, and the PNG decodes to the
pixels drawn.
"""

import os
import struct
import sys
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import bulletin_png  # noqa: E402

HEIGHT = 2
# Character: its two pixel rows. The bar fills row 0; the A has only its
# leftmost and rightmost pixels in row 1.
GLYPHS = [(" ", [0x00, 0x00]), ("\u2500", [0xFF, 0x00]), ("A", [0x00, 0x81])]


def psf1():
  glyphs = [rows for _, rows in GLYPHS] + [[0, 0]] * (256 - len(GLYPHS))
  table = b"".join(struct.pack("<H", ord(ch)) + b"\xff\xff" for ch, _ in GLYPHS)
  table += b"\xff\xff" * (256 - len(GLYPHS))
  return b"\x36\x04\x02" + bytes([HEIGHT]) + b"".join(bytes(g) for g in glyphs) + table


def psf2():
  header = struct.pack("<4s7I", b"\x72\xb5\x4a\x86", 0, 32, 1, len(GLYPHS), HEIGHT, HEIGHT, 8)
  glyphs = b"".join(bytes(rows) for _, rows in GLYPHS)
  table = b"".join(ch.encode() + b"\xff" for ch, _ in GLYPHS)
  return header + glyphs + table


def decode_png(data):
  """(width, height, rows of palette indexes) of a palette PNG with filter 0."""
  assert data[:8] == b"\x89PNG\r\n\x1a\n"
  i, chunks = 8, {}
  while i < len(data):
    (length,) = struct.unpack_from(">I", data, i)
    kind, body = data[i + 4:i + 8], data[i + 8:i + 8 + length]
    (crc,) = struct.unpack_from(">I", data, i + 8 + length)
    assert crc == zlib.crc32(kind + body), kind
    chunks[kind] = chunks.get(kind, b"") + body
    i += 12 + length
  width, height, depth, colour_type = struct.unpack_from(">IIBB", chunks[b"IHDR"])
  assert (depth, colour_type) == (8, 3)
  raw = zlib.decompress(chunks[b"IDAT"])
  rows = [raw[y * (width + 1):(y + 1) * (width + 1)] for y in range(height)]
  assert all(row[0] == 0 for row in rows)
  return width, height, [list(row[1:]) for row in rows]


def cell_pixels(pixels, line, column):
  """The 9 x HEIGHT pixels of one screen cell."""
  top = bulletin_png.MARGIN + line * HEIGHT
  left = bulletin_png.MARGIN + column * bulletin_png.CELL_WIDTH
  return [pixels[top + r][left:left + bulletin_png.CELL_WIDTH] for r in range(HEIGHT)]


GREEN = bulletin_png.COLOURS[b"5"]
WHITE = bulletin_png.COLOURS[b"A"]
GREY = bulletin_png.LIGHT_GREY


class BulletinPictureTest(unittest.TestCase):
  def test_cells_and_colours(self):
    bar, letter, blank = [0xFF, 0x00], [0x00, 0x81], [0, 0]

    def drawn(rows, colour):
      # A glyph's rows as 9 pixels: line-drawing repeats the eighth in the ninth.
      return [[colour if (bits << 1 | (bits & 1 if rows is bar else 0)) >> (8 - c) & 1 else 0
               for c in range(9)] for bits in rows]

    # report, then (line, column, glyph rows, colour) cells expected.
    cases = [
        (b"A\x035\xc4A\r\nA", [(0, 0, letter, GREY), (0, 1, bar, GREEN), (0, 2, letter, GREEN),
                               (1, 0, letter, GREEN), (1, 1, blank, GREY)]),
        (b"\x035\x03a\xc4\x03Z\xc4", [(0, 0, bar, WHITE), (0, 1, bar, WHITE)]),
        (b"A" * 81, [(0, 79, letter, GREY), (1, 0, letter, GREY), (1, 1, blank, GREY)]),
    ]
    for name, font in (("PSF 1", psf1()), ("PSF 2", psf2())):
      for report, cells in cases:
        with self.subTest(font=name, report=report):
          width, height, pixels = decode_png(
              bulletin_png.png(*bulletin_png.render(report, bulletin_png.read_font(font))))
          self.assertEqual(width, 2 * bulletin_png.MARGIN + 80 * 9)
          lines = max(line for line, *_ in cells) + 1
          self.assertEqual(height, 2 * bulletin_png.MARGIN + lines * HEIGHT)
          for line, column, rows, colour in cells:
            self.assertEqual(cell_pixels(pixels, line, column), drawn(rows, colour),
                             (line, column))

  def test_errors(self):
    cases = [
        (b"A", psf2(), None),
        (b"AB", psf2(), "no glyph for byte 0x42"),
        (b"A", b"\x00" * 64, "not a PSF font"),
        (b"A", psf1()[:100], "cut short"),
        (b"A", b"\x36\x04\x00\x02" + b"\x00" * 512, "no Unicode table"),
    ]
    for report, font, error in cases:
      with self.subTest(error=error):
        if error is None:
          bulletin_png.render(report, bulletin_png.read_font(font))
          continue
        with self.assertRaisesRegex(bulletin_png.FontError, error):
          bulletin_png.render(report, bulletin_png.read_font(font))


if __name__ == "__main__":
  unittest.main()
