#pragma once
// A jump back to a saved point, for tests that leave a call the way a
// stopped process would: nothing behind the point runs (no destructor, no
// close). The DOS build has no exceptions.

#include <cstdint>

namespace duvor {

struct JumpBuffer {
  uint32_t registers[6];  // ebx, esi, edi, ebp, esp, return address
};

extern "C" {
/// 0 when saving the point; the value given to LongJump when coming back.
__attribute__((returns_twice)) int SetJump(JumpBuffer* buffer);
[[noreturn]] void LongJump(JumpBuffer* buffer, int value);
}

}  // namespace duvor
