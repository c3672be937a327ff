#pragma once
// The heap inside the data segment, as the rest of the runtime uses it.

#include <cstddef>

namespace duvor::dos {

/// Lays the heap out between the static data and the stack's reserve, and
/// paints the reserve's lowest bytes, its guard (kStackPaint).
void InitHeap();

/// A fatal stop (kStackOverflowCode) when the stack has written the lowest
/// bytes of its reserve.
void CheckStack();

/// Gives back the room kept for the way out: called once the heap has run
/// out, so that the stop's cleanup (the lock of the nodes released) has the
/// little memory it needs.
void ReleaseReserve();

/// A block of `bytes`, or a null pointer when the heap has no room.
void* Allocate(size_t bytes);
void Release(void* p);

}  // namespace duvor::dos
