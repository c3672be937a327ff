#pragma once
// Fault injection for the test program duvor_faulty: every checked system
// call of the POSIX file system (the table in system_calls.h) passes a fault
// point first, which can fail the call with an errno value or stop the
// process there, as a power cut would. duvor links none of this and reads no
// setting for it.
//
// The settings come from the environment:
//   DUVOR_FAULT_AT=k       the k-th fault point (from 1) fires
//   DUVOR_FAULT_ERRNO=n    ... failing its call with errno n (default EIO)
//   DUVOR_FAULT_STOP=1     ... or killing the process (SIGKILL) before it
//   DUVOR_FAULT_SIGNAL=n   ... or sending the process signal n before it
//   DUVOR_FAULT_TRACE=path appends "k name" for every fault point passed

namespace duvor::fault {

/// Puts a fault point before each call of posix::calls, which then goes on
/// to the call that was there. Once, before the first file operation.
void InstallFaultPoints();

}  // namespace duvor::fault
