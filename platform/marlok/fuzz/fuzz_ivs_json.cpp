// Rule descriptions (JSON text) through the layer's type-checked reading.
#include <cstddef>
#include <cstdint>

#include "marlok/ivsblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)MARLOK::CheckIvsRuleJson(reinterpret_cast<const char*>(data), size);
  return 0;
}
