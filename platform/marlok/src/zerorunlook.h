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
//    distance from the run; when that finds nothing, and the reader asks
//    for it (SetBackFromEnd), the same back from the end of the data (whole
//    up to 256 KiB before it, then a sector at a stride of 1/kStrideRatio
//    of the distance from it), since the records before the zeros a
//    recorder allocated ahead sit right before them, whatever the run
//    before them: the look over 16 GiB of them reads some 5,000 pages and
//    sectors (12 MiB in all), not the whole;
//  - a page that cannot be read (a failing card's) is passed as zeros, and
//    counted (Unreadable): one bad page does not end the records.
// The trade-off: records after a run are found whatever their length when
// the file system maps the zeros before them as holes, or when they begin
// within kDenseBytes of the run or end within 256 KiB of the end of the
// data; behind more zeros stored, when they span at least 1/kStrideRatio of
// their distance from the run, or from the end, and a page (some 68 KiB
// 16 MiB away, 64 MiB 16 GiB away): a shorter stretch of records that far
// from both is taken for the end. (A scan of the whole tail in the
// background would find any stretch, but would read gigabytes for every
// recorder file opened, minutes over a card, to find nothing in all but
// damaged ones.) A look over a long tail costs some thousands of small reads
// at the end of the records, in the readers that read them in order (the
// index scan's, play's), instead of a read of it all;
// what the looks found is remembered for the process (a few dozen files, each
// by identity, size and time), so that the other readers of a file (play's,
// the index scan's, a thumbnail's) do not look past the same run again.
//
// Threading: an instance belongs to one reader (one thread at a time); the
// files remembered are shared by all instances, under a lock of the source.
#pragma once

#include <cstdint>
#include <functional>

#include <sys/types.h>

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

  // Where the file system's data map puts the end of the last stretch of
  // data of fd past `from` (holes after it to the end): size when it keeps
  // no map or when the data runs to the end. Asks the map only, reads
  // nothing.
  static uint64_t MappedDataEnd(int fd, uint64_t from, uint64_t size);
  // Where the map puts the first data at or after `at`: at itself when the
  // file system keeps no map or data is there, UINT64_MAX when only holes
  // follow. Reads nothing.
  static uint64_t MappedDataFrom(int fd, uint64_t at);

  // Whether a look that finds nothing forward looks back from the end of
  // the data too (off at first): the readers that read the records in order
  // (play's, the index scan's) find the records right before the zeros a
  // recorder allocated ahead behind any run, at about twice the pages.
  void SetBackFromEnd(bool on) { m_backFromEnd = on; }

  // Pages this look could not read (a failing card's) so far: each was
  // passed as zeros. A look that passed any remembers nothing for the
  // other readers.
  uint64_t Unreadable() const { return m_unreadable; }

  // Tests only: whether the file system's data map is asked (off, every file
  // is looked at as on a file system without holes). Process-wide; forgets
  // the files remembered.
  static void SetDataMapUsedForTest(bool used);

 private:
  // Reads want bytes at `at` as PreadFull does, but passes each page that
  // cannot be read as zeros (counted): -1 never but when nothing is read.
  ssize_t ReadSkipping(int fd, uint8_t* to, size_t want, uint64_t at);

  uint64_t m_runStart = UINT64_MAX;  // the run of the look that was stopped
  uint64_t m_at = 0;                 // where that look goes on
  uint64_t m_backAt = UINT64_MAX;    // where its look back from the end goes on
  uint64_t m_unreadable = 0;
  bool m_backFromEnd = false;
};

}  // namespace MARLOK
