// duvor: counts the starts of a bulletin-board host's doors and publishes a
// ranked usage report; without arguments, the sysop's menu.

#include "app/run_main.h"

int main(int argc, char** argv) { return duvor::RunMain(argc, argv); }
