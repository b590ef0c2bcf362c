// Recordings with zeros inside or after them for the playback layer's tests:
// the zeros written as holes of sparse files, the file system's data map
// switched off so that they are read as a card's file system holds them
// (as data), and what the layer makes of such a recording.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "testmedia.h"
#include "zerorunlook.h"

namespace marloktest {

// Switches the file system's data map off (or on) for the layer while it
// lives, and back on when it goes, also when a failed assertion returns from
// the test early: the switch is process-wide, and the tests after it expect
// the map used.
class DataMapUse {
 public:
  explicit DataMapUse(bool used) { MARLOK::CZeroRunLook::SetDataMapUsedForTest(used); }
  ~DataMapUse() { MARLOK::CZeroRunLook::SetDataMapUsedForTest(true); }
  DataMapUse(const DataMapUse&) = delete;
  DataMapUse& operator=(const DataMapUse&) = delete;
  // Switches again (and forgets the files remembered).
  void Set(bool used) { MARLOK::CZeroRunLook::SetDataMapUsedForTest(used); }
};

// bytes[0, cut), run zeros, bytes[cut, end), then tail zeros: the zeros are
// holes of a sparse file.
inline bool WriteSpaced(const std::string& path, const std::vector<uint8_t>& bytes, size_t cut, uint64_t run,
                        uint64_t tail) {
  WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t rest = bytes.size() - cut;
  const bool ok = ::pwrite(fd, bytes.data() + cut, rest, static_cast<off_t>(cut + run)) == static_cast<ssize_t>(rest) &&
                  ::ftruncate(fd, static_cast<off_t>(bytes.size() + run + tail)) == 0;
  ::close(fd);
  return ok;
}

// What the layer makes of a recording: the frames of its index, the length
// it reports once indexed and, when played to its end, the frame numbers
// shown.
struct Seen {
  std::vector<std::tuple<int64_t, uint32_t, uint32_t>> index;  // time, frame number, flags
  uint32_t seconds = 0;
  std::vector<int> played;
};

// Opens path, plays it to its end when play is set, and waits (at most
// waitSeconds) for its index scan to end.
inline Seen ReadWhole(const std::string& path, bool play, int waitSeconds = 180) {
  Seen s;
  RecordingListener l;
  MARLOK::CMarlok obj(&l);
  obj.SetPacingModeForTest(MARLOK::PacingMode::Virtual);
  if (obj.Open(path.c_str(), nullptr) != 1) {
    ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
    return s;
  }
  if (play) {
    EXPECT_EQ(obj.Play(nullptr), 1);
  }
  EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0 && (!play || l.fileEnds > 0); }, waitSeconds));
  const std::vector<uint8_t> blob = IndexBlobOf(obj);
  MARLOK::FrameIndex index;
  EXPECT_TRUE(MARLOK::ParseIndexBlob(blob.data(), blob.size(), &index));
  for (const MARLOK::IndexEntry& e : index.entries) s.index.emplace_back(e.timeMs, e.frameNumber, e.flags);
  std::lock_guard<std::mutex> lk(l.m);
  s.seconds = l.timeEnd - l.timeStart;
  for (const Delivered& f : l.frames) s.played.push_back(f.frameNumber);
  return s;
}

}  // namespace marloktest
