// The lines the quick install puts at the top of a door's batch file, built
// by its own code, for the end-to-end runs through the host's interpreter.
//
//   duvor_install_lines <program directory> <door name>
//     prints the two lines; the program's path is that directory's DUVOR.EXE.
//   duvor_install_lines --cases <program directory>
//     prints one case per line for every byte at each place of the lines,
//     with this platform's verdict on it, as
//       <place> <byte> <fits> <link> <name> <lines>
//     place: name, dir or program; fits: 1 when the quick install would write
//     the lines, 0 when it refuses them; link: the directory that the lines
//     name and that must lead to the program's directory (- for none); name:
//     the door the counting run will count; byte, link, name and lines in
//     hex. A name case is the door N<hh><byte>Z; a dir case changes to
//     C:\D<hh><byte>Z and counts D<hh>; a program case starts
//     C:\P<hh><byte>Z\DUVOR.EXE and counts P<hh>.

#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "commands/batch_text.h"
#include "platform/host.h"
#include "usage/door_name.h"

namespace {

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex.empty() ? "-" : hex;
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintCases(const std::string& directory) {
  using duvor::BatchPlace;
  const duvor::BatchDialect dialect = duvor::HostBatchDialect();
  const std::string program = directory + "\\DUVOR.EXE";
  for (int value = 0; value <= 0xFF; ++value) {
    const std::string byte(1, static_cast<char>(value));
    const std::string tag = Hex(byte);
    char upper_tag[3];
    std::snprintf(upper_tag, sizeof upper_tag, "%02X", static_cast<unsigned>(value));
    const auto line = [&](const char* place, bool fits, const std::string& link,
                          const std::string& name, const std::string& lines) {
      Print(std::string(place) + " " + tag + " " + (fits ? "1" : "0") + " " + Hex(link) + " " +
            Hex(duvor::BuildDoorName(duvor::SplitWords({name}))) + " " + Hex(lines) + "\n");
    };
    const std::string door = std::string("N") + upper_tag + byte + "Z";
    line("name", duvor::DoorNameFitsBatchLine(door, dialect) == duvor::DoorNameFit::kFits, "", door,
         duvor::InstallLines(directory, program, door));
    const std::string cd = std::string("C:\\D") + upper_tag + byte + "Z";
    const std::string dir_door = std::string("D") + upper_tag;
    line("dir", duvor::FitsBatchLine(cd, BatchPlace::kDirectory, dialect), cd, dir_door,
         duvor::InstallLines(cd, program, dir_door));
    const std::string folder = std::string("C:\\P") + upper_tag + byte + "Z";
    const std::string started = folder + "\\DUVOR.EXE";
    const std::string program_door = std::string("P") + upper_tag;
    line("program", duvor::FitsBatchLine(started, BatchPlace::kProgram, dialect), folder,
         program_door, duvor::InstallLines(directory, started, program_door));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: duvor_install_lines <program directory> <door name>\n"
                 "       duvor_install_lines --cases <program directory>\n");
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the lines end CR LF already
#endif
  const std::string first = argv[1];
  if (first == "--cases") {
    PrintCases(argv[2]);
    return 0;
  }
  const std::string lines = duvor::InstallLines(first, first + "\\DUVOR.EXE", argv[2]);
  Print(lines);
  return 0;
}
