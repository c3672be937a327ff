#pragma once
// Fault injection for test builds. Every file system call of the POSIX layer
// passes a fault point, which can fail the call with an errno value or stop
// the process there, as a power cut would. Only the test program
// duvor_faulty has them (built with DUVOR_FAULT_INJECTION); duvor has none and
// reads no setting for them.
//
// duvor_faulty reads its settings from the environment:
//   DUVOR_FAULT_AT=k       the k-th fault point (from 1) fires
//   DUVOR_FAULT_ERRNO=n    ... failing its call with errno n (default EIO)
//   DUVOR_FAULT_STOP=1     ... or killing the process (SIGKILL) before it
//   DUVOR_FAULT_SIGNAL=n   ... or sending the process signal n before it
//   DUVOR_FAULT_TRACE=path appends "k name" for every fault point passed

namespace duvor::fault {

#ifdef DUVOR_FAULT_INJECTION
/// Called before the system call `name`: 0 to go on, or the errno value to
/// fail it with. Does not return when the process is to stop.
int Point(const char* name);
#else
constexpr int Point(const char*) { return 0; }
#endif

}  // namespace duvor::fault
