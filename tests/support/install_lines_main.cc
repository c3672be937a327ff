// Prints the two lines the quick install puts at the top of a door's batch
// file, built by its own code: install_lines <program directory> <door name>.
// The program's path is this directory's duvor.exe.

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "commands/batch_text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: duvor_install_lines <program directory> <door name>\n");
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the lines end CR LF already
#endif
  const std::string directory = argv[1];
  const std::string lines = duvor::InstallLines(directory, directory + "\\DUVOR.EXE", argv[2]);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  return 0;
}
