#pragma once
// What a device shows of the screen, and the changes that bring it up to
// date. The one place that tracks changes: the console drives its one cell
// device through it, the terminal's own or, for a terminal that reads escape
// sequences, the renderer (which reads back here what the terminal shows).

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "platform/terminal.h"

namespace duvor {

class ScreenMirror {
 public:
  /// Brings `device`, which shows `size` cells, up to date with `screen`:
  /// the screen's scroll where the device can make it, the runs of cells
  /// that changed in the rows the screen says may differ, then the bells
  /// rung meanwhile, then the cursor. The mirror must be the one copy that
  /// takes the screen's changes. A device with fewer rows shows the rows around the cursor; one
  /// with fewer columns the left part. The first update, and the first after
  /// Invalidate or a change of size or of the rows in view, clears the device
  /// and sends every cell that is not blank.
  void Update(Screen& screen, TerminalSize size, CellDevice& device);

  /// Forgets what the device shows (after a resize, say).
  void Invalidate() { valid_ = false; }

  /// What the device shows of screen row `row`, column `column` (a blank
  /// cell outside the view).
  const Cell& Shown(int row, int column) const { return shown_.Row(row)[column]; }
  /// The screen row on the device's first row.
  int view_top() const { return view_top_; }
  /// The size of the device as the update under way (or the last) takes it.
  TerminalSize size() const { return size_; }

 private:
  void Scroll(Screen::Changes& changes, int rows, int columns, CellDevice& device);

  CellRows shown_;
  bool valid_ = false;
  TerminalSize size_;
  int view_top_ = 0;
};

}  // namespace duvor
