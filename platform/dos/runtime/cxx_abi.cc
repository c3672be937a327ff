// What the C++ language and library need from a runtime: the registration
// of static objects' ends, operator new and delete on the heap, and the
// library's error paths, which are fatal stops: the program never catches.

#include <cstddef>
#include <new>

#include "platform/dos/runtime.h"
#include "platform/dos/runtime/heap.h"

using duvor::dos::RuntimeStop;

extern "C" {

// Static objects live until the process ends; DOS needs nothing torn down.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void __cxa_pure_virtual() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void abort() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }

}  // extern "C"

void* operator new(size_t bytes) {
  void* p = duvor::dos::Allocate(bytes);
  if (p == nullptr) {
    duvor::dos::ReleaseReserve();
    RuntimeStop(duvor::dos::kOutOfMemoryCode, 1);
  }
  return p;
}
void* operator new[](size_t bytes) { return operator new(bytes); }
// For what can do with less: a null pointer when the heap has no room.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return duvor::dos::Allocate(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  return duvor::dos::Allocate(bytes);
}
void operator delete(void* p) noexcept { duvor::dos::Release(p); }
void operator delete[](void* p) noexcept { duvor::dos::Release(p); }
void operator delete(void* p, size_t) noexcept { duvor::dos::Release(p); }
void operator delete[](void* p, size_t) noexcept { duvor::dos::Release(p); }

// What the C++ library would throw is a fatal stop: the program never catches.
namespace std {
void __throw_bad_alloc() {
  duvor::dos::ReleaseReserve();
  RuntimeStop(duvor::dos::kOutOfMemoryCode, 1);
}
void __throw_bad_array_new_length() { RuntimeStop(duvor::dos::kOutOfMemoryCode, 1); }
void __throw_length_error(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_logic_error(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_out_of_range(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_out_of_range_fmt(const char*, ...) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_invalid_argument(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_bad_function_call() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_bad_optional_access() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
}  // namespace std
