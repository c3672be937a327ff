// Linux and Windows: the heap is as large as any test needs.

#include "tests/support/heap_room.h"

namespace duvor::testing {

bool HeapHolds(std::size_t) { return true; }

}  // namespace duvor::testing
