// The writing step of a record download job, between the job (which resolves
// sources, prepares the cut, owns the temporary target and reports) and the
// writers. Type 0 (".dav" byte copy) lives in recorddownload.cpp; the other
// types go through RemuxRecords (recorddownload_remux.cpp), the one place a
// conversion engine plugs in.
//
// Threading: called on the job thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MARLOK {

// Result codes of the writers: 0 written, else a final code of the job or
// kConvertStopped.
constexpr int kConvertOk = 0;
constexpr int kConvertDiskGone = -1;
constexpr int kConvertFailed = -2;
constexpr int kConvertNoKey = -3;
constexpr int kConvertStopped = -100;

struct ConvertSource {
  int fd = -1;             // read-only, owned by the job
  uint64_t size = 0;       // file size
  uint64_t begin = 0;      // byte range to write (own format: starts at a stream description)
  uint64_t end = 0;
  int64_t cutStartMs = 0;  // 0/0: whole source; else ms since 1970 UTC
  int64_t cutEndMs = 0;
  std::string password;    // UTF-8; empty = none. Wiped by the job.
};

// Called by writers with the bytes of input consumed so far (of the total
// input); returns kConvertOk to go on, else the code to end with (stop, disk
// gone). Also maps a failed read (EIO, ENODEV) to the disk-gone code.
using ConvertProgress = std::function<int(uint64_t done, uint64_t total)>;

// Writes types 1 (AVI) and 5 (MP4) into outFd (a new, empty, seekable file).
int RemuxRecords(const std::vector<ConvertSource>& sources, int jobType, int outFd, const ConvertProgress& progress);

}  // namespace MARLOK
