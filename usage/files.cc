#include "usage/files.h"

#include "platform/error_codes.h"

namespace duvor {
namespace {
void Check(int code, Site site) {
  if (code != 0) FatalStop(code, site);
}
}  // namespace

Files::Handle Files::Open(const Bytes& path, OpenMode mode, Site site) {
  Handle handle = -1;
  Check(fs_.Open(path, mode, &handle), site);
  return handle;
}

Files::Handle Files::OpenLocked(const Bytes& path, bool create, Site site) {
  Handle handle = -1;
  Check(fs_.OpenLocked(path, create, &handle), site);
  return handle;
}

int64_t Files::Size(Handle handle, Site site) {
  int64_t size = 0;
  Check(fs_.Size(handle, &size), site);
  return size;
}

void Files::ReadRecord(Handle handle, int64_t offset, char* buffer, size_t count, Site site) {
  if (ReadSome(handle, offset, buffer, count, site) != count) {
    FatalStop(error_code::kDiskRead, site);
  }
}

size_t Files::ReadSome(Handle handle, int64_t offset, char* buffer, size_t count, Site site) {
  size_t got = 0;
  Check(fs_.ReadAt(handle, offset, buffer, count, &got), site);
  return got;
}

void Files::WriteAt(Handle handle, int64_t offset, std::string_view data, Site site) {
  Check(fs_.WriteAt(handle, offset, data), site);
}

void Files::Close(Handle handle, Site site) { Check(fs_.Close(handle), site); }

void Files::Replace(const Bytes& path, Content& content, bool durable, const ReplaceSites& sites) {
  const ReplaceResult result = fs_.ReplaceWith(path, content, durable);
  if (result.code == 0) return;
  switch (result.step) {
    case ReplaceStep::kPrepare: FatalStop(result.code, sites.prepare);
    case ReplaceStep::kCreate: FatalStop(result.code, sites.create);
    case ReplaceStep::kWrite: FatalStop(result.code, sites.write);
    case ReplaceStep::kSync: FatalStop(result.code, sites.sync);
    case ReplaceStep::kClose: FatalStop(result.code, sites.close);
    case ReplaceStep::kRename: FatalStop(result.code, sites.rename);
  }
  FatalStop(result.code, sites.prepare);
}

void Files::WriteStandardOutput(std::string_view data, Site site) {
  Check(fs_.WriteStandardOutput(data), site);
}

}  // namespace duvor
