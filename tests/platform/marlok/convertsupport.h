// Support of the converter and watermark tests: signing keys, small signed
// recordings, the record layout of a recording, record edits, and a feeder
// that pushes bytes into a CPlaySdkWrapper the way its callers do.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "marlok/playsdkwrapper.h"

namespace converttest {

std::string Dir();
// An Ed25519 key pair written as PEM files (made once per name).
struct KeyPair {
  std::string privatePem;
  std::string publicPem;
};
KeyPair Keys(const std::string& name);

// A short clip (ffmpeg arguments of testsrc2) written to name, made once.
// kind: "h264" (4 s 160x120 25 fps GOP 25 + AAC), "h264_noaudio", "h265", "mjpeg",
// "h264_alaw", "h264_big" (320x240 video part for the resolution change),
// "h264_long" (4 s 640x480 lossless noisy video, about 50 MB: outputs of many
// write-back parts).
std::string Clip(const std::string& kind);
// A .dav of the clip through davwrite with extra options, made once per name.
std::string Dav(const std::string& name, const std::string& clipKind, const std::string& options,
                const char* start = "2024-05-01 12:00:00");

struct RecordInfo {
  size_t offset;
  size_t size;
  uint8_t type;
  bool key;
  uint32_t sequence;
  int64_t timeMs;
};
std::vector<RecordInfo> Records(const std::vector<uint8_t>& bytes);
// Byte ranges the key-frame lookups give: [stream description of a key frame,
// next video record or stream description).
struct KeySpan {
  size_t begin;
  size_t end;
  int64_t timeMs;
};
std::vector<KeySpan> KeySpans(const std::vector<uint8_t>& bytes);
// The bytes of a cut: key frame at or before startMs through the first key
// frame after endMs.
std::vector<uint8_t> CutBytes(const std::vector<uint8_t>& bytes, int64_t startMs, int64_t endMs);
// The recording with its records' times moved by shiftMs from the record at
// `from` on (a recorder's clock stepped), numbered as they stand.
std::vector<uint8_t> Retimed(const std::vector<uint8_t>& bytes, size_t from, int64_t shiftMs);
// Recomputes a record's payload and header checks after an edit.
void FixCrc(std::vector<uint8_t>* bytes, size_t recordOffset);
// The recording with the watermark descriptor taken out of every stream
// description; every other record, the seals too, stays as it was.
std::vector<uint8_t> WithoutWatermark(const std::vector<uint8_t>& bytes);
// An unsigned recording with the seals of a signed one of the same clip
// copied in byte for byte, each where the signed one stores it. Empty when
// the two do not hold the same records apart from the seals.
std::vector<uint8_t> SealsCopiedInto(const std::vector<uint8_t>& unsignedBytes,
                                     const std::vector<uint8_t>& signedBytes);

struct WmReport {
  int kind, time, detail;
  std::string text;
};
struct SlotCall {
  int slot;
  int value;
};

class WatermarkRecorder : public MARLOK::IWatermarkCheckListener {
 public:
  void OnWatermarkCheckInfo(void* handle, char* text, int time, int detail, int unused, int textLen,
                            int kind) override;
  void OnGdprEncryptType(void* handle, int type) override;
  void OnVKEKIDBuffer(void* handle, unsigned char* id, int len) override;
  void OnAiderFrameBuffer(void* handle, unsigned char* keyId, int keyIdLen, unsigned char* iv, int ivLen,
                          unsigned char* password, int passwordLen) override;
  std::vector<WmReport> Reports();
  std::vector<SlotCall> Slots();
  std::vector<int> Kinds();
  bool closed = false;  // set by the test after CloseStream: no call may follow

  std::mutex m;
  void* handle = nullptr;
  std::vector<WmReport> reports;
  std::vector<SlotCall> slots;
  bool lateCall = false;
};

// Pushes bytes in blocks, offering a refused block again, then waits for the
// drain rule. Returns false when InputData answered -1.
bool Feed(MARLOK::CPlaySdkWrapper* w, const std::vector<uint8_t>& bytes, size_t block);
void WaitDrained(MARLOK::CPlaySdkWrapper* w);
// The bytes pushed into the stream converter as the export engine does, into
// an AVI at target; false when the converter reports the AVI as failed.
bool ToAvi(const std::vector<uint8_t>& bytes, const std::string& target);
// The MD5s of the pictures a picture export (JPEG, BMP) of the bytes decodes,
// in the order the stream converter shows them.
std::vector<std::string> SeriesPictures(const std::vector<uint8_t>& bytes);

// Checks a whole file the way the watermark check does (type 0 open).
std::vector<WmReport> Check(const std::vector<uint8_t>& bytes, const char* password = nullptr,
                            int* enableResult = nullptr);

// A file read back through libavformat.
struct MediaFacts {
  bool ok = false;
  std::string format;
  int width = 0, height = 0;
  std::string videoCodec, audioCodec;  // empty when the stream is absent
  std::vector<double> videoTimes;      // seconds, from the first, in stream order
  int videoKeyFrames = 0;
  size_t videoPackets = 0;             // with or without a time
  int audioPackets = 0;
  double duration = -1;                // the container's, in seconds; -1 when it gives none
};
MediaFacts ReadBack(const std::string& path);
// Checks (gtest) a 25 fps read-back: count frames on the frame grid, one each.
void ExpectFrames(const MediaFacts& f, size_t count, const std::string& what);
// Files in a folder whose name starts with prefix (temporary outputs included).
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix);
// Runs body in a forked child whose files may not grow past maxBytes (SIGXFSZ
// ignored, so writes fail as on a full disk); true when body returned true.
bool InChildWithFileLimit(size_t maxBytes, const std::function<bool()>& body);
// A fresh empty folder under the run's folder.
std::string NewFolder(const std::string& name);

}  // namespace converttest
