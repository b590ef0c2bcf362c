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
  uint64_t zerosFrom = UINT64_MAX;         // nothing but zeros from there to the end, as a look both ways found
  uint64_t zerosFromForward = UINT64_MAX;  // the same as a look forward only found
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
bool Known(const struct stat& st, uint64_t runStart, uint64_t from, bool bothWays, CZeroRunLook::Result* result,
           uint64_t* dataAt, uint64_t* zerosFrom) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  *zerosFrom = UINT64_MAX;
  for (const KnownFile& k : g_known) {
    if (!k.Is(st)) continue;
    // A look both ways takes no end from a look forward only.
    *zerosFrom = bothWays ? k.zerosFrom : std::min(k.zerosFrom, k.zerosFromForward);
    *result = CZeroRunLook::Result::None;
    if (runStart >= *zerosFrom) return true;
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

void Remember(const struct stat& st, uint64_t runStart, bool bothWays, CZeroRunLook::Result r, uint64_t dataAt) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  KnownFile k{st.st_dev, st.st_ino, st.st_size, st.st_mtim, UINT64_MAX, UINT64_MAX, {}};
  for (auto it = g_known.begin(); it != g_known.end(); ++it) {
    if (it->Is(st)) {
      k = std::move(*it);
      g_known.erase(it);
      break;
    }
  }
  if (r == CZeroRunLook::Result::None) {
    uint64_t& from = bothWays ? k.zerosFrom : k.zerosFromForward;
    from = std::min(from, runStart);
  }
  if (r == CZeroRunLook::Result::Data) {
    if (k.dataAfter.size() >= kKnownRuns) k.dataAfter.erase(k.dataAfter.begin());
    k.dataAfter.emplace_back(runStart, dataAt);
  }
  g_known.push_front(std::move(k));
  if (g_known.size() > kKnownFiles) g_known.pop_back();
}

constexpr uint64_t kBlock = 256 * 1024;
// What the look back from the end reads whole before the end, and the
// sector it reads further back.
constexpr uint64_t kBackDenseBytes = 256 * 1024;
constexpr uint64_t kSector = 512;

}  // namespace

void CZeroRunLook::SetDataMapUsedForTest(bool used) {
  g_dataMapUsed = used;
  std::lock_guard<std::mutex> lk(g_knownLock);
  g_known.clear();
}

uint64_t CZeroRunLook::MappedDataEnd(int fd, uint64_t from, uint64_t size) {
  if (!g_dataMapUsed) return size;
  // The stretches of data are few (a recorder's file has one, a sparse
  // copy a handful): bounded all the same.
  constexpr int kStretches = 4096;
  uint64_t end = from;
  uint64_t pos = from;
  for (int i = 0; i < kStretches && pos < size; ++i) {
    const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (data < 0) return errno == ENXIO ? std::min(end, size) : size;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole <= data) return size;
    end = static_cast<uint64_t>(hole);
    pos = end;
  }
  return pos < size ? size : std::min(end, size);
}

uint64_t CZeroRunLook::MappedDataFrom(int fd, uint64_t at) {
  if (!g_dataMapUsed) return at;
  const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? UINT64_MAX : at;
  return std::max(at, static_cast<uint64_t>(data));
}

ssize_t CZeroRunLook::ReadSkipping(int fd, uint8_t* to, size_t want, uint64_t at) {
  const ssize_t n = PreadPassing(fd, to, want, at, kPage, &m_unreadable);
  if (n >= 0) return n;
  // Not a page of it could be read: passed as zeros all the same.
  m_unreadable += (want + kPage - 1) / kPage;
  std::fill(to, to + want, uint8_t{0});
  return static_cast<ssize_t>(want);
}

CZeroRunLook::Result CZeroRunLook::Look(int fd, uint64_t runStart, uint64_t from, const std::function<bool()>& stop,
                                        uint64_t* dataAt) {
  const bool resumed = runStart == m_runStart;
  uint64_t pos = resumed ? std::max(from, m_at) : from;
  uint64_t back = resumed ? m_backAt : UINT64_MAX;
  m_runStart = UINT64_MAX;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Result::Error;
  // What a reader of the file found before.
  Result before = Result::None;
  uint64_t zerosFrom = UINT64_MAX;
  if (Known(st, runStart, from, m_backFromEnd, &before, dataAt, &zerosFrom)) return before;
  const uint64_t size = std::min(static_cast<uint64_t>(st.st_size), zerosFrom);
  const uint64_t unreadableBefore = m_unreadable;
  const auto found = [&](Result r) {
    // What a look that passed unreadable pages found is not what the file
    // holds: not remembered for the other readers.
    if (m_unreadable == unreadableBefore) Remember(st, runStart, m_backFromEnd, r, r == Result::Data ? *dataAt : 0);
    return r;
  };
  const auto stopped = [&](uint64_t at, uint64_t backAt) {
    m_runStart = runStart;
    m_at = at;
    m_backAt = backAt;
    return Result::Stopped;
  };
  const auto firstIn = [](const uint8_t* b, ssize_t n) -> ssize_t {
    const uint8_t* end = b + n;
    const uint8_t* hit = std::find_if(b, end, [](uint8_t x) { return x != 0; });
    return hit == end ? -1 : hit - b;
  };
  std::vector<uint8_t> buf(kBlock);
  // Forward from the run's start: whole up to kDenseBytes past it, then a
  // page at a stride of 1/kStrideRatio of the distance from it.
  bool forwardDone = back != UINT64_MAX;
  while (!forwardDone && pos < size) {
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
      if (stop && stop()) return stopped(pos, UINT64_MAX);
      const uint64_t distance = pos - runStart;
      uint64_t want = std::min(kPage, extentEnd - pos);
      uint64_t stride = std::max(kPage, distance / kStrideRatio / kPage * kPage);
      if (distance < kDenseBytes) {
        want = std::min({kBlock, extentEnd - pos, kDenseBytes - distance});
        stride = want;
      }
      const ssize_t n = ReadSkipping(fd, buf.data(), static_cast<size_t>(want), pos);
      if (n <= 0) {
        forwardDone = true;  // the file got shorter
        break;
      }
      if (const ssize_t hit = firstIn(buf.data(), n); hit >= 0) {
        *dataAt = pos + static_cast<uint64_t>(hit);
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
  // Back from the end of the data: the records before the zeros a recorder
  // allocated ahead sit right before them, however long the run before
  // them. Whole up to kBackDenseBytes before the end, then a sector at a
  // stride of 1/kStrideRatio of the distance from it (the bytes of records
  // hold no sector of zeros: a sector tells as well as a page, for an
  // eighth of the bytes), down to where the forward look read whole.
  if (!m_backFromEnd) return found(Result::None);
  const uint64_t floor = std::min(size, std::max(from, runStart + kDenseBytes));
  const uint64_t top = MappedDataEnd(fd, floor, size);
  if (back == UINT64_MAX || back > top) back = top;
  uint64_t zerosAbove = top;  // a page of zeros (or the end) known above back
  while (back > floor) {
    if (stop && stop()) return stopped(size, back);
    const uint64_t distance = top - back;
    uint64_t at = 0;
    uint64_t want = 0;
    if (distance < kBackDenseBytes) {
      want = std::min({kBlock, back - floor, kBackDenseBytes - distance});
      at = back - want;
    } else {
      const uint64_t stride = std::max(kPage, distance / kStrideRatio / kPage * kPage);
      at = back - floor > stride ? (back - stride) / kPage * kPage : floor;
      at = std::max(at, floor);
      want = std::min(kSector, back - at);
    }
    const ssize_t n = ReadSkipping(fd, buf.data(), static_cast<size_t>(want), at);
    if (n < 0) break;
    if (const ssize_t hit = firstIn(buf.data(), n); hit >= 0) {
      // The stretch of data that page lies in is taken from its start: halved
      // down between the last page of zeros below it and it.
      uint64_t lo = floor, hi = at;
      uint64_t first = at + static_cast<uint64_t>(hit);
      while (hi - lo > kPage) {
        if (stop && stop()) return stopped(size, zerosAbove);
        const uint64_t mid = lo + (hi - lo) / kPage / 2 * kPage;
        const ssize_t r = ReadSkipping(fd, buf.data(), static_cast<size_t>(kPage), mid);
        const ssize_t h = r > 0 ? firstIn(buf.data(), r) : -1;
        if (h >= 0) {
          hi = mid;
          first = mid + static_cast<uint64_t>(h);
        } else {
          lo = mid;
        }
      }
      if (hi > lo && hi - lo <= kPage && lo > floor) {
        // The page below the first found may hold its start.
        const ssize_t r = ReadSkipping(fd, buf.data(), static_cast<size_t>(kPage), lo);
        if (const ssize_t h = r > 0 ? firstIn(buf.data(), r) : -1; h >= 0) first = lo + static_cast<uint64_t>(h);
      }
      *dataAt = std::max(first, from);
      return found(Result::Data);
    }
    zerosAbove = back;
    back = at;
  }
  return found(Result::None);
}

}  // namespace MARLOK
