#pragma once
// Fault injection for the test program duvor_faulty: every call in the table
// of system calls (system_calls.h) passes a fault point first, which can fail
// the call with an errno value, stop the process there as a power cut would,
// or send the process a signal there. getpid, geteuid and clock_gettime have
// none: they cannot fail, and a stop before one of them leaves what a stop
// before the next call leaves. duvor links none of this and reads no setting
// for it.
//
// The settings come from the environment:
//   DUVOR_FAULT_AT=k       the k-th fault point (from 1) fires
//   DUVOR_FAULT_ERRNO=n    ... failing its call with errno n (default EIO;
//                          a failed close or closedir lets go of its
//                          descriptor all the same, as close(2) does)
//   DUVOR_FAULT_STOP=1     ... or killing the process (SIGKILL) before it
//   DUVOR_FAULT_SIGNAL=n   ... or sending the process signal n before it
//   DUVOR_FAULT_TRACE=path appends "k name" for every fault point passed,
//                          name as in the table ("open", "rename_noreplace")
//   DUVOR_FAULT_CLOCK_SCALE=n
//                          the monotonic clock (clock_gettime with
//                          CLOCK_MONOTONIC: the lock's waiting, a device's
//                          write) runs n times faster than real time from
//                          the start of the process, so that a 30-second
//                          rule of the lock passes in 0.3 s with n=100. The
//                          pauses themselves keep their length; the lock
//                          takes a look more than 5 s of its clock after
//                          the last for a waiter that stood still, so n
//                          above a few hundred keeps it from ever taking a
//                          dead node's lock by the time rule. Other clocks
//                          (the date, the time since boot) keep real time.
//   DUVOR_FAULT_CLOCK_SLOW=n
//                          ... or n times slower: with n=1000 the lock's
//                          time rules take hours, so that a run that ends
//                          at all has waited for none of them.

namespace duvor::fault {

/// Puts a fault point before each call of posix::calls, which then goes on
/// to the call that was there. Once, before the first file operation.
void InstallFaultPoints();

}  // namespace duvor::fault
