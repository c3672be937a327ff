#include "console/renderer.h"

#include <algorithm>

#include "platform/code_page_437.h"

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

void Renderer::MoveTo(std::string& out, int row, int column) {
  if (row == terminal_row_ && column == terminal_column_) return;
  out += "\x1b[";
  out += std::to_string(row + 1);
  if (column != 0) {
    out += ';';
    out += std::to_string(column + 1);
  }
  out += 'H';
  terminal_row_ = row;
  terminal_column_ = column;
}

void Renderer::SetAttribute(std::string& out, uint8_t attribute) {
  if (attribute == terminal_attribute_) return;
  // Send only the half that changed.
  const bool foreground = (attribute & 0x0F) != (terminal_attribute_ & 0x0F);
  const bool background = (attribute & 0x70) != (terminal_attribute_ & 0x70);
  out += "\x1b[";
  if (foreground) out += ForegroundSgr(attribute);
  if (foreground && background) out += ';';
  if (background) out += BackgroundSgr(attribute);
  out += 'm';
  terminal_attribute_ = attribute;
}

std::string Renderer::Frame(Screen& screen, TerminalSize size) {
  std::string out;
  const int rows = std::clamp(size.rows, 1, kScreenRows);
  const int columns = std::clamp(size.columns, 1, kScreenColumns);

  // Keep the cursor's row in view.
  int view_top = view_top_;
  const int cursor_row = screen.cursor_row();
  if (cursor_row < view_top) view_top = cursor_row;
  if (cursor_row >= view_top + rows) view_top = cursor_row - rows + 1;
  view_top = std::clamp(view_top, 0, kScreenRows - rows);

  if (!valid_ || size != size_ || view_top != view_top_) {
    // Start from a known state: colours set, terminal cleared to spaces.
    out += "\x1b[0;" + SgrOf(kLightGreyOnBlack) + "m\x1b[H\x1b[2J";
    shown_.fill(Cell{});
    terminal_attribute_ = kLightGreyOnBlack;
    terminal_row_ = terminal_column_ = 0;
    valid_ = true;
    size_ = size;
    view_top_ = view_top;
  }

  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = screen.At(view_top + row, column);
      Cell& shown = shown_[(view_top + row) * kScreenColumns + column];
      if (cell == shown) continue;
      // A short run of unchanged cells in the colour the terminal already
      // has is cheaper to send again than to jump over.
      if (row == terminal_row_ && column > terminal_column_ &&
          column - terminal_column_ <= kLongestRewrite) {
        const Cell* gap = &shown_[(view_top + row) * kScreenColumns + terminal_column_];
        const bool plain = std::all_of(gap, gap + (column - terminal_column_), [&](const Cell& c) {
          return c.attribute == terminal_attribute_ && c.glyph >= 0x20 && c.glyph < 0x7F;
        });
        if (plain) {
          for (const Cell* c = gap; c != gap + (column - terminal_column_); ++c) {
            out += static_cast<char>(c->glyph);
          }
          terminal_column_ = column;
        }
      }
      MoveTo(out, row, column);
      SetAttribute(out, cell.attribute);
      AppendUtf8(Cp437ToUnicode(cell.glyph), out);
      shown = cell;
      // After the last column the terminal's cursor waits to wrap; say it is
      // not known, so that the next cell is placed explicitly.
      if (++terminal_column_ >= columns) terminal_row_ = terminal_column_ = -1;
    }
  }
  out.append(static_cast<size_t>(screen.TakeBells()), '\a');
  MoveTo(out, cursor_row - view_top, std::min(screen.cursor_column(), columns - 1));
  return out;
}

}  // namespace duvor
