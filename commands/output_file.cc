#include "commands/output_file.h"

#include <string>

#include "console/line_editor.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {

void DefineOutputFile(Console& console, Files& files) {
  const std::string current = files.Exists(kConfigFileName)
                                  ? ReadReportPath(files, places::kOutputConfig)
                                  : std::string(kDefaultReportPath);
  std::string path = current;
  for (;;) {
    console.ColourPrint("`0Filename:`7 ");
    path = EditLine(console, path, 4, 68);
    const std::string name = ReportFileName(path);
    // A path that cannot be the report file is refused in red and asked for
    // again, the typed path offered for editing: for a directory, only the
    // file's name is missing. Stored, it would stop every door start at
    // the report.
    const char* refusal = nullptr;
    const bool ends_in_separator = !name.empty() && (name.back() == '\\' || name.back() == '/');
    if (ends_in_separator || files.IsDirectory(name)) {
      refusal = "`4That is a directory; the report needs a file's name in it.`7";
    } else if (NamesProgramFile(files, name)) {
      // The report written over the usage file would take every count with it.
      refusal = "`4That is duvor.dat, duvor.cfg or the program; the report needs its own file.`7";
    } else {
      break;
    }
    console.LineBreak();
    console.ColourPrintLine(refusal);
  }
  files.Replace(kConfigFileName, path + "\r\n", /*durable=*/true, places::kOutputReplace);
  // Kept all the same: the sysop may make the directory later. Until then
  // every start is counted and ends with 3.
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return;
  std::string directory = path.substr(0, slash + 1);
  if (directory.size() > 1 && !(directory.size() == 3 && directory[1] == ':')) directory.pop_back();
  if (files.IsDirectory(directory)) return;
  console.LineBreak();
  console.ColourPrintLine({"`4There is no directory ", directory, ": no report until there is.`7"});
  console.Write("Press a key...");
  console.ReadKey();
}

}  // namespace duvor
