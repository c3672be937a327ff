// duvor_faulty: the program with a fault point before every checked system
// call of its file system, for the failure sweeps (tests/app/fault_sweep_test.py).
// The settings are read from the environment; see platform/posix/fault_points.h.

#include "app/run_main.h"
#include "platform/posix/fault_points.h"

int main(int argc, char** argv) {
  duvor::fault::InstallFaultPoints();
  return duvor::RunMain(argc, argv);
}
