// The floor of a counting run: a static program that makes only the I/O a
// counting run cannot do without, on the files of a board in the current
// directory, and nothing of the program's own work. It takes the lock of
// the nodes (its spare directory renamed in, a holder file written), opens
// duvor.dat and locks it, reads its records, reads the first line of
// duvor.cfg, writes one record back, writes a report of as many bytes as
// the program's into a temporary file in one write and exchanges it in,
// then releases both locks. The benchmark times the program against it,
// run by run; neither checks the other's bytes.
//   floor   (in a board's directory, after one run of the program there)

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const char* what) {
  perror(what);
  exit(1);
}

char records[500 * 48];
char report[264 + 92 * 500];

}  // namespace

int main() {
  if (renameat2(AT_FDCWD, "./.DUVOR.LCK.spare", AT_FDCWD, "DUVOR.LCK", RENAME_NOREPLACE) != 0 &&
      mkdir("DUVOR.LCK", 0755) != 0) {
    Fail("DUVOR.LCK");
  }
  const int holder = open("DUVOR.LCK/HOLDER", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (holder < 0 || write(holder, "floor\n", 6) != 6 || close(holder) != 0) Fail("HOLDER");

  const int usage = open("duvor.dat", O_RDWR | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  struct stat status;
  if (usage < 0 || fcntl(usage, F_SETLKW, &lock) != 0 || fstat(usage, &status) != 0)
    Fail("duvor.dat");
  const size_t size = static_cast<size_t>(status.st_size);
  if (size > sizeof records || pread(usage, records, size, 0) != static_cast<ssize_t>(size)) {
    Fail("duvor.dat");
  }
  const size_t doors = size / 48;

  char line[255];
  const int config = open("duvor.cfg", O_RDONLY | O_CLOEXEC);
  const ssize_t got = config < 0 ? -1 : pread(config, line, sizeof line, 0);
  if (got <= 0 || close(config) != 0) Fail("duvor.cfg");
  const size_t end = strcspn(line, "\r\x1A");
  line[end < static_cast<size_t>(got) ? end : static_cast<size_t>(got) - 1] = '\0';

  if (doors == 0 || pwrite(usage, records, 48, 0) != 48) Fail("duvor.dat");

  const size_t bytes = 264 + 92 * doors;
  const int temporary = open("./.floor.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (temporary < 0 || write(temporary, report, bytes) != static_cast<ssize_t>(bytes) ||
      close(temporary) != 0 ||
      renameat2(AT_FDCWD, "./.floor.tmp", AT_FDCWD, line, RENAME_EXCHANGE) != 0 ||
      unlink("./.floor.tmp") != 0) {
    Fail(line);
  }

  if (close(usage) != 0 || unlink("DUVOR.LCK/HOLDER") != 0 ||
      renameat2(AT_FDCWD, "DUVOR.LCK", AT_FDCWD, "./.DUVOR.LCK.spare", RENAME_NOREPLACE) != 0) {
    Fail("DUVOR.LCK");
  }
  return 0;
}
