#include "stop/places.h"

#include <algorithm>

namespace duvor {
namespace {

using namespace places;

constexpr FailurePlace kTable[] = {
    {kCountUsage.open, kCountUsage.open, "opening and locking `duvor.dat` (created when missing)"},
    {kCountUsage.size, kCountUsage.size, "the length of `duvor.dat`"},
    {kCountUsage.read, kCountUsage.read, "reading the records of `duvor.dat`"},
    {kCountUsage.write, kCountUsage.write, "writing the counted record back"},
    {kCountUsage.close, kCountUsage.close, "closing `duvor.dat`"},
    {kRefusalMessage, kRefusalMessage, "the \"holds 500 doors\" line on standard output"},
    {kTakeLock, kTakeLock,
     "taking the lock directory `DUVOR.LCK` beside `duvor.dat` (every writer of `duvor.dat`)"},
    {kRemoveLock, kRemoveLock,
     "removing `DUVOR.LCK` after the last write (207: something else is in it; the writes were "
     "made)"},
    {kLockLost, kLockLost,
     "206: another node took `DUVOR.LCK` over while this one stood still; nothing was written"},
    {kUsageRewrite.prepare, kUsageRewrite.rename,
     "replacing `duvor.dat` as a whole (see the steps below)"},
    {kCountConfig.open, kCountConfig.open,
     "opening `duvor.cfg`: code 2 means the report file has not been defined yet"},
    {kCountConfig.read, kCountConfig.read, "reading `duvor.cfg`"},
    {kCountConfig.close, kCountConfig.close, "closing `duvor.cfg`"},
    {kReportOutput, kReportOutput, "writing the report to standard output (an empty report path)"},
    {kReportReplace.prepare, kReportReplace.rename, "replacing the report file"},
    {kResetAll.open, kResetAll.close,
     "R: open and lock, length, read a record, write it back, close `duvor.dat`"},
    {kSpecificList.open, kSpecificList.close,
     "S: reading the doors to ask about (open and lock, length, read, close)"},
    {kSpecificReset.open, kSpecificReset.close,
     "S: resetting one door (open and lock, length, read, write, close)"},
    {kKillList.open, kKillList.close,
     "K: reading the doors to ask about (open and lock, length, read, close)"},
    {kKillApply.open, kKillApply.close,
     "K: applying the answers (open and lock, length, read, close; the rewrite is 0001:0010-0015)"},
    {kOutputConfig.open, kOutputConfig.close,
     "D: reading the stored path from `duvor.cfg` (open, read, close)"},
    {kOutputReplace.prepare, kOutputReplace.rename, "D: replacing `duvor.cfg`"},
    {kDoorList.open, kDoorList.close,
     "V: `doors.cfg` (open for reading and writing, length, read a 74-byte record, close)"},
    {kBatchRead.open, kBatchRead.close,
     "V: reading a door's batch file (open, length, read, close)"},
    {kBatchReplace.prepare, kBatchReplace.rename, "V: replacing a door's batch file"},
    {kTerminalOpen, kTerminalOpen, "taking the terminal for sysop mode (004: no file handle left)"},
    {kHelpOutput, kHelpOutput, "writing the help text to standard output"},
};

}  // namespace

std::vector<FailurePlace> FailurePlaces() {
  std::vector<FailurePlace> rows(std::begin(kTable), std::end(kTable));
  std::sort(rows.begin(), rows.end(), [](const FailurePlace& a, const FailurePlace& b) {
    return a.first.module != b.first.module ? a.first.module < b.first.module
                                            : a.first.place < b.first.place;
  });
  return rows;
}

}  // namespace duvor
