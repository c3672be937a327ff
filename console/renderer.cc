#include "console/renderer.h"

#include <algorithm>

#include "text/code_page_437.h"

namespace duvor {
namespace {

// The longest run of unchanged cells sent again instead of a cursor move
// within the row (which takes six bytes or more).
constexpr int kLongestRewrite = 5;

// PC colour order (blue first) to ANSI order (red first).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ForegroundSgr(uint8_t attribute) {
  const int colour = attribute & 0x0F;
  return std::to_string((colour < 8 ? 30 : 90) + kAnsiOfPc[colour & 7]);
}

std::string BackgroundSgr(uint8_t attribute) {
  return std::to_string(40 + kAnsiOfPc[(attribute >> 4) & 7]);
}

}  // namespace

std::string Renderer::SgrOf(uint8_t attribute) {
  return ForegroundSgr(attribute) + ";" + BackgroundSgr(attribute);
}

int Renderer::Columns() const { return std::clamp(mirror_.size().columns, 1, kScreenColumns); }

void Renderer::MoveTo(int row, int column) {
  if (row == terminal_row_ && column == terminal_column_) return;
  out_ += "\x1b[";
  out_ += std::to_string(row + 1);
  if (column != 0) {
    out_ += ';';
    out_ += std::to_string(column + 1);
  }
  out_ += 'H';
  terminal_row_ = row;
  terminal_column_ = column;
}

void Renderer::SetAttribute(uint8_t attribute) {
  if (attribute == terminal_attribute_) return;
  // Send only the half that changed.
  const bool foreground = (attribute & 0x0F) != (terminal_attribute_ & 0x0F);
  const bool background = (attribute & 0x70) != (terminal_attribute_ & 0x70);
  out_ += "\x1b[";
  if (foreground) out_ += ForegroundSgr(attribute);
  if (foreground && background) out_ += ';';
  if (background) out_ += BackgroundSgr(attribute);
  out_ += 'm';
  terminal_attribute_ = attribute;
}

// Starts from a known state: colours set, terminal cleared to spaces.
void Renderer::Clear() {
  out_ += "\x1b[0;" + SgrOf(kLightGreyOnBlack) + "m\x1b[H\x1b[2J";
  terminal_attribute_ = kLightGreyOnBlack;
  terminal_row_ = terminal_column_ = 0;
}

void Renderer::WriteCells(int row, int column, const Cell* cells, int count) {
  const int columns = Columns();
  // A short run of unchanged cells in the colour the terminal already has is
  // cheaper to send again than to jump over. Unchanged, they are what the
  // terminal shows.
  if (row == terminal_row_ && column > terminal_column_ &&
      column - terminal_column_ <= kLongestRewrite) {
    const Cell* gap = &mirror_.Shown(mirror_.view_top() + row, terminal_column_);
    const Cell* gap_end = gap + (column - terminal_column_);
    const bool plain = std::all_of(gap, gap_end, [&](const Cell& c) {
      return c.attribute == terminal_attribute_ && c.glyph >= 0x20 && c.glyph < 0x7F;
    });
    if (plain) {
      for (const Cell* c = gap; c != gap_end; ++c) out_ += static_cast<char>(c->glyph);
      terminal_column_ = column;
    }
  }
  MoveTo(row, column);
  for (const Cell* cell = cells; cell != cells + count; ++cell) {
    SetAttribute(cell->attribute);
    AppendUtf8(Cp437ToUnicode(cell->glyph), out_);
    // After the last column the terminal's cursor waits to wrap; say it is
    // not known, so that the next cell is placed explicitly.
    if (++terminal_column_ >= columns) terminal_row_ = terminal_column_ = -1;
  }
}

// The last call of an update: its bytes go out together.
void Renderer::PlaceCursor(int row, int column) {
  MoveTo(row, column);
  if (out_.empty()) return;
  sink_.Write(out_);
  out_.clear();
}

// A window as wide as the terminal scrolls as the terminal scrolls lines: a
// line feed on the last row of a scroll region (set around the window when
// it is not the whole terminal) moves the rows above it up. The new rows
// take the background of the colour set, so that colour is set first;
// a terminal that blanks them in its default background instead shows the
// same where the background is black, the only one this scroll is made for.
bool Renderer::ScrollUp(int top, int bottom, int left, int right, int count, uint8_t attribute) {
  const int rows = mirror_.size().rows;
  if (left != 0 || right != Columns() - 1 || (attribute & 0x70) != 0 || bottom >= rows)
    return false;
  const bool whole_terminal = top == 0 && bottom == rows - 1;
  if (!whole_terminal) {
    out_ += "\x1b[";
    out_ += std::to_string(top + 1);
    out_ += ';';
    out_ += std::to_string(bottom + 1);
    out_ += 'r';
    terminal_row_ = terminal_column_ = 0;  // setting the region homes the cursor
  }
  SetAttribute(attribute);
  MoveTo(bottom, 0);
  out_.append(static_cast<size_t>(count), '\n');
  if (!whole_terminal) {
    out_ += "\x1b[r";
    terminal_row_ = terminal_column_ = 0;
  }
  return true;
}

void Renderer::Bell() { out_ += '\a'; }

}  // namespace duvor
