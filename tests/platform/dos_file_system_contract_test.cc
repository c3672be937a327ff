// The contract every file system keeps, on the DOS adapter and a real DOS
// drive (DOSBox's C:), in a fresh directory below the current one.

#include "tests/platform/dos_place.h"
#include "tests/platform/file_system_contract.h"

namespace duvor::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Dos, FileSystemContract, DosPlace);
}  // namespace duvor::testing
