#include "files/files.h"

#include <iterator>

#include "platform/error_codes.h"

namespace duvor {
namespace {
void Check(int code, Place place) {
  if (code != 0) FatalStop(code, place);
}
}  // namespace

Files::Handle Files::Open(const Bytes& path, OpenMode mode, Place place) {
  Handle handle = -1;
  Check(fs_.Open(path, mode, &handle), place);
  return handle;
}

Files::Handle Files::OpenLocked(const Bytes& path, bool create, Place place) {
  Handle handle = -1;
  Check(fs_.OpenLocked(path, create, &handle), place);
  return handle;
}

int64_t Files::Size(Handle handle, Place place) {
  int64_t size = 0;
  Check(fs_.Size(handle, &size), place);
  return size;
}

void Files::ReadRecord(Handle handle, int64_t offset, char* buffer, size_t count, Place place) {
  if (ReadSome(handle, offset, buffer, count, place) != count) {
    FatalStop(error_code::kDiskRead, place);
  }
}

size_t Files::ReadSome(Handle handle, int64_t offset, char* buffer, size_t count, Place place) {
  size_t got = 0;
  Check(fs_.ReadAt(handle, offset, buffer, count, &got), place);
  return got;
}

void Files::WriteAt(Handle handle, int64_t offset, std::string_view data, Place place) {
  Check(fs_.WriteAt(handle, offset, data), place);
}

void Files::Close(Handle handle, Place place) { Check(fs_.Close(handle), place); }

void Files::Replace(const Bytes& path, Content& content, bool durable,
                    const ReplacePlaces& places) {
  CheckReplaced(fs_.ReplaceWith(path, content, durable), places);
}

void Files::CheckReplaced(ReplaceResult result, const ReplacePlaces& places) {
  if (result.code == 0) return;
  // The place of each step, in the steps' order: a table, not a switch.
  static constexpr Place ReplacePlaces::*kPlaces[] = {
      &ReplacePlaces::prepare, &ReplacePlaces::create, &ReplacePlaces::write,
      &ReplacePlaces::sync,    &ReplacePlaces::close,  &ReplacePlaces::rename};
  const auto step = static_cast<size_t>(result.step);
  FatalStop(result.code, places.*kPlaces[step < std::size(kPlaces) ? step : 0]);
}

void Files::WriteStandardOutput(std::string_view data, Place place) {
  Check(standard_output_.Write(data), place);
}

}  // namespace duvor
