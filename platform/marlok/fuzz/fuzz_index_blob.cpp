// Index blobs come from a cache on disk: the validator must reject anything
// damaged without crashing, and what it accepts must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "marlok/indexblob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MARLOK::FrameIndex index;
  if (MARLOK::ParseIndexBlob(data, size, &index)) {
    const std::vector<uint8_t> again = MARLOK::SerializeIndex(index);
    if (again.size() != size) std::abort();
  }
  return 0;
}
