// Picture container headers come from recorder disks: the parser must list
// only pictures inside the container, whatever the table says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zorbin_screenshot/zkii.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // The first 8 bytes choose the container size; the rest is the header.
  uint64_t containerSize = 0;
  for (int i = 0; i < 8; ++i) containerSize = (containerSize << 8) | data[i];
  std::vector<zkii::Picture> pics;
  zkii::Parse(data + 8, size - 8, containerSize, &pics);
  if (pics.size() > (zkii::kHeaderSize - zkii::kTableOffset) / 12) std::abort();
  for (const zkii::Picture& p : pics)
    if (p.offset == 0 || p.length == 0 || static_cast<uint64_t>(p.offset) + p.length > containerSize) std::abort();
  return 0;
}
