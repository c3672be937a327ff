#include "commands/output_file.h"

#include <string>

#include "console/line_editor.h"
#include "platform/fail_sites.h"
#include "usage/usage_file.h"

namespace duvor {

void DefineOutputFile(Console& console, Files& files) {
  const std::string current = files.Exists(kConfigFileName)
                                  ? ReadReportPath(files, sites::kDefineRead)
                                  : std::string(kDefaultReportPath);
  console.ColourPrint("`0Filename:`7 ");
  const std::string path = EditLine(console, current, 4, 68);
  files.Replace(kConfigFileName, path + "\r\n", /*durable=*/true, sites::kDefineReplace);
}

}  // namespace duvor
