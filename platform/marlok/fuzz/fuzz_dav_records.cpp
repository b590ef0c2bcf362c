// Walks a byte view as a record stream the way the reader does: parse, resync
// on damage, decode every stream description found.
#include <cstddef>
#include <cstdint>

#include "marlok/davformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace MARLOK;
  size_t pos = 0;
  while (pos < size) {
    DavRecordView rec;
    const DavParse r = ParseDavRecord(data + pos, size - pos, &rec);
    if (r == DavParse::Ok) {
      if (rec.header.type == kDavStreamDesc) {
        DavStreamDesc desc;
        ParseDavStreamDesc(rec.payload, rec.header.payloadLength, &desc);
      }
      pos += rec.totalSize;
    } else if (r == DavParse::NeedMore) {
      break;
    } else {
      pos = FindDavMagic(data, size, pos + 1);
    }
  }
  DavStreamDesc desc;
  ParseDavStreamDesc(data, size, &desc);
  LooksLikeDav(data, size);
  return 0;
}
