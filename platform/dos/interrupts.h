#pragma once
// The interrupt vectors the DOS program takes (INT 23h, 24h, and 1Bh with
// the console), and the program's one way back to DOS, which gives them back.

#include <cstdint>

namespace duvor::dos {

/// Takes the critical-error (24h) and Ctrl-C (23h) vectors; ReturnToDos
/// gives them back.
void InstallInterruptHandlers();

/// Gives the keyboard's breaks to the console: Ctrl-Break (INT 1Bh) and a
/// Ctrl-C that DOS itself notices (INT 23h) only set the pending break, and
/// DOS's own Ctrl-C check is off. ReturnToDos gives all of it back.
void TakeConsoleKeys();
bool BreakPending();
void SetBreakPending();
/// True once after each break.
bool TakeBreakPending();

/// Gives back every vector taken, and DOS's Ctrl-C check.
void GiveBackVectors();

/// Gives back every vector taken and ends the process through INT 21h 4Ch.
[[noreturn]] void ReturnToDos(int status);

/// A function ReturnToDos runs first (the file system releases its locks).
void SetReturnCleanup(void (*cleanup)());

/// The critical-error number (0-12) of the last INT 24h since the last
/// ClearCriticalError, or -1 when there was none.
int TakeCriticalError();
void ClearCriticalError();

}  // namespace duvor::dos
