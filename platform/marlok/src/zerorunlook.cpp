#include "zerorunlook.h"

#include "preadfull.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace MARLOK {

namespace {

std::atomic<bool> g_dataMapUsed{true};

// What the looks found in the files seen last, most recent first: the
// readers of a file (the open's, play's, the index scan's, a thumbnail's)
// look past each of its runs of zeros once. A file changed since (its size
// or time) is another. Guarded by g_knownLock.
struct KnownFile {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
  uint64_t zerosFrom = UINT64_MAX;                       // nothing but zeros from there to the end
  std::vector<std::pair<uint64_t, uint64_t>> dataAfter;  // a run's start, the data found past it
  bool Is(const struct stat& st) const {
    return dev == st.st_dev && ino == st.st_ino && size == st.st_size && mtime.tv_sec == st.st_mtim.tv_sec &&
           mtime.tv_nsec == st.st_mtim.tv_nsec;
  }
};
constexpr size_t kKnownFiles = 64;
constexpr size_t kKnownRuns = 64;  // per file
std::mutex g_knownLock;
std::deque<KnownFile> g_known;

// Whether a look past a run of zeros that began at runStart, from `from`,
// was made before: *result gets what it found (Data with *dataAt, or None).
// Either way *zerosFrom gets where the zeros run to the end (UINT64_MAX: not
// known).
bool Known(const struct stat& st, uint64_t runStart, uint64_t from, CZeroRunLook::Result* result, uint64_t* dataAt,
           uint64_t* zerosFrom) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  *zerosFrom = UINT64_MAX;
  for (const KnownFile& k : g_known) {
    if (!k.Is(st)) continue;
    *zerosFrom = k.zerosFrom;
    *result = CZeroRunLook::Result::None;
    if (runStart >= k.zerosFrom) return true;
    *result = CZeroRunLook::Result::Data;
    for (const auto& run : k.dataAfter) {
      if (run.first <= runStart && from <= run.second) {
        *dataAt = run.second;
        return true;
      }
    }
    return false;
  }
  return false;
}

void Remember(const struct stat& st, uint64_t runStart, CZeroRunLook::Result r, uint64_t dataAt) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  KnownFile k{st.st_dev, st.st_ino, st.st_size, st.st_mtim, UINT64_MAX, {}};
  for (auto it = g_known.begin(); it != g_known.end(); ++it) {
    if (it->Is(st)) {
      k = std::move(*it);
      g_known.erase(it);
      break;
    }
  }
  if (r == CZeroRunLook::Result::None) k.zerosFrom = std::min(k.zerosFrom, runStart);
  if (r == CZeroRunLook::Result::Data) {
    if (k.dataAfter.size() >= kKnownRuns) k.dataAfter.erase(k.dataAfter.begin());
    k.dataAfter.emplace_back(runStart, dataAt);
  }
  g_known.push_front(std::move(k));
  if (g_known.size() > kKnownFiles) g_known.pop_back();
}

constexpr uint64_t kBlock = 256 * 1024;

}  // namespace

void CZeroRunLook::SetDataMapUsedForTest(bool used) {
  g_dataMapUsed = used;
  std::lock_guard<std::mutex> lk(g_knownLock);
  g_known.clear();
}

CZeroRunLook::Result CZeroRunLook::Look(int fd, uint64_t runStart, uint64_t from, const std::function<bool()>& stop,
                                        uint64_t* dataAt) {
  uint64_t pos = runStart == m_runStart ? std::max(from, m_at) : from;
  m_runStart = UINT64_MAX;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Result::Error;
  // What a reader of the file found before.
  Result before = Result::None;
  uint64_t zerosFrom = UINT64_MAX;
  if (Known(st, runStart, from, &before, dataAt, &zerosFrom)) return before;
  const uint64_t size = std::min(static_cast<uint64_t>(st.st_size), zerosFrom);
  const auto found = [&](Result r) {
    Remember(st, runStart, r, r == Result::Data ? *dataAt : 0);
    return r;
  };
  std::vector<uint8_t> buf(kBlock);
  while (pos < size) {
    uint64_t extentEnd = size;
    if (g_dataMapUsed) {
      const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
      if (data < 0 && errno == ENXIO) return found(Result::None);  // holes to the end
      // A file system without a map (EINVAL) holds the whole file as data.
      if (data >= 0) {
        pos = static_cast<uint64_t>(data);
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole > data) extentEnd = std::min(size, static_cast<uint64_t>(hole));
      }
    }
    while (pos < extentEnd) {
      if (stop && stop()) {
        m_runStart = runStart;
        m_at = pos;
        return Result::Stopped;
      }
      const uint64_t distance = pos - runStart;
      uint64_t want = std::min(kPage, extentEnd - pos);
      uint64_t stride = std::max(kPage, distance / kStrideRatio / kPage * kPage);
      if (distance < kDenseBytes) {
        want = std::min({kBlock, extentEnd - pos, kDenseBytes - distance});
        stride = want;
      }
      const ssize_t n = PreadFull(fd, buf.data(), static_cast<size_t>(want), pos);
      if (n < 0) return Result::Error;
      if (n == 0) return found(Result::None);  // the file got shorter
      const uint8_t* end = buf.data() + n;
      const uint8_t* hit = std::find_if(static_cast<const uint8_t*>(buf.data()), end, [](uint8_t b) { return b != 0; });
      if (hit != end) {
        *dataAt = pos + static_cast<uint64_t>(hit - buf.data());
        return found(Result::Data);
      }
      uint64_t next = pos + stride;
      // A stretch of data ends with a page looked at too: records may end
      // there before a hole.
      if (next >= extentEnd && pos + static_cast<uint64_t>(n) < extentEnd)
        next = std::max(pos + static_cast<uint64_t>(n), extentEnd - kPage);
      // The next stretch of data is looked at from its start.
      pos = std::min(next, extentEnd);
    }
  }
  return found(Result::None);
}

}  // namespace MARLOK
