#pragma once
// Every place where the program can stop, in one table: the named places
// that the modules pass to the checked file calls, and the rows a sysop reads
// in the manual, in each of its forms.

#include <string_view>
#include <vector>

#include "stop/fatal_stop.h"

namespace duvor {

/// The places of a whole-file replacement, one per step.
struct ReplacePlaces {
  Place prepare;  // looking at the target
  Place create;   // the temporary file (or the device, or the file in place)
  Place write;
  Place sync;
  Place close;
  Place rename;
};

/// Six places in a row from `first`: how the places of a replacement are
/// numbered.
constexpr ReplacePlaces ReplacePlacesFrom(Place first) {
  return {first, first.Plus(1), first.Plus(2), first.Plus(3), first.Plus(4), first.Plus(5)};
}

/// The places of one operation on the usage file.
struct UsageFilePlaces {
  Place open;   // open and lock (created when missing, where asked)
  Place size;   // its length
  Place read;   // reading the records, and the partial record behind them
  Place write;  // one record written back; {} for an operation that writes none
  Place close;  // closing it, which releases the lock
};

/// The places of reading the report path.
struct ConfigPlaces {
  Place open;  // code 2: the report file has not been defined yet
  Place read;
  Place close;
};

/// The places of reading a whole small file.
struct ReadPlaces {
  Place open;
  Place size;
  Place read;
  Place close;
};

namespace places {

// 0001: a counting run on the usage file, and what every writer of it does.
inline constexpr UsageFilePlaces kCountUsage{
    {0x0001, 0x0001}, {0x0001, 0x0002}, {0x0001, 0x0003}, {0x0001, 0x0004}, {0x0001, 0x0005}};
inline constexpr Place kRefusalMessage{0x0001, 0x0006};
inline constexpr Place kTakeLock{0x0001, 0x0007};
inline constexpr Place kRemoveLock{0x0001, 0x0008};
inline constexpr Place kLockLost{0x0001, 0x0009};
inline constexpr ReplacePlaces kUsageRewrite = ReplacePlacesFrom({0x0001, 0x0010});

// 0002: a counting run reads the report path.
inline constexpr ConfigPlaces kCountConfig{{0x0002, 0x0001}, {0x0002, 0x0002}, {0x0002, 0x0003}};

// 0003: the report.
inline constexpr Place kReportOutput{0x0003, 0x0001};
inline constexpr ReplacePlaces kReportReplace = ReplacePlacesFrom({0x0003, 0x0010});

// 0004: the sysop's R, S and K.
inline constexpr UsageFilePlaces kResetAll{
    {0x0004, 0x0001}, {0x0004, 0x0002}, {0x0004, 0x0003}, {0x0004, 0x0004}, {0x0004, 0x0005}};
inline constexpr UsageFilePlaces kSpecificList{
    {0x0004, 0x0011}, {0x0004, 0x0012}, {0x0004, 0x0013}, {}, {0x0004, 0x0014}};
inline constexpr UsageFilePlaces kSpecificReset{
    {0x0004, 0x0015}, {0x0004, 0x0016}, {0x0004, 0x0017}, {0x0004, 0x0018}, {0x0004, 0x0019}};
inline constexpr UsageFilePlaces kKillList{
    {0x0004, 0x0021}, {0x0004, 0x0022}, {0x0004, 0x0023}, {}, {0x0004, 0x0024}};
inline constexpr UsageFilePlaces kKillApply{
    {0x0004, 0x0025}, {0x0004, 0x0026}, {0x0004, 0x0027}, {}, {0x0004, 0x0028}};

// 0005: the sysop's D.
inline constexpr ConfigPlaces kOutputConfig{{0x0005, 0x0001}, {0x0005, 0x0002}, {0x0005, 0x0003}};
inline constexpr ReplacePlaces kOutputReplace = ReplacePlacesFrom({0x0005, 0x0010});

// 0006: the sysop's V.
inline constexpr ReadPlaces kDoorList{
    {0x0006, 0x0001}, {0x0006, 0x0002}, {0x0006, 0x0003}, {0x0006, 0x0004}};
inline constexpr ReadPlaces kBatchRead{
    {0x0006, 0x0005}, {0x0006, 0x0006}, {0x0006, 0x0007}, {0x0006, 0x0008}};
inline constexpr ReplacePlaces kBatchReplace = ReplacePlacesFrom({0x0006, 0x0010});

// 0007: the program's start.
inline constexpr Place kTerminalOpen{0x0007, 0x0001};
inline constexpr Place kHelpOutput{0x0007, 0x0002};

}  // namespace places

/// A row of the table of failure places: the places `first` to `last` of
/// one operation, and what a sysop reads about it.
struct FailurePlace {
  Place first;
  Place last;
  std::string_view what;
};

/// Every place where the program can stop with a fatal error, in order: the
/// table a sysop reads in the manual, and that the fault
/// tests check the program's messages against.
std::vector<FailurePlace> FailurePlaces();

}  // namespace duvor
