/*
 * Reads and writes the records of a recording and the stream description that a payload can carry.
 * ParseDavRecord checks the header through ParseDavRecordHeader, then the payload's own CRC, and
 * hands back a view into the caller's buffer. When the position of a record is unknown,
 * FindDavMagic offers candidates that a full parse must confirm, as DavHeadFound does. The parsers
 * fill their output only on success, and no state is kept between calls.
 */
#include "marlok/davformat.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "byteorder.h"

namespace MARLOK {
namespace {

// The standard CRC-32 (as zlib's crc32); libdeflate's runs on the carry-less
// multiply units where the processor has them, several times zlib's speed.
uint32_t Crc(const uint8_t* p, size_t n) { return libdeflate_crc32(0, p, n); }

}  // namespace

bool IsDavVideoType(uint8_t type) {
  return type == kDavVideoH264 || type == kDavVideoH265 || type == kDavVideoMjpeg;
}
// The range test relies on the audio type values lying together, with no other type between the
// two ends.
bool IsDavAudioType(uint8_t type) { return type >= kDavAudioAlaw && type <= kDavAudioPcm; }

// The CRC at offset 28 covers the 28 bytes before it, so the length fields are checked before they
// are used. Unknown flag bits reject the header; an unknown record type does not.
bool ParseDavRecordHeader(const uint8_t* data, size_t size, DavRecordHeader* out) {
  if (size < kDavHeaderSize || Get32(data) != kDavMagic || Crc(data, 28) != Get32(data + 28)) return false;
  DavRecordHeader h;
  h.type = data[4];
  h.flags = data[5];
  h.headerLength = Get16(data + 6);
  h.payloadLength = Get32(data + 8);
  h.sequence = Get32(data + 12);
  h.timeMs = static_cast<int64_t>(Get64(data + 16));
  h.payloadCrc = Get32(data + 24);
  if (h.headerLength < kDavHeaderSize || h.headerLength > 1024 || h.payloadLength > kDavMaxPayload) return false;
  if ((h.flags & ~(kDavFlagKey | kDavFlagEncrypted)) != 0) return false;
  *out = h;
  return true;
}

// NeedMore means the bytes so far could still begin a valid record, so the caller can retry with
// more: "MR" gives NeedMore, "MX" gives Bad. On Ok the payload points into data and lasts only as
// long as that buffer.
DavParse ParseDavRecord(const uint8_t* data, size_t size, DavRecordView* out) {
  if (size < 4) return (size == 0 || std::memcmp(data, "MRLK", size) == 0) ? DavParse::NeedMore : DavParse::Bad;
  if (Get32(data) != kDavMagic) return DavParse::Bad;
  if (size < kDavHeaderSize) return DavParse::NeedMore;
  DavRecordHeader h;
  if (!ParseDavRecordHeader(data, size, &h)) return DavParse::Bad;
  const size_t total = static_cast<size_t>(h.headerLength) + h.payloadLength;
  if (size < total) return DavParse::NeedMore;
  // The payload starts at the header's stated length, so a header longer than the known fields is
  // skipped over.
  const uint8_t* payload = data + h.headerLength;
  if (Crc(payload, h.payloadLength) != h.payloadCrc) return DavParse::Bad;
  out->header = h;
  out->payload = payload;
  out->totalSize = total;
  return DavParse::Ok;
}

// Returns size when nothing is found. The four bytes can also occur by chance inside a payload, so
// a hit is only a candidate.
size_t FindDavMagic(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i + 4 <= size; ++i) {
    if (data[i] == 'M' && data[i + 1] == 'R' && data[i + 2] == 'L' && data[i + 3] == 'K') return i;
  }
  return size;
}

bool ParseDavStreamDesc(const uint8_t* data, size_t size, DavStreamDesc* out) {
  if (size < kDavDescFixedSize) return false;
  if (Get16(data) != 1) return false;
  const size_t fixed = Get16(data + 2);
  if (fixed < kDavDescFixedSize || fixed > size) return false;
  DavStreamDesc d;
  d.videoCodec = data[4];
  d.audioCodec = data[5];
  if (d.videoCodec > kDavVMjpeg || d.audioCodec > kDavAPcm) return false;
  d.channel = Get16(data + 6);
  d.width = Get16(data + 8);
  d.height = Get16(data + 10);
  d.frameRateMilli = Get32(data + 12);
  d.sampleRate = Get32(data + 16);
  d.audioChannels = data[20];
  d.bitsPerSample = data[21];
  d.tzOffsetMinutes = static_cast<int16_t>(Get16(data + 22));
  const size_t vlen = Get32(data + 24);
  const size_t alen = Get32(data + 28);
  size_t pos = fixed;
  // Comparing with the bytes left, rather than adding to pos, keeps a huge stated length from
  // wrapping past the check.
  if (vlen > size - pos) return false;
  d.videoSetup.assign(data + pos, data + pos + vlen);
  pos += vlen;
  if (alen > size - pos) return false;
  d.audioSetup.assign(data + pos, data + pos + alen);
  pos += alen;
  // Descriptors fill the rest exactly: each is a 2-byte tag, a 2-byte length and the value, so 1
  // to 3 stray bytes at the end reject the whole description.
  while (pos < size) {
    if (size - pos < 4) return false;
    DavDescriptor t;
    t.tag = Get16(data + pos);
    const size_t len = Get16(data + pos + 2);
    pos += 4;
    if (len > size - pos) return false;
    t.value.assign(data + pos, data + pos + len);
    pos += len;
    d.descriptors.push_back(std::move(t));
  }
  if (d.audioChannels > 8 || d.sampleRate > 384000) return false;
  *out = std::move(d);
  return true;
}

std::vector<uint8_t> EncodeDavStreamDesc(const DavStreamDesc& d) {
  std::vector<uint8_t> v;
  Put16(&v, 1);
  Put16(&v, static_cast<uint16_t>(kDavDescFixedSize));
  v.push_back(d.videoCodec);
  v.push_back(d.audioCodec);
  Put16(&v, d.channel);
  Put16(&v, d.width);
  Put16(&v, d.height);
  Put32(&v, d.frameRateMilli);
  Put32(&v, d.sampleRate);
  v.push_back(d.audioChannels);
  v.push_back(d.bitsPerSample);
  Put16(&v, static_cast<uint16_t>(d.tzOffsetMinutes));
  Put32(&v, static_cast<uint32_t>(d.videoSetup.size()));
  Put32(&v, static_cast<uint32_t>(d.audioSetup.size()));
  // Pads the fixed part to the size stated in its second field; this must come before the setup
  // bytes, which the parser looks for right at that offset.
  v.resize(kDavDescFixedSize, 0);
  v.insert(v.end(), d.videoSetup.begin(), d.videoSetup.end());
  v.insert(v.end(), d.audioSetup.begin(), d.audioSetup.end());
  for (const DavDescriptor& t : d.descriptors) {
    Put16(&v, t.tag);
    Put16(&v, static_cast<uint16_t>(t.value.size()));
    v.insert(v.end(), t.value.begin(), t.value.end());
  }
  return v;
}

// Appends to whatever out already holds. The payload must not point into out, because growing the
// vector can move its storage.
void AppendDavRecord(std::vector<uint8_t>* out, uint8_t type, uint8_t flags, uint32_t sequence,
                     int64_t timeMs, const uint8_t* payload, size_t payloadSize) {
  const size_t start = out->size();
  Put32(out, kDavMagic);
  out->push_back(type);
  out->push_back(flags);
  Put16(out, static_cast<uint16_t>(kDavHeaderSize));
  Put32(out, static_cast<uint32_t>(payloadSize));
  Put32(out, sequence);
  Put64(out, static_cast<uint64_t>(timeMs));
  Put32(out, Crc(payload, payloadSize));
  // Comes last in the header because it also covers the payload CRC just written; start makes it
  // count from this record, not from the front of the buffer.
  Put32(out, Crc(out->data() + start, 28));
  out->insert(out->end(), payload, payload + payloadSize);
}

// NeedMore is accepted too: with a full header present it means the header passed its checks and
// only the payload is cut short.
bool LooksLikeDav(const uint8_t* data, size_t size) {
  DavRecordView r;
  return size >= kDavHeaderSize && Get32(data) == kDavMagic &&
         ParseDavRecord(data, size, &r) != DavParse::Bad;
}

bool DavHeadFound(const uint8_t* data, size_t size, size_t probe) {
  probe = std::min(probe, size);
  if (LooksLikeDav(data, probe)) return true;
  for (size_t at = FindDavMagic(data, probe, 1); at < probe; at = FindDavMagic(data, probe, at + 1)) {
    DavRecordView rec;
    // Past offset 0 a complete record with a matching payload CRC is required, which rules out
    // chance hits. Its magic must lie within probe, but the record may run on to size.
    if (ParseDavRecord(data + at, size - at, &rec) == DavParse::Ok) return true;
  }
  return false;
}

}  // namespace MARLOK
