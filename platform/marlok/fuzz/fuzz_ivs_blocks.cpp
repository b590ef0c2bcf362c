// Intelligent-video record payloads: split and checked as the layer does
// before handing a block on.
#include <cstddef>
#include <cstdint>

#include "marlok/ivsblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int type = 0;
  const uint8_t* block = nullptr;
  size_t length = 0;
  if (MARLOK::SplitIvsPayload(data, size, &type, &block, &length)) (void)MARLOK::CheckIvsBlock(type, block, length);
  // Every known type over the same bytes.
  for (int t : {5, 6, 7, 16, 19, 21, 22}) (void)MARLOK::CheckIvsBlock(t, data, size);
  return 0;
}
