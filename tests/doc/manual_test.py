#!/usr/bin/env python3
"""The manual's forms, made by scripts/manual.py from doc/manual.txt: the
committed manual page is what the generator makes now and renders without a
warning, and DUVOR.DOC (the built one, named on the command line, and one made
afresh) is DOS text: code page 437's printable bytes, CR LF, at most 79
columns, no markup.

  manual_test.py [BUILT_DUVOR.DOC]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(SOURCE_DIR, "scripts", "manual.py")
SOURCE = os.path.join(SOURCE_DIR, "doc", "manual.txt")
BUILT_GUIDE = None

sys.path.insert(0, os.path.dirname(GENERATOR))
import manual  # noqa: E402


def generate(*args):
  subprocess.run([sys.executable, GENERATOR, "--source", SOURCE, *args], check=True)


def dos_text_faults(data):
  """What keeps data from being plain DOS text, one line per fault."""
  faults = []
  if not data.endswith(b"\r\n"):
    faults.append("the last line has no CR LF")
  lines = data.split(b"\r\n")[:-1]
  for number, line in enumerate(lines, 1):
    if len(line) > 79:
      faults.append(f"line {number} is {len(line)} columns")
    for byte in line:
      # Code page 437's printable characters: ASCII's, and 80h-FEh (7Fh is
      # DEL and FFh a blank no one sees; control bytes do not show in TYPE).
      if not (0x20 <= byte <= 0x7E or 0x80 <= byte <= 0xFE):
        faults.append(f"line {number} holds byte {byte:02X}h")
        break
    text = line.decode("cp437")
    if "`" in text or "\\f" in text or re.match(r"(\.[A-Z]{1,2}( |$)|#+ |% |\?man$|\?doc$|\|)", text):
      faults.append(f"line {number} holds markup: {text!r}")
  return faults


def made_afresh(option, name):
  """What the generator writes with `option` (--man or --doc), as bytes."""
  with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, name)
    generate(option, path)
    with open(path, "rb") as f:
      return f.read()


class ManualPage(unittest.TestCase):
  def test_the_committed_page_is_what_the_source_makes(self):
    made = made_afresh("--man", "duvor.1")
    with open(os.path.join(SOURCE_DIR, "doc", "duvor.1"), "rb") as f:
      committed = f.read()
    self.assertEqual(committed, made,
                     "doc/duvor.1 is older than doc/manual.txt: "
                     "python3 scripts/manual.py --man doc/duvor.1")

  @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
  def test_the_page_renders_without_a_warning(self):
    result = subprocess.run(["groff", "-ww", "-man", "-Tutf8",
                             os.path.join(SOURCE_DIR, "doc", "duvor.1")],
                            capture_output=True, check=True)
    self.assertEqual(b"", result.stderr)
    # Bold and underlined letters are overstruck; a word may be hyphenated.
    text = re.sub(".\b", "", result.stdout.decode("utf-8")).replace("\u2010\n", "")
    for words in ("Runtime error", "0007:0002", "/usr/share/doc/duvor/README.md",
                  "DUVOR needs DOS 3.3 or later (DOS only)"):
      self.assertIn(words, " ".join(text.split()))


class DosGuide(unittest.TestCase):
  def guides(self):
    yield "made afresh", made_afresh("--doc", "DUVOR.DOC")
    if BUILT_GUIDE:
      with open(BUILT_GUIDE, "rb") as f:
        yield BUILT_GUIDE, f.read()

  def test_is_plain_dos_text(self):
    for name, data in self.guides():
      with self.subTest(name):
        self.assertEqual([], dos_text_faults(data))
        self.assertGreater(data.count(b"\r\n"), 300)
        # Headings are ruled with the code page's line characters.
        self.assertIn(b"FATAL STOPS\r\n" + b"\xcd" * 11 + b"\r\n", data)

  def test_opens_with_the_steps_and_ends_with_the_internals(self):
    # A sysop reads the quick start first, then the menu, the bulletin and
    # the codes; how each system does its work comes last.
    for name, data in self.guides():
      with self.subTest(name):
        lines = data.decode("cp437").split("\r\n")
        headings = [line for number, line in enumerate(lines[:-1])
                    if line and lines[number + 1].startswith("\u2550")]
        self.assertEqual(["SYNOPSIS", "QUICK START", "DESCRIPTION"], headings[:3])
        self.assertEqual(["HOW EACH SYSTEM DOES IT", "SEE ALSO"], headings[-2:])
        for earlier, later in [("SYSOP MODE", "THE BULLETIN"), ("THE BULLETIN", "FATAL STOPS")]:
          self.assertLess(headings.index(earlier), headings.index(later))
        start = lines.index("QUICK START") + 2
        end = lines.index("DESCRIPTION")
        quick = [line for line in lines[start:end] if line]
        self.assertLessEqual(len(quick), 15)
        self.assertTrue(quick[0].lstrip().startswith("1.") and "Unpack" in quick[0])

  def test_the_fault_finder_sees_each_fault(self):
    cases = [
        (b"ok\r\n", 0),
        (b"no end", 1),
        (b"a" * 80 + b"\r\n", 1),
        (b"lone LF\n\r\n", 1),
        (b"tab\there\r\n", 1),
        (b"`name`\r\n", 1),
        (b".SH HEAD\r\n", 1),
        (b"\xcd\xc4 rules\r\n", 0),
    ]
    for data, faults in cases:
      with self.subTest(data=data):
        self.assertEqual(faults, len(dos_text_faults(data)), dos_text_faults(data))


class Generator(unittest.TestCase):
  """The source format's blocks in each form, on a small source."""

  SOURCE = "\n".join([
      "% name: demo", "% section: 1", "% date: May 1990", "% version: demo 2.0",
      "% summary: a demonstration", "", "# First part", "",
      "A paragraph with a `name` and a\\backslash. `Names` split it.", "",
      ".dat files lead the next one.", "",
      "    @C:\\DEMO.EXE Arena", "",
      "| Place | Operation |", "|---|---|",
      "| 0001:0010-0015 | replacing `demo.dat` " + "word " * 20 + "end |",
      "| a term far longer than sixteen | its text |", "",
      "- one item", "  continued", "", "?man", "Only in the page.", "",
      "?doc", "Only in the guide.", ""])

  def test_manual_page(self):
    header, blocks = manual.parse(self.SOURCE)
    page = manual.manual_page(header, blocks)
    self.assertTrue(page.startswith('.TH DEMO 1 "May 1990" "demo 2.0" "User Commands"\n.nh\n'))
    self.assertIn("demo \\- a demonstration\n", page)
    self.assertIn(".SH FIRST PART\n", page)
    self.assertIn("A paragraph with a \\fBname\\fR and a\\ebackslash.\n\\fBNames\\fR split it.\n"
                  ".PP\n\\&.dat files lead the next one.\n", page)
    self.assertIn(".nf\n\\&@C:\\eDEMO.EXE Arena\n.fi\n", page)
    self.assertIn('.\\" table: Place | Operation\n.PD 0\n.TP 16\n.B 0001:0010\\-0015\n'
                  "replacing \\fBdemo.dat\\fR word", page)
    self.assertIn('.TP\n.B "a term far longer than sixteen"\nits text\n.PD\n', page)
    self.assertIn(".IP \\(bu 2\none item continued\n", page)
    self.assertIn("Only in the page.", page)
    self.assertNotIn("Only in the guide.", page)

  def test_dos_guide(self):
    header, blocks = manual.parse(self.SOURCE)
    lines = manual.dos_guide(header, blocks).decode("cp437").split("\r\n")
    self.assertIn("FIRST PART", lines)
    self.assertEqual("\u2550" * 10, lines[lines.index("FIRST PART") + 1])
    self.assertIn("A paragraph with a name and a\\backslash. Names split it.", lines)
    self.assertIn(".dat files lead the next one.", lines)
    self.assertIn("    @C:\\DEMO.EXE Arena", lines)
    # The operation wraps in its column; a term too long for its column
    # stands on a line of its own.
    row = lines.index("  0001:0010-0015  replacing demo.dat" + " word" * 8)
    self.assertEqual(["                 " + " word" * 12, "                  end",
                      "  a term far longer than sixteen", "                  its text"],
                     lines[row + 1:row + 5])
    self.assertIn("  *   one item continued", lines)
    self.assertIn("Only in the guide.", lines)
    self.assertNotIn("Only in the page.", lines)
    self.assertEqual([], dos_text_faults("\r\n".join(lines).encode("cp437")))

  def test_refuses_what_a_form_cannot_hold(self):
    cases = [
        ("an example too wide", "    " + "x" * 80),
        ("a byte outside ASCII", "caf\u00e9"),
        ("a table row of three cells", "| a | b | c |"),
    ]
    for what, text in cases:
      with self.subTest(what):
        with self.assertRaises(SystemExit):
          header, blocks = manual.parse("% name: d\n% section: 1\n% date: x\n% version: d\n"
                                        "% summary: s\n\n" + text + "\n")
          manual.dos_guide(header, blocks)


if __name__ == "__main__":
  if len(sys.argv) > 1:
    BUILT_GUIDE = sys.argv.pop(1)
  unittest.main()
