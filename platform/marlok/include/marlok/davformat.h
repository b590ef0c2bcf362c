// The layer's own recording format (".dav", also ".dav_").
//
// A file is a plain stream of self-delimiting records, so any byte range that
// starts at a stream-description record is itself a playable file, and a reader
// that meets damage skips forward to the next record magic.
//
// Record header, 32 bytes, little endian:
//
//   off size field
//     0    4  magic "MRLK" (0x4B4C524D read as little-endian uint32)
//     4    1  record type (DavRecordType)
//     5    1  flags: bit 0 key frame, bit 1 payload encrypted, other bits 0
//     6    2  header length, 32 in this version; readers skip any extra bytes
//     8    4  payload length in bytes, at most kDavMaxPayload
//    12    4  sequence number, +1 per record of the file (a gap = lost records)
//    16    8  capture time, signed milliseconds since 1970-01-01 UTC
//    24    4  CRC-32 (zlib) of the payload
//    28    4  CRC-32 (zlib) of header bytes 0..27
//
// The payload follows the header. Video records carry one access unit (H.264
// and H.265 in Annex B byte-stream form, MJPEG as one JPEG picture); audio
// records one compressed packet or a block of PCM samples; the capture time of
// a video record is its presentation time.
//
// A stream-description record (type 1) precedes every video key frame. Its
// payload, little endian:
//
//   off size field
//     0    2  version (1)
//     2    2  length of this fixed part (48); readers skip unknown extra bytes
//     4    1  video codec (DavVideoCodec)
//     5    1  audio codec (DavAudioCodec)
//     6    2  channel number (0-based)
//     8    2  width
//    10    2  height
//    12    4  frame rate in 1/1000 frames per second
//    16    4  audio sample rate
//    20    1  audio channel count
//    21    1  audio bits per sample
//    22    2  recorder time-zone offset from UTC in minutes (signed)
//    24    4  video decoder set-up length V (for example H.264 SPS/PPS)
//    28    4  audio decoder set-up length A (for example the AAC config)
//    32   16  reserved, 0
//    48    V  video decoder set-up bytes
//  48+V    A  audio decoder set-up bytes
//  then descriptors up to the end of the payload: u16 tag, u16 length, bytes.
//  Tags: 1 encryption (davcrypto.h), 2 watermark, 3 fisheye lens (fisheye.h).
//  Unknown tags are skipped.
//
// GPS records (type 32) and intelligent-video records (type 33) follow the
// video record of their capture time; their payloads are described in
// ivsblock.h. In a protected recording every payload but the stream
// description's carries the encrypted flag (davcrypto.h).
//
// Threading: every function here is pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MARLOK {

constexpr uint32_t kDavMagic = 0x4B4C524Du;  // "MRLK"
constexpr size_t kDavHeaderSize = 32;
constexpr uint32_t kDavMaxPayload = 16u * 1024u * 1024u;
constexpr size_t kDavDescFixedSize = 48;

enum DavRecordType : uint8_t {
  kDavStreamDesc = 1,
  kDavVideoH264 = 2,
  kDavVideoH265 = 3,
  kDavVideoMjpeg = 4,
  kDavAudioAlaw = 16,
  kDavAudioMulaw = 17,
  kDavAudioAac = 18,
  kDavAudioPcm = 19,  // signed 16-bit little endian, interleaved
  kDavGps = 32,
  kDavIvs = 33,
  kDavWatermarkSeal = 34,
};

enum DavFlags : uint8_t { kDavFlagKey = 0x1, kDavFlagEncrypted = 0x2 };

enum DavVideoCodec : uint8_t { kDavVNone = 0, kDavVH264 = 1, kDavVH265 = 2, kDavVMjpeg = 3 };
enum DavAudioCodec : uint8_t { kDavANone = 0, kDavAAlaw = 1, kDavAMulaw = 2, kDavAAac = 3, kDavAPcm = 4 };

enum DavDescTag : uint16_t { kDavTagEncryption = 1, kDavTagWatermark = 2, kDavTagFisheye = 3 };

struct DavRecordHeader {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint16_t headerLength = kDavHeaderSize;
  uint32_t payloadLength = 0;
  uint32_t sequence = 0;
  int64_t timeMs = 0;
  uint32_t payloadCrc = 0;
};

// A record found in a byte view; payload points into that view.
struct DavRecordView {
  DavRecordHeader header;
  const uint8_t* payload = nullptr;
  size_t totalSize = 0;  // header + payload bytes
};

struct DavDescriptor {
  uint16_t tag = 0;
  std::vector<uint8_t> value;
};

struct DavStreamDesc {
  uint8_t videoCodec = kDavVNone;
  uint8_t audioCodec = kDavANone;
  uint16_t channel = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t frameRateMilli = 0;
  uint32_t sampleRate = 0;
  uint8_t audioChannels = 0;
  uint8_t bitsPerSample = 0;
  int16_t tzOffsetMinutes = 0;
  std::vector<uint8_t> videoSetup;
  std::vector<uint8_t> audioSetup;
  std::vector<DavDescriptor> descriptors;
};

enum class DavParse { Ok, NeedMore, Bad };

// Reads one record at the start of [data, data + size). Ok fills *out; NeedMore
// means the bytes end inside a record that looks sound so far; Bad means no
// valid record starts here (wrong magic, bad header check, oversized length,
// payload check mismatch).
DavParse ParseDavRecord(const uint8_t* data, size_t size, DavRecordView* out);

// Reads only a record header at the start of the bytes (magic, header check,
// lengths, flags); true with *out filled when it is sound. Lets a reader skip
// a record whose payload is damaged by its stated length and name its type.
bool ParseDavRecordHeader(const uint8_t* data, size_t size, DavRecordHeader* out);

// Offset of the next position >= from where the magic occurs, or size.
size_t FindDavMagic(const uint8_t* data, size_t size, size_t from);

// Decodes a stream-description payload; false on any inconsistency.
bool ParseDavStreamDesc(const uint8_t* data, size_t size, DavStreamDesc* out);

// Serialisers used by the writer tool and the tests.
std::vector<uint8_t> EncodeDavStreamDesc(const DavStreamDesc& desc);
void AppendDavRecord(std::vector<uint8_t>* out, uint8_t type, uint8_t flags, uint32_t sequence,
                     int64_t timeMs, const uint8_t* payload, size_t payloadSize);

// True when the bytes start like a recording of this format.
bool LooksLikeDav(const uint8_t* data, size_t size);
// True when a file's first bytes are of this format: they start like a
// recording of it (LooksLikeDav over the first `probe` bytes), or, when those
// are damaged, a complete valid record begins further in, before `probe`.
bool DavHeadFound(const uint8_t* data, size_t size, size_t probe);

bool IsDavVideoType(uint8_t type);
bool IsDavAudioType(uint8_t type);

}  // namespace MARLOK
