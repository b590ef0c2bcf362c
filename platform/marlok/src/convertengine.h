// The conversion engine of the playback layer (internal): downloads, cuts and
// transcoding of recordings into one new file.
//
// A job reads its sources in order: recordings of the own format (".dav",
// recognised by content) or anything libavformat reads, each with its
// password. A cut range (UTC seconds, own format only; 0, 0 = the whole
// sources) holds exactly the records from the key frame at or before its start
// through the first key frame after its end second (TO.999), the bytes the key-frame lookups
// give, taken over the sources in order, within the run of records that
// holds the range. A whole conversion of a recording of the own format holds
// every run of its records (a recorder file written over an older recording,
// a clock set back, two recordings in one file) in file order, each from its
// first key frame (one begun amid a group right after the run before it, as
// a clock set back there leaves it, goes on from that run's); a byte copy (type 0) is the whole file. The times of an
// output always increase (outputclock.h): where they would run back they go
// on one frame after the latest picture so far, and an AVI closes a forward
// jump of the clock up to one frame.
//
// Job types: 0 byte copy into a ".dav" (protected records are copied as they
// are), 1 AVI, 2 ASF, 5 MP4, 9 MPEG-TS, 10 MPEG-PS, 15 FLV. Streams are copied
// when the container takes their codec, else re-encoded by an FFmpeg encoder
// it takes (ConvertReport::reencoded says which). GPS, intelligent-video and
// seal records are dropped.
//
// The output is written under a temporary name beside the target and moved
// into place without replacing anything. A target that exists (a source
// included) is refused. Failure or stop removes the partial output.
//
// Threading: RunConvertJob runs on the calling thread and blocks until the
// job has ended; progress is called on that thread. Jobs on different threads
// are independent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace MARLOK {

enum ConvertJobType : int {
  kConvertDav = 0,
  kConvertAvi = 1,
  kConvertAsf = 2,
  kConvertMp4 = 5,
  kConvertTs = 9,
  kConvertPs = 10,
  kConvertFlv = 15,
};

constexpr int kConvertDone = 100;
constexpr int kConvertFailed = -2;
constexpr int kConvertProtected = -3;

struct ConvertRequest {
  std::vector<std::string> sources;    // UTF-8 paths, in order
  std::vector<std::string> passwords;  // UTF-8, one per source ("" or missing = none); wiped by the job
  uint32_t cutStart = 0;               // UTC seconds; 0 and 0 = whole sources
  uint32_t cutEnd = 0;
  int type = kConvertDav;
  std::string target;                  // UTF-8 path of the new file
  // The byte ranges of the one source (own format) to read, in order,
  // instead of a cut range: the records a cut from a play window takes
  // (TimelineCutRanges), each from a stream description on.
  std::vector<std::pair<uint64_t, uint64_t>> records;
};

struct ConvertReport {
  std::vector<std::string> reencoded;  // "video h265 -> mpeg4" for each re-encoded stream
  std::string error;                   // why a job failed (no secrets)
};

// Runs one job. progress gets 0..99, never decreasing, as the job goes, then
// exactly one final code: 100 once the output is in place, -2 failed or
// stopped (*stop set; polled between records and before every block read:
// a recorder file's zeros after its records end no pass late), -3 a
// protected source without a fitting password (not for type 0). Returns the
// final code. Passwords in the request are wiped before it returns.
int RunConvertJob(ConvertRequest* request, const std::function<void(int)>& progress,
                  const std::atomic<bool>* stop = nullptr, ConvertReport* report = nullptr);

// The container (libavformat muxer name) of a job type; null for type 0 and
// unknown types.
const char* ConvertContainer(int type);

}  // namespace MARLOK
