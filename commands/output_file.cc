#include "commands/output_file.h"

#include <string>

#include "console/line_editor.h"
#include "platform/fail_sites.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {

void DefineOutputFile(Console& console, Files& files) {
  const std::string current = files.Exists(kConfigFileName)
                                  ? ReadReportPath(files, sites::kDefineRead)
                                  : std::string(kDefaultReportPath);
  std::string path = current;
  for (;;) {
    console.ColourPrint("`0Filename:`7 ");
    path = EditLine(console, path, 4, 68);
    // The report written over the usage file would take every count with it.
    if (!NamesProgramFile(files, ReportFileName(path))) break;
    console.LineBreak();
    console.ColourPrintLine("`4That is duvor.dat or duvor.cfg; the report needs a file of its own.`7");
  }
  files.Replace(kConfigFileName, path + "\r\n", /*durable=*/true, sites::kDefineReplace);
}

}  // namespace duvor
