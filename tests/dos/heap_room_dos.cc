// DOS: the runtime's largest free piece of the heap.

#include "platform/dos/runtime.h"
#include "tests/support/heap_room.h"

namespace duvor::testing {

bool HeapHolds(std::size_t bytes) { return dos::HeapUse().largest_free >= bytes; }

}  // namespace duvor::testing
