#include "zerorunlook.h"

#include "preadfull.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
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
  uint64_t zerosFrom = UINT64_MAX;       // nothing but zeros from there to the end, as a fine look found
  uint64_t zerosFromQuick = UINT64_MAX;  // the same as a quick look found
  struct DataAfter {
    uint64_t runStart;  // a run's start
    uint64_t dataAt;    // the data a look found past it
    bool fine;          // by a look at the fine stride
  };
  std::vector<DataAfter> dataAfter;
  // How far a look past a run went before it was stopped (a close, a
  // reader's request): the next look past that run, by any reader of the
  // file, goes on from there.
  struct Progress {
    uint64_t runStart;
    bool fine;
    uint64_t at;       // where it goes on
    uint64_t zerosTo;  // how far zeros were known before `at`
  };
  std::vector<Progress> progress;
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
// known). A fine look takes nothing from a quick one, which may have passed
// a short stretch of records.
bool Known(const struct stat& st, uint64_t runStart, uint64_t from, bool fine, CZeroRunLook::Result* result,
           uint64_t* dataAt, uint64_t* zerosFrom) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  *zerosFrom = UINT64_MAX;
  for (const KnownFile& k : g_known) {
    if (!k.Is(st)) continue;
    *zerosFrom = fine ? k.zerosFrom : std::min(k.zerosFrom, k.zerosFromQuick);
    *result = CZeroRunLook::Result::None;
    if (runStart >= *zerosFrom) return true;
    *result = CZeroRunLook::Result::Data;
    for (const auto& run : k.dataAfter) {
      if ((run.fine || !fine) && run.runStart <= runStart && from <= run.dataAt) {
        *dataAt = run.dataAt;
        return true;
      }
    }
    return false;
  }
  return false;
}

// What is known of the file st, taken out of the list (a fresh entry when
// nothing is); the caller holds g_knownLock and puts it back in front.
KnownFile TakeKnown(const struct stat& st) {
  KnownFile k{st.st_dev, st.st_ino, st.st_size, st.st_mtim, UINT64_MAX, UINT64_MAX, {}, {}};
  for (auto it = g_known.begin(); it != g_known.end(); ++it) {
    if (it->Is(st)) {
      k = std::move(*it);
      g_known.erase(it);
      break;
    }
  }
  return k;
}

void Remember(const struct stat& st, uint64_t runStart, bool fine, CZeroRunLook::Result r, uint64_t dataAt) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  KnownFile k = TakeKnown(st);
  if (r == CZeroRunLook::Result::None) {
    uint64_t& from = fine ? k.zerosFrom : k.zerosFromQuick;
    from = std::min(from, runStart);
  }
  if (r == CZeroRunLook::Result::Data) {
    if (k.dataAfter.size() >= kKnownRuns) k.dataAfter.erase(k.dataAfter.begin());
    k.dataAfter.push_back({runStart, dataAt, fine});
  }
  g_known.push_front(std::move(k));
  if (g_known.size() > kKnownFiles) g_known.pop_back();
}

// Where a look past runStart of the file st was stopped: kept for the next
// look past it, by whichever reader.
void RememberProgress(const struct stat& st, uint64_t runStart, bool fine, uint64_t at, uint64_t zerosTo) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  KnownFile k = TakeKnown(st);
  const auto same = std::find_if(k.progress.begin(), k.progress.end(), [&](const KnownFile::Progress& p) {
    return p.runStart == runStart && p.fine == fine;
  });
  if (same != k.progress.end()) {
    if (at > same->at) *same = {runStart, fine, at, zerosTo};
  } else {
    if (k.progress.size() >= kKnownRuns) k.progress.erase(k.progress.begin());
    k.progress.push_back({runStart, fine, at, zerosTo});
  }
  g_known.push_front(std::move(k));
  if (g_known.size() > kKnownFiles) g_known.pop_back();
}

// Where a look past runStart of the file st that was stopped got to: false
// when none was.
bool ProgressOf(const struct stat& st, uint64_t runStart, bool fine, uint64_t* at, uint64_t* zerosTo) {
  std::lock_guard<std::mutex> lk(g_knownLock);
  for (const KnownFile& k : g_known) {
    if (!k.Is(st)) continue;
    for (const auto& p : k.progress) {
      if (p.runStart == runStart && p.fine == fine) {
        *at = p.at;
        *zerosTo = p.zerosTo;
        return true;
      }
    }
    return false;
  }
  return false;
}

// The looks being made, each past a run of a file: a reader that comes to
// the same run waits for that look (g_lookEnded tells when one ends) and
// takes what it found. Guarded by g_knownLock.
struct Looking {
  KnownFile file;  // its identity only
  uint64_t runStart;
  bool fine;
  bool Is(const struct stat& st, uint64_t run, bool f) const { return file.Is(st) && runStart == run && fine == f; }
};
std::vector<Looking> g_looking;
std::condition_variable g_lookEnded;

// Marks a look past a run as being made while it lives.
class LookingMark {
 public:
  LookingMark(const struct stat& st, uint64_t runStart, bool fine) : m_st(st), m_run(runStart), m_fine(fine) {}
  LookingMark(const LookingMark&) = delete;
  LookingMark& operator=(const LookingMark&) = delete;
  ~LookingMark() {
    {
      std::lock_guard<std::mutex> lk(g_knownLock);
      const auto it = std::find_if(g_looking.begin(), g_looking.end(),
                                   [&](const Looking& l) { return l.Is(m_st, m_run, m_fine); });
      if (it != g_looking.end()) g_looking.erase(it);
    }
    g_lookEnded.notify_all();
  }

 private:
  const struct stat m_st;
  const uint64_t m_run;
  const bool m_fine;
};

constexpr uint64_t kBlock = 256 * 1024;
// The sectors a look reads between two asks of its stop check.
constexpr uint64_t kPagesPerStopCheck = 32;

// The offset of the first byte of b[0, n) that is not zero, or -1. Compared
// a page at a time with a page of zeros: the look reads mostly zeros.
ssize_t FirstNonZero(const uint8_t* b, ssize_t n) {
  static const uint8_t kZeros[CZeroRunLook::kPage] = {};
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(CZeroRunLook::kPage)) {
    const size_t len = static_cast<size_t>(std::min<ssize_t>(n - at, CZeroRunLook::kPage));
    if (std::memcmp(b + at, kZeros, len) == 0) continue;
    const uint8_t* hit = std::find_if(b + at, b + at + len, [](uint8_t x) { return x != 0; });
    return at + (hit - (b + at));
  }
  return -1;
}

// Whether the first page of a run of zeros of the file fd holds more than
// zeros now: a recorder writes its records over the zeros it allocated
// ahead, keeping the file's size.
bool RunWrittenOver(int fd, uint64_t runStart, std::vector<uint8_t>* buf) {
  buf->resize(std::max<size_t>(buf->size(), CZeroRunLook::kPage));
  const ssize_t n = PreadFull(fd, buf->data(), static_cast<size_t>(CZeroRunLook::kPage), runStart);
  return n > 0 && FirstNonZero(buf->data(), n) >= 0;
}

// The same since st was taken of the file: its time tells that it was
// written, and the run's first page is read only then (a look reads on
// otherwise without a read more than its own).
bool RunWrittenOver(int fd, const struct stat& st, uint64_t runStart, std::vector<uint8_t>* buf) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec) return false;
  return RunWrittenOver(fd, runStart, buf);
}

}  // namespace

void CZeroRunLook::SetDataMapUsedForTest(bool used) {
  g_dataMapUsed = used;
  std::lock_guard<std::mutex> lk(g_knownLock);
  g_known.clear();
}

void CZeroRunLook::NoteNoRecordsFrom(const struct stat& st, uint64_t from) {
  Remember(st, from, true, Result::None, 0);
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

std::vector<std::pair<uint64_t, uint64_t>> CZeroRunLook::MappedInnerHoles(int fd, uint64_t size, uint64_t least) {
  std::vector<std::pair<uint64_t, uint64_t>> holes;
  if (!g_dataMapUsed) return holes;
  // Bounded as MappedDataEnd is.
  constexpr int kStretches = 4096;
  uint64_t pos = 0;
  for (int i = 0; i < kStretches && pos < size; ++i) {
    const off_t hole = ::lseek(fd, static_cast<off_t>(pos), SEEK_HOLE);
    if (hole < 0 || static_cast<uint64_t>(hole) >= size) break;
    const off_t data = ::lseek(fd, hole, SEEK_DATA);
    if (data <= hole || static_cast<uint64_t>(data) >= size) break;
    if (static_cast<uint64_t>(data - hole) >= least)
      holes.emplace_back(static_cast<uint64_t>(hole), static_cast<uint64_t>(data - hole));
    pos = static_cast<uint64_t>(data);
  }
  return holes;
}

ssize_t CZeroRunLook::ReadSkipping(int fd, uint8_t* to, size_t want, uint64_t at) {
  // A page that cannot be read is passed as data (never as zeros: the look
  // does not take it for a stored tail); any other error, and a card that
  // answers no read any more, ends the look.
  SetLookReads(m_fine);
  const ssize_t n = PreadPassing(fd, to, want, at, kPage, &m_unreadable);
  const int err = errno;
  SetLookReads(false);
  errno = err;
  return n;
}

uint64_t CZeroRunLook::StrideAt(uint64_t distance) {
  return std::max(kPage, distance / kStrideRatio / kPage * kPage);
}

uint64_t CZeroRunLook::FirstDataBefore(int fd, uint64_t lo, uint64_t first, std::vector<uint8_t>* buf) {
  // Halved: a page half-way between the zeros known and the data found
  // holds data (the data begins at or before it) or zeros (it begins after).
  while (first > lo && first - lo > kPage) {
    const uint64_t mid = lo + (first - lo) / 2;
    const size_t want = static_cast<size_t>(std::min(kPage, first - mid));
    const ssize_t n = ReadSkipping(fd, buf->data(), want, mid);
    if (n <= 0) return first;
    if (const ssize_t h = FirstNonZero(buf->data(), n); h >= 0) {
      first = mid + static_cast<uint64_t>(h);
    } else {
      lo = mid + static_cast<uint64_t>(n);
    }
  }
  if (first > lo) {
    const ssize_t n = ReadSkipping(fd, buf->data(), static_cast<size_t>(first - lo), lo);
    if (const ssize_t h = n > 0 ? FirstNonZero(buf->data(), n) : -1; h >= 0) first = lo + static_cast<uint64_t>(h);
  }
  return first;
}

CZeroRunLook::Result CZeroRunLook::Look(int fd, uint64_t runStart, uint64_t from, const std::function<bool()>& stop,
                                        uint64_t* dataAt) {
  const bool resumed = runStart == m_runStart;
  uint64_t pos = resumed ? std::max(from, m_at) : from;
  // The bytes from here to pos that no page read yet tells are zeros.
  uint64_t zerosTo = resumed ? std::max(from, std::min(m_zerosTo, pos)) : pos;
  m_runStart = UINT64_MAX;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Result::Error;
  // What a reader of the file found before.
  Result before = Result::None;
  uint64_t zerosFrom = UINT64_MAX;
  if (Known(st, runStart, from, m_fine, &before, dataAt, &zerosFrom)) return before;
  // The reader met the run in bytes it held (the file's first bytes, read
  // at the open): records written over it since are in the file, and the
  // look would read on past them to the end of the zeros after them.
  if (!resumed && RunWrittenOver(fd, runStart, &m_buf)) {
    *dataAt = runStart;
    return Result::Data;
  }
  if (m_onLong) m_onLong();
  // One look per run of a file: another reader's look past it is waited
  // for, and what it finds taken; one it stopped is made here.
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(g_knownLock);
      if (std::none_of(g_looking.begin(), g_looking.end(),
                       [&](const Looking& l) { return l.Is(st, runStart, m_fine); })) {
        g_looking.push_back(
            Looking{KnownFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, UINT64_MAX, UINT64_MAX, {}, {}}, runStart,
                    m_fine});
        break;
      }
      // Woken when a look ends; the stop check is asked now and then.
      g_lookEnded.wait_for(lk, std::chrono::milliseconds(20));
    }
    if (stop && stop()) {
      m_runStart = runStart;
      m_at = pos;
      m_zerosTo = zerosTo;
      return Result::Stopped;
    }
    if (Known(st, runStart, from, m_fine, &before, dataAt, &zerosFrom)) return before;
    // The look waited for found the card gone: nothing is read.
    if (FileGone(st.st_dev, st.st_ino)) {
      errno = ENODEV;
      return Result::Error;
    }
  }
  const LookingMark looking(st, runStart, m_fine);
  // A look past this run that a reader stopped (a close among them) went as
  // far as this: the look goes on from there.
  if (uint64_t at = 0, knownTo = 0; ProgressOf(st, runStart, m_fine, &at, &knownTo) && at > pos) {
    pos = at;
    zerosTo = std::max(from, std::min(knownTo, pos));
  }
  const uint64_t size = std::min(static_cast<uint64_t>(st.st_size), zerosFrom);
  const uint64_t unreadableBefore = m_unreadable;
  const auto stopped = [&] {
    m_runStart = runStart;
    m_at = pos;
    m_zerosTo = zerosTo;
    // Kept for the file's other readers, and for the next open of it, but
    // not past a page that could not be read.
    if (m_unreadable == unreadableBefore) RememberProgress(st, runStart, m_fine, pos, zerosTo);
    return Result::Stopped;
  };
  const auto found = [&](Result r) {
    // What a look that passed unreadable pages found is not what the file
    // holds: not remembered for the other readers.
    if (m_unreadable == unreadableBefore) Remember(st, runStart, m_fine, r, r == Result::Data ? *dataAt : 0);
    return r;
  };
  // Kept for the next look: a look stopped at every read goes on a read at a time.
  std::vector<uint8_t>& buf = m_buf;
  buf.resize(m_fine ? kFineBlock : kBlock);
  // Whole up to kDenseBytes past the run's start; further on, the fine look
  // reads on whole in blocks of kFineBlock, the quick one a sector at a
  // stride (StrideAt); each to the end of the data, each stretch of data the
  // map tells from its start. The stop check is asked before every block
  // read, and before every kPagesPerStopCheck sectors: a stop comes within a
  // block, or a megabyte of the file at the quick look's first strides, and a
  // look stopped at every check goes on by that much.
  uint64_t pages = 0;
  uint64_t fineBlock = kFineBlock;
  uint64_t readsSeen = FileReadsMade(), looksSeen = LookReadsMade();
  while (pos < size) {
    uint64_t extentEnd = size;
    if (g_dataMapUsed) {
      const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
      if (data < 0 && errno == ENXIO) return found(Result::None);  // holes to the end
      // A file system without a map (EINVAL) holds the whole file as data.
      if (data >= 0) {
        // A hole before it holds nothing to look back into.
        if (static_cast<uint64_t>(data) > pos) zerosTo = static_cast<uint64_t>(data);
        pos = static_cast<uint64_t>(data);
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole > data) extentEnd = std::min(size, static_cast<uint64_t>(hole));
      }
    }
    while (pos < extentEnd) {
      const uint64_t distance = pos - runStart;
      const bool whole = m_fine || distance < kDenseBytes;
      if (stop && (whole || pages % kPagesPerStopCheck == 0) && stop()) return stopped();
      if ((whole || pages % kPagesPerStopCheck == 0) && RunWrittenOver(fd, st, runStart, &buf)) {
        // The records now begin at the run's start: what this look read of
        // the zeros is not what the file holds, and is not remembered.
        *dataAt = runStart;
        return Result::Data;
      }
      uint64_t want = std::min(kProbeBytes, extentEnd - pos);
      if (distance < kDenseBytes) {
        want = std::min({kBlock, extentEnd - pos, kDenseBytes - distance});
      } else if (m_fine) {
        // Other readers read since the last block: the look gives way to
        // them, block by block. Another look (of another file on the card)
        // is no reader waiting: two looks read on in large blocks.
        const uint64_t reads = FileReadsMade(), looks = LookReadsMade();
        const bool others = reads - readsSeen > looks - looksSeen;
        readsSeen = reads;
        looksSeen = looks;
        fineBlock = others ? kGiveWayBlock : std::min(kFineBlock, fineBlock * 2);
        want = std::min(fineBlock, extentEnd - pos);
      } else {
        ++pages;
      }
      const ssize_t n = ReadSkipping(fd, buf.data(), static_cast<size_t>(want), pos);
      if (n < 0) return Result::Error;
      if (n == 0) return found(Result::None);  // the file got shorter
      if (const ssize_t hit = FirstNonZero(buf.data(), n); hit >= 0) {
        // Read whole from the last zero known: the data begins at the hit.
        // Else records between the last page of zeros and this one begin
        // where the halving between them finds.
        // Records written over the run since the look began begin at its
        // start, not where the look met them.
        if (RunWrittenOver(fd, st, runStart, &buf)) {
          *dataAt = runStart;
          return Result::Data;
        }
        const uint64_t first = pos + static_cast<uint64_t>(hit);
        *dataAt = zerosTo >= pos ? first : FirstDataBefore(fd, zerosTo, first, &buf);
        return found(Result::Data);
      }
      zerosTo = pos + static_cast<uint64_t>(n);
      if (whole) {
        pos = zerosTo;
        continue;
      }
      uint64_t next = pos + StrideAt(distance);
      // A stretch of data ends with a page looked at too: records may end
      // there before a hole.
      if (next >= extentEnd && zerosTo < extentEnd) next = std::max(zerosTo, extentEnd - kProbeBytes);
      pos = std::min(next, extentEnd);
    }
  }
  return found(Result::None);
}

}  // namespace MARLOK
