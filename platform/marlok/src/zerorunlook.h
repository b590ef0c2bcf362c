// The look past a long run of zeros in a recording: whether the file holds
// anything but zeros after it.
//
// A recorder's file ends in the zeros it allocated ahead, often gigabytes of
// them, and a reader that read them all would take minutes over a card. But
// zeros inside a recording (blocks a power cut left unwritten, a lost
// cluster, the unreadable areas of a file recovered from a failing card) have
// records after them, often the last seconds before a crash, and those must
// not be lost. So where a reader meets such a run it asks this look, and the
// records end there only when nothing follows:
//  - where the file system keeps a map of the file's data, the holes (a sparse
//    file's, unwritten extents) are passed by asking it (lseek SEEK_DATA and
//    SEEK_HOLE): zeros it never stored are not read;
//  - the zeros it stores (a written-out tail, a copy from a card, a card's
//    FAT that has no holes) are read whole up to kDenseBytes past the run's
//    start, and further on a page at a stride of 1/kStrideRatio of the
//    distance from the run: the look over 16 GiB of them reads some 2,500
//    pages (11 MiB in all), not the whole.
// The trade-off: records after a run are found whatever their length when
// the file system maps the zeros before them as holes, or when they begin
// within kDenseBytes of the run; behind more zeros stored, when they span at
// least 1/kStrideRatio of their distance from the run and a page (some 68 KiB
// after 16 MiB of zeros, 64 MiB after 16 GiB): a shorter stretch of records
// that far behind is taken for the end. (A scan of the whole tail in the
// background would find any stretch, but would read gigabytes for every
// recorder file opened, minutes over a card, to find nothing in all but
// damaged ones.) A look over a long tail costs some thousand small reads at
// the end of the records instead of a read of it all;
// what the looks found is remembered for the process (a few dozen files, each
// by identity, size and time), so that the other readers of a file (play's,
// the index scan's, a thumbnail's) do not look past the same run again.
//
// Threading: an instance belongs to one reader (one thread at a time); the
// files remembered are shared by all instances, under a lock of the source.
#pragma once

#include <cstdint>
#include <functional>

namespace MARLOK {

class CZeroRunLook {
 public:
  // The zeros read whole past a run's start, and the page size of the look.
  static constexpr uint64_t kDenseBytes = uint64_t{1} << 20;
  static constexpr uint64_t kStrideRatio = 256;
  static constexpr uint64_t kPage = 4096;
  // A run of zeros this long where a record should begin is looked past: the
  // records end there when nothing but zeros follows. Shorter runs are
  // damage inside the recording, read over by every reader.
  static constexpr uint64_t kRunBytes = 256 * 1024;

  enum class Result {
    Data,     // something other than zeros follows, at *dataAt
    None,     // zeros (or nothing) to the end of the file
    Stopped,  // the stop check asked to stop: the next Look goes on from there
    Error,    // the file could not be read
  };

  // Looks at the file fd from `from` on, past a run of zeros that began at
  // runStart (<= from), for the first byte that is not zero. stop is asked
  // before every block read (may be empty). A look at the same run after a
  // stop goes on where the stopped one ended.
  Result Look(int fd, uint64_t runStart, uint64_t from, const std::function<bool()>& stop, uint64_t* dataAt);

  // Tests only: whether the file system's data map is asked (off, every file
  // is looked at as on a file system without holes). Process-wide; forgets
  // the files remembered.
  static void SetDataMapUsedForTest(bool used);

 private:
  uint64_t m_runStart = UINT64_MAX;  // the run of the look that was stopped
  uint64_t m_at = 0;                 // where that look goes on
};

}  // namespace MARLOK
