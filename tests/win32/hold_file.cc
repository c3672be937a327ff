// Holds a file open for a while, as another program on the host would: the
// bulletin viewer of a board that shows the report to a caller, a backup
// program that copies the usage file.
//
//   hold_file PATH SHARE SECONDS [ACCESS]
//     SHARE: read, write and delete joined by commas, or none;
//     ACCESS: read (the default), write or read,write.
//
// Prints "holding" once the file is open, so that a script can start what
// must meet the open handle; exits with 0 after closing it, 2 when it cannot
// open the file, 1 on a wrong command line.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The flags a comma-separated list names; false for a word it does not know.
bool Flags(const std::string& list, DWORD read, DWORD write, DWORD remove, DWORD* flags) {
  *flags = 0;
  if (list == "none") return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string word =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word == "read") {
      *flags |= read;
    } else if (word == "write") {
      *flags |= write;
    } else if (word == "delete" && remove != 0) {
      *flags |= remove;
    } else {
      return false;
    }
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  DWORD share = 0, access = GENERIC_READ;
  char* end = nullptr;
  const double seconds = argc >= 4 ? std::strtod(argv[3], &end) : -1;
  if (argc < 4 || argc > 5 || end == argv[3] || *end != '\0' || seconds < 0 ||
      !Flags(argv[2], FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE, &share) ||
      (argc == 5 && !Flags(argv[4], GENERIC_READ, GENERIC_WRITE, 0, &access))) {
    std::fprintf(stderr, "usage: hold_file PATH read,write,delete|none SECONDS [read,write]\n");
    return 1;
  }
  HANDLE file =
      CreateFileA(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1], GetLastError());
    return 2;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(seconds * 1000));
  CloseHandle(file);
  return 0;
}
