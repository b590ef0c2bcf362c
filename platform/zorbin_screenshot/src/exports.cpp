// The library's two entry points; everything else stays local (exports.map).
#include <cstring>

#include "diskfilereader.h"
#include "marlok/recdisk.h"

extern "C" __attribute__((visibility("default"))) int32_t PLAY_CreateInstance(const ZORBIN_GUID* iid,
                                                                               void** instance) {
  if (!iid || !instance) return kZorbinBadPointer;
  // The ids are compared byte for byte, so one differing byte gives kZorbinNoInterface. The
  // caller's pointer is nulled on that path, whereas a null argument returns earlier and writes
  // nothing.
  if (std::memcmp(iid, &kRecorderDiskFileIid, sizeof(ZORBIN_GUID)) != 0) {
    *instance = nullptr;
    return kZorbinNoInterface;
  }
  *instance = static_cast<IRecorderDiskFile*>(new CDiskFileReader());
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t PLAY_InitDisk() { return MARLOK::recdisk::Rescan(); }
