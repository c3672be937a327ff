#!/usr/bin/env python3
"""Makes the sysop's manual in its forms from doc/manual.txt.

  python3 scripts/manual.py --man doc/duvor.1 --doc build/DUVOR.DOC

--man writes the manual page (man format), --doc the DOS guide DUVOR.DOC
(code page 437, CR LF, at most 79 columns, no markup).

The source is ASCII text in blocks separated by blank lines:
  % key: value        header lines at the top (name, section, date, version,
                      summary)
  # Heading           a section; ## Heading, a subsection
  ?man / ?doc         a line before a block: the block is in that form only
      text            (four blanks first) an example, kept as it is
  - item / 1. item    a list; an item's further lines are indented
  | A | B |           a two-column table: a header row, a |---| row, rows
  anything else       a paragraph
In text, `name` is a literal name: bold in the manual page, plain in the DOC.
"""

import argparse
import os
import re
import sys

DOC_WIDTH = 79
# The DOC's heading rules: double and single horizontal lines of code page 437.
DOC_RULE = {1: b"\xcd", 2: b"\xc4"}


class Block:
  def __init__(self, kind, lines, only=None, level=0):
    self.kind = kind  # heading, example, list, table, paragraph
    self.lines = lines
    self.only = only  # None, "man" or "doc"
    self.level = level


def parse(text):
  """The header and the blocks of the source."""
  for number, line in enumerate(text.split("\n"), 1):
    if any(ord(c) > 126 or (ord(c) < 32 and c != "\t") for c in line):
      raise SystemExit(f"manual.txt:{number}: only printable ASCII is allowed")
    if "\t" in line:
      raise SystemExit(f"manual.txt:{number}: a tab; use blanks")
  header = {}
  blocks = []
  chunks = re.split(r"\n[ ]*\n", text.strip("\n"))
  for chunk in chunks:
    lines = chunk.split("\n")
    only = None
    if lines[0] in ("?man", "?doc"):
      only = lines[0][1:]
      lines = lines[1:]
    first = lines[0]
    if first.startswith("% "):
      for line in lines:
        key, _, value = line[2:].partition(":")
        header[key.strip()] = value.strip()
      continue
    if first.startswith("#"):
      level = len(first) - len(first.lstrip("#"))
      blocks.append(Block("heading", [first[level:].strip()], only, level))
      if len(lines) > 1:
        raise SystemExit(f"manual.txt: a heading with text right below it: {first}")
    elif first.startswith("    "):
      blocks.append(Block("example", [line[4:] for line in lines], only))
    elif re.match(r"(- |\d+\. )", first):
      items = []
      for line in lines:
        if re.match(r"(- |\d+\. )", line):
          items.append(line)
        else:
          items[-1] += " " + line.strip()
      blocks.append(Block("list", items, only))
    elif first.startswith("|"):
      rows = []
      for line in lines:
        if line.startswith("|---"):
          continue
        cells = [cell.strip() for cell in line.strip().strip("|").split(" | ")]
        if len(cells) != 2:
          raise SystemExit(f"manual.txt: a table row without two cells: {line}")
        rows.append(cells)
      blocks.append(Block("table", rows, only))
    else:
      blocks.append(Block("paragraph", [" ".join(line.strip() for line in lines)], only))
  return header, blocks


# The manual page.


def roff_text(text, bold_names=True):
  """Text with its names bold and roff's own characters escaped."""
  text = text.replace("\\", "\\e")
  out = []
  bold = False
  for c in text:
    if c == "`":
      bold = not bold
      out.append("\\fB" if bold else "\\fR")
    else:
      out.append(c)
  return "".join(out)


def roff_lines(text):
  """A paragraph's text as roff input lines, a sentence a line, none
  starting with a control character."""
  lines = []
  for sentence in re.split(r"(?<=[.:;)]) (?=[A-Z`(])", text):
    line = roff_text(sentence)
    if line.startswith((".", "'")):
      line = "\\&" + line
    lines.append(line)
  return lines


def roff_term(term):
  term = term.replace("`", "").replace("\\", "\\e").replace("-", "\\-")
  return f'"{term}"' if " " in term else term


def manual_page(header, blocks):
  out = [
      f'.TH {header["name"].upper()} {header["section"]} "{header["date"]}" '
      f'"{header["version"]}" "User Commands"',
      # Names and paths are not to be broken at the end of a line.
      ".nh",
      ".SH NAME",
      f'{header["name"]} \\- {header["summary"]}',
  ]
  after_heading = True
  for block in blocks:
    if block.only == "doc":
      continue
    if block.kind == "heading":
      if block.level == 1:
        out.append(".SH " + block.lines[0].upper())
      else:
        out.append(".SS " + block.lines[0])
      after_heading = True
      continue
    if not after_heading:
      out.append(".PP")
    after_heading = False
    if block.kind == "paragraph":
      out.extend(roff_lines(block.lines[0]))
    elif block.kind == "example":
      out.extend([".RS", ".nf"])
      out.extend("\\&" + line.replace("\\", "\\e") for line in block.lines)
      out.extend([".fi", ".RE"])
    elif block.kind == "list":
      for item in block.lines:
        mark, _, text = item.partition(" ")
        out.append(".IP \\(bu 2" if mark == "-" else f".IP {mark} 4")
        out.extend(roff_lines(text))
    elif block.kind == "table":
      (head_term, head_text), *rows = block.lines
      # The tag column fits the short terms; a longer one stands on a line
      # of its own.
      width = max([len(plain(term)) for term, _ in rows if len(plain(term)) <= 16] + [4]) + 2
      out.append(f'.\\" table: {head_term} | {head_text}')
      out.append(".PD 0")
      out.append(f".TP {width}")
      first = True
      for term, text in rows:
        if not first:
          out.append(".TP")
        first = False
        out.append(".B " + roff_term(term))
        line = roff_text(text)
        out.append("\\&" + line if line.startswith((".", "'")) else line)
      out.append(".PD")
  return "\n".join(out) + "\n"


# DUVOR.DOC.


def plain(text):
  return text.replace("`", "")


def wrap(text, width):
  """Lines of at most width characters, broken at single blanks."""
  lines = []
  line = ""
  for word in text.split(" "):
    if line and len(line) + 1 + len(word) > width:
      lines.append(line)
      line = word
    else:
      line = f"{line} {word}" if line else word
  lines.append(line)
  return lines


def dos_guide(header, blocks):
  width = DOC_WIDTH - 1
  title = f'{header["name"].upper()}: {header["summary"]}'
  out = [line.encode("ascii") for line in wrap(title, width)]
  out.append(header["version"].encode("ascii") + b", " + header["date"].encode("ascii"))
  for block in blocks:
    if block.only == "man":
      continue
    out.append(b"")
    if block.kind == "heading":
      text = block.lines[0]
      if block.level == 1:
        text = text.upper()
        out.append(b"")
      out.append(text.encode("ascii"))
      out.append(DOC_RULE[min(block.level, 2)] * len(text))
    elif block.kind == "paragraph":
      out.extend(line.encode("ascii") for line in wrap(plain(block.lines[0]), width))
    elif block.kind == "example":
      for line in block.lines:
        out.append(b"    " + line.encode("ascii"))
    elif block.kind == "list":
      for item in block.lines:
        mark, _, text = item.partition(" ")
        mark = "*" if mark == "-" else mark
        lead = "  " + mark + " " * (4 - len(mark))
        for i, line in enumerate(wrap(plain(text), width - len(lead))):
          out.append(((lead if i == 0 else " " * len(lead)) + line).encode("ascii"))
    elif block.kind == "table":
      (head_term, head_text), *rows = block.lines
      short = [len(plain(term)) for term, _ in rows if len(plain(term)) <= 16]
      column = max(short + [len(head_term)]) + 4
      out.append(("  " + head_term.ljust(column - 2) + head_text).encode("ascii"))
      out.append(("  " + "-" * (column - 4) + "  " + "-" * (width - column)).encode("ascii"))
      for term, text in rows:
        term = plain(term)
        lines = wrap(plain(text), width - column)
        if len(term) > column - 4:
          out.append(("  " + term).encode("ascii"))
          lines_lead = [" " * column] * len(lines)
        else:
          lines_lead = ["  " + term.ljust(column - 2)] + [" " * column] * (len(lines) - 1)
        for lead, line in zip(lines_lead, lines):
          out.append((lead + line).encode("ascii"))
  for number, line in enumerate(out, 1):
    if len(line) > DOC_WIDTH:
      raise SystemExit(f"DUVOR.DOC line {number} is {len(line)} columns: {line!r}")
  return b"\r\n".join(line.rstrip(b" ") for line in out) + b"\r\n"


def main():
  parser = argparse.ArgumentParser(description="Makes the manual's forms from its source.")
  parser.add_argument("--source", default=None, help="the source (doc/manual.txt)")
  parser.add_argument("--man", help="where to write the manual page")
  parser.add_argument("--doc", help="where to write DUVOR.DOC")
  args = parser.parse_args()
  source = args.source
  if source is None:
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "doc", "manual.txt")
  with open(source, encoding="ascii") as f:
    header, blocks = parse(f.read())
  if args.man:
    with open(args.man, "w", encoding="ascii", newline="\n") as f:
      f.write(manual_page(header, blocks))
  if args.doc:
    with open(args.doc, "wb") as f:
      f.write(dos_guide(header, blocks))
  if not args.man and not args.doc:
    parser.error("name --man, --doc or both")


if __name__ == "__main__":
  sys.exit(main())
