#pragma once
// The DOS test tools' way to run another program and learn how it ended.

#include <cstdint>

namespace duvor::dos::testing {

/// Runs `program` (INT 21h 4B00h) with `tail` as its command line, in the
/// form DOS keeps at PSP:80h (a length byte, the bytes, CR), and this
/// program's environment. False when DOS could not start it.
bool Execute(const char* program, const char* tail);

/// The exit status of the program that ended last (INT 21h 4Dh).
int ChildStatus();

}  // namespace duvor::dos::testing
