#pragma once
// A cell device for console tests: it keeps every call in order, in words
// ("clear", "cells 2,0 ab", "cursor 2,2", "bell", "scroll 1-24,0-79 1 colour 7"), and the picture
// it would show, so a test sees both the traffic and the result. A call outside the device's size
// fails the test (RejectCall). CellTerminal is the scripted FakeTerminal with this device as its
// output.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal.h"
#include "tests/support/fake_terminal.h"

namespace duvor::testing {

class RecordingCellDevice : public CellDevice {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  void Clear() override {
    calls.push_back("clear");
    std::fill(picture_.begin(), picture_.end(), Cell{});
  }

  void WriteCells(int row, int column, const Cell* cells, int count) override {
    if (row < 0 || row >= kRows || column < 0 || count < 1 || column + count > kColumns) {
      RejectCall("cells " + Place(row, column) + " count " + std::to_string(count));
      return;
    }
    std::string glyphs;
    for (int i = 0; i < count; ++i) {
      picture_[row * kColumns + column + i] = cells[i];
      glyphs += static_cast<char>(cells[i].glyph);
    }
    calls.push_back("cells " + Place(row, column) + " " + glyphs);
  }

  void PlaceCursor(int row, int column) override {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
      RejectCall("cursor " + Place(row, column));
      return;
    }
    calls.push_back("cursor " + Place(row, column));
    cursor_row = row;
    cursor_column = column;
  }

  void Bell() override { calls.push_back("bell"); }

  /// Scrolls only when `scrolls` is set, as "scroll 3-24,0-79 2 colour 7".
  bool ScrollUp(int top, int bottom, int left, int right, int count, uint8_t attribute) override {
    if (!scrolls) return false;
    if (top < 0 || bottom >= kRows || top > bottom || left < 0 || right >= kColumns ||
        left > right || count < 1 || count > bottom - top) {
      RejectCall("scroll " + Place(top, bottom) + " " + Place(left, right) + " " +
                 std::to_string(count));
      return false;
    }
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        picture_[row * kColumns + column] = row + count <= bottom
                                                ? picture_[(row + count) * kColumns + column]
                                                : Cell{' ', attribute};
      }
    }
    calls.push_back("scroll " + std::to_string(top) + "-" + std::to_string(bottom) + "," +
                    std::to_string(left) + "-" + std::to_string(right) + " " +
                    std::to_string(count) + " colour " + std::to_string(attribute));
    return true;
  }

  /// The calls since the last TakeCalls.
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

  const Cell& At(int row, int column) const { return picture_[row * kColumns + column]; }

  std::vector<std::string> calls;
  int cursor_row = -1, cursor_column = -1;
  bool scrolls = false;  // whether ScrollUp scrolls

 private:
  static std::string Place(int row, int column) {
    return std::to_string(row) + "," + std::to_string(column);
  }

  // On the heap: a DOS test program's stack cannot hold two pictures.
  std::vector<Cell> picture_ = std::vector<Cell>(kColumns * kRows);
};

/// The scripted terminal of FakeTerminal, showing the screen as cells.
class CellTerminal : public FakeTerminal {
 public:
  ScreenOutput Output() override { return &device; }
  RecordingCellDevice device;
};

}  // namespace duvor::testing
