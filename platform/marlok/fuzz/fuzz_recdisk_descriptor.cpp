// Disk descriptors and the paths below a disk come from removable media: the
// parsers must refuse anything malformed without crashing, and what they
// accept must hold their documented bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "marlok/recdisk.h"

using namespace MARLOK::recdisk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DiskDescriptor d;
  if (ParseDescriptor(data, size, &d)) {
    if (d.name.size() < 3 || d.name.size() > 31 || d.partitions.empty() || d.partitions.size() > 16 ||
        d.type < 0 || d.type > 1 || d.layout < 0 || d.layout > 1)
      std::abort();
  }
  // The same bytes as a program path and as its record.
  const std::string path(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> comps;
  if (SplitVirtualPath(path, &comps)) {
    for (const std::string& c : comps)
      if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos) std::abort();
    _FILE_INFO info;
    const std::string name = comps[0] == "mnt" ? comps[1] : std::string("Disk_101");
    if (ParseRecordPath(comps, name, &info)) {
      if (ProgramPath(info) != path || path.size() > kMaxProgramPath) std::abort();
      if (info.diskName[sizeof(info.diskName) - 1] != 0 || info.fileName[sizeof(info.fileName) - 1] != 0) std::abort();
    }
  }
  return 0;
}
