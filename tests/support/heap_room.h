#pragma once
// Whether the test program's heap has room for a test's data. The builds on
// Linux and Windows always have; a DOS program has one 64 KB data segment,
// where a test that holds a 500-door usage file and its 46 KB report at once
// cannot run: it skips itself there, by name, rather than stop the program.

#include <cstddef>

namespace duvor::testing {

/// True when `bytes` more can be allocated in one piece now.
bool HeapHolds(std::size_t bytes);

}  // namespace duvor::testing
