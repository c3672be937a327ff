// The sysop image holds no counting run: the image DOS loads counts a door
// itself and starts this one only when it names none, on the same command
// line. In place of the counting code, which would take room from the
// sysop's, a stop that says where it is, should a door's name ever reach
// it.

#include "platform/error_codes.h"
#include "platform/process.h"
#include "usage/counting_run.h"

namespace duvor {

int CountingRun(Files&, Clock&, const std::vector<std::string>&) {
  RawExit(error_code::kGeneralFailure, "duvor: the sysop image counts no door.\r\n");
}

}  // namespace duvor
