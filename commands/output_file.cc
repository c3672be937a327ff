#include "commands/output_file.h"

#include <string>

#include "console/line_editor.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

constexpr ConfigSites kRead{{0x0005, 0x0001}, {0x0005, 0x0002}, {0x0005, 0x0003}};
constexpr ReplaceSites kReplace = ReplaceSitesFrom({0x0005, 0x0010});

constexpr FailurePlace kPlaces[] = {
    {kRead.open, kRead.close, "D: reading the stored path from `duvor.cfg` (open, read, close)"},
    {kReplace.prepare, kReplace.rename, "D: replacing `duvor.cfg`"},
};

}  // namespace

void DefineOutputFile(Console& console, Files& files) {
  const std::string current = files.Exists(kConfigFileName)
                                  ? ReadReportPath(files, kRead)
                                  : std::string(kDefaultReportPath);
  std::string path = current;
  for (;;) {
    console.ColourPrint("`0Filename:`7 ");
    path = EditLine(console, path, 4, 68);
    // The report written over the usage file would take every count with it.
    if (!NamesProgramFile(files, ReportFileName(path))) break;
    console.LineBreak();
    console.ColourPrintLine("`4That is duvor.dat, duvor.cfg or the program; the report needs its own file.`7");
  }
  files.Replace(kConfigFileName, path + "\r\n", /*durable=*/true, kReplace);
}

std::span<const FailurePlace> OutputFilePlaces() { return kPlaces; }

}  // namespace duvor
