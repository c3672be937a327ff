// The start-up's checks for an 80386 and DOS 3.30 on their failing branches:
// tests/dos/dos_tests.cmake links this program several times, each with the
// start-up's test symbols set (see platform/dos/runtime/start.cc) to show an
// 8086, an 80286, DOS 3.20 or DOS 3.29, and once as it is. main says that
// it ran: a failed check must end the program before it, with its own line
// and ERRORLEVEL (tests/dos/dos_test.py).

#include "platform/dos/dos_file_system.h"

int main(int, char**) {
  duvor::dos::WriteHandle(1, "main ran\r\n");
  return 0;
}
