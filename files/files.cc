#include "files/files.h"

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

void Files::CheckReplaced(const ReplaceResult& result, const ReplacePlaces& places) {
  if (result.code == 0) return;
  switch (result.step) {
    case ReplaceStep::kPrepare: FatalStop(result.code, places.prepare);
    case ReplaceStep::kCreate: FatalStop(result.code, places.create);
    case ReplaceStep::kWrite: FatalStop(result.code, places.write);
    case ReplaceStep::kSync: FatalStop(result.code, places.sync);
    case ReplaceStep::kClose: FatalStop(result.code, places.close);
    case ReplaceStep::kRename: FatalStop(result.code, places.rename);
  }
  FatalStop(result.code, places.prepare);
}

void Files::WriteStandardOutput(std::string_view data, Place place) {
  Check(standard_output_.Write(data), place);
}

}  // namespace duvor
