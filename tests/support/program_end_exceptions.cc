// The way out of a part of the program for the builds with exceptions: each
// end is thrown and RunToItsEnd catches it.

#include <stdexcept>

#include "tests/support/program_end.h"

namespace duvor::testing {

void EndScript() { throw ScriptEnded{}; }

void LeaveAtProgramEnd(int status) { throw ProgramEnded{status}; }

void LeaveAtFatalStop(int code, Place place) { throw FatalStopped{code, place}; }

void RejectCall(const std::string& what) { throw std::out_of_range(what); }

std::string RunToItsEnd(void (*run)(void* body), void* body) {
  SetFatalStopHandler(LeaveAtFatalStop);
  std::string outcome;
  try {
    run(body);
  } catch (const FatalStopped& stop) {
    outcome = StopMessage(stop.code, stop.place).text();
  } catch (const ProgramEnded& ended) {
    outcome = "status " + std::to_string(ended.status);
  } catch (const ScriptEnded&) {
    outcome = "out of keys";
  } catch (...) {
    SetFatalStopHandler(nullptr);
    throw;
  }
  SetFatalStopHandler(nullptr);
  return outcome;
}

}  // namespace duvor::testing
