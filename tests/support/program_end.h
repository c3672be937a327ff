#pragma once
// How a test ends a part of the program early: a scripted terminal out of
// keys, the program's end with a status, a fatal stop. RunToItsEnd runs the
// part and tells which way it ended. Each build links one way of leaving:
// program_end_exceptions.cc throws, for the builds with exceptions;
// tests/dos/program_end_jump.cc jumps back to a saved point the way a
// stopped process leaves (nothing behind the point runs), for DOS.

#include <string>

#include "stop/fatal_stop.h"

namespace duvor::testing {

/// What the builds with exceptions throw, for tests that catch them.
struct ScriptEnded {};
struct ProgramEnded {
  int status;
};
struct FatalStopped {
  int code;
  Place place;
};

/// A scripted terminal has no more keys.
[[noreturn]] void EndScript();
/// The program would end with `status`: leaves the part under test instead
/// (the console's EndCall in tests).
[[noreturn]] void LeaveAtProgramEnd(int status);
/// A fatal-stop handler that leaves the part of the program under test.
[[noreturn]] void LeaveAtFatalStop(int code, Place place);
/// A fake device was called outside what it takes: the test fails with
/// `what`, and the call does nothing where the build can go on.
void RejectCall(const std::string& what);

/// Runs run(body) with LeaveAtFatalStop as the fatal-stop handler and
/// returns how it ended: "" when it returned, the fatal-stop message
/// ("Runtime error 002 at 0001:0001.\r\n"), "status N" when the program
/// ended through LeaveAtProgramEnd, or "out of keys" when a script ran out.
std::string RunToItsEnd(void (*run)(void* body), void* body);

}  // namespace duvor::testing
