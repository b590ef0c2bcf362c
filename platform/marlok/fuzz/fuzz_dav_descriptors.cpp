// The descriptors a stream description carries: the encryption descriptor
// (alone and found inside a whole stream description) and the fisheye lens
// descriptor, which then lays out every display mode and gesture on it.
// The first byte chooses the path; the rest is the descriptor or description.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "marlok/davcrypto.h"
#include "marlok/davformat.h"
#include "marlok/fisheye.h"

using namespace MARLOK;

namespace {

void Encryption(const uint8_t* data, size_t size) {
  DavEncryption enc;
  if (ParseDavEncryption(data, size, &enc)) {
    // What parses encodes back to a descriptor that parses the same.
    const std::vector<uint8_t> again = EncodeDavEncryption(enc);
    DavEncryption twice;
    if (!ParseDavEncryption(again.data(), again.size(), &twice) || twice.keyId != enc.keyId ||
        twice.iv != enc.iv || twice.encryptedPassword != enc.encryptedPassword)
      __builtin_trap();
    uint8_t key[kDavKeySize] = {};
    DavKeyFits(enc, key);
  }
}

void Description(const uint8_t* data, size_t size) {
  DavStreamDesc desc;
  if (!ParseDavStreamDesc(data, size, &desc)) return;
  DavEncryption enc;
  bool bad = false;
  FindDavEncryption(desc, &enc, &bad);
  for (const DavDescriptor& d : desc.descriptors) {
    FisheyeLens lens;
    ParseFisheyeDescriptor(d.value.data(), d.value.size(), &lens);
  }
}

void Fisheye(const uint8_t* data, size_t size) {
  // Descriptor, then source size, mount, mode, output size and gestures.
  FisheyeLens lens;
  const size_t descSize = size < 12 ? size : 12;
  if (!ParseFisheyeDescriptor(data, descSize, &lens)) return;
  data += descSize;
  size -= descSize;
  auto take = [&](int fallback) {
    if (size == 0) return fallback;
    const int v = data[0];
    ++data;
    --size;
    return v;
  };
  const int srcW = 16 + take(40) * 8, srcH = 16 + take(30) * 8;
  const int mount = take(1) % 4;
  const int mode = take(1) % 24;
  const int outW = take(0) * 8, outH = take(0) * 8;
  FisheyeState st;
  if (!MakeFisheyeState(lens, srcW, srcH, mount, mode, outW, outH, &st)) return;
  std::vector<FISHEYE_SUBWIN_REGION> regions;
  int cx = 0, cy = 0, value = 0;
  FisheyeRegions(st, &regions, &cx, &cy, &value);
  while (size >= 12) {
    FISHEYE_EPTZPARAM p;
    std::memset(&p, 0, sizeof(p));
    p.command = data[0] % 16;
    p.windowId = data[1] % 8;
    p.amount = static_cast<int8_t>(data[2]) * 4;
    p.moveX = (data[3] | data[4] << 8) % 8192;
    p.moveY = (data[5] | data[6] << 8) % 8192;
    ApplyFisheyeEptz(&st, p, (data[7] & 1) != 0);
    FisheyeRegions(st, &regions, &cx, &cy, &value);
    FisheyePointInRegion(st, data[8] % 8, (data[9] | data[10] << 8) % 8192, data[11] * 32);
    data += 12;
    size -= 12;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: Encryption(data + 1, size - 1); break;
    case 1: Description(data + 1, size - 1); break;
    default: Fisheye(data + 1, size - 1); break;
  }
  return 0;
}
