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
//    FAT that has no holes) are read whole, in blocks of kFineBlock past
//    the first kDenseBytes, to the end of the data or to the first byte
//    that is not zero: one pass over them at the card's speed, and any
//    stretch of data after them is found, however short; while other
//    readers read too, in blocks of kGiveWayBlock, so that a card that
//    serves one read at a time keeps them waiting little (another fine
//    look is no such reader: two looks read on in large blocks);
//  - a page that cannot be read (a failing card's) is passed as data (never as
//    zeros), and counted (Unreadable): it does not end the records.
// The guarantee: a stretch of records after a run is found, to the byte
// where it begins, whatever the zeros before and after it (any run, any
// tail, stored or holes). So the last seconds before the zeros a recorder
// allocated ahead are found behind any run before them. The cost, in the
// readers that read the records in order (the index scan's, which can be
// stopped, play's, the record walk's) and not in the open: the bytes of the
// stored zeros once, a read call per kFineBlock, some 260 reads for a 1 GiB
// tail, 4,100 for 16 GiB; on a card read at 40 MB/s, 1 GiB takes some 27 s.
// What the looks found is remembered for the process (a few dozen files,
// each by identity, size and time), so that the other readers of a file
// (play's, the index scan's, a thumbnail's, the record walk's) do not look
// past the same run again but go on where the records do, as past a hole;
// and a reader that comes to a run another is looking past waits for that
// look and takes what it finds: one look per run of a file, however many
// readers meet it.
// The open's own probe for the first data of a file whose head is zeros
// asks for a quick look (SetFine(false)): its stride grows with the
// distance unbounded, some thousands of sectors whatever the zeros, and it
// finds a stretch that spans at least 1/kStrideRatio of its distance from
// the run.
//
// Threading: an instance belongs to one reader (one thread at a time); the
// files remembered and the looks being made are shared by all instances,
// under a lock of the source.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace MARLOK {

class CZeroRunLook {
 public:
  // The zeros read whole past a run's start, and the page size of the look.
  static constexpr uint64_t kDenseBytes = uint64_t{1} << 20;
  static constexpr uint64_t kStrideRatio = 256;
  static constexpr uint64_t kPage = 4096;
  // The bytes the quick look reads at each step of its stride (a sector),
  // and the block the fine look reads the zeros in, whole.
  static constexpr uint64_t kProbeBytes = 512;
  static constexpr uint64_t kFineBlock = uint64_t{4} << 20;
  // The block the fine look reads while other readers read too: a card
  // serves one read at a time, and each of theirs waits for the look's
  // block before it (some 7 ms for this one at 40 MB/s, 105 ms for
  // kFineBlock). The blocks grow back, doubled, while the look reads alone.
  static constexpr uint64_t kGiveWayBlock = 256 * 1024;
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
  // before every block read and every 32 sectors read (may be empty), and
  // while it waits for another reader's look at the same run. A look at the
  // same run after a stop goes on where the stopped one ended, whichever
  // reader of the file makes it (a close stops a look too: the next open goes
  // on from there), while the file keeps its size and time.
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
  // The holes of at least `least` bytes the map puts inside fd's first size
  // bytes, with data after each (a hole that runs to the end is not one of
  // them), in order: (offset, length). None where it keeps no map. Asks the
  // map only, reads nothing.
  static std::vector<std::pair<uint64_t, uint64_t>> MappedInnerHoles(int fd, uint64_t size, uint64_t least);

  // Called (on the looking thread) when a look is about to take time: no
  // reader looked past that run before. A reader that hands out what it has
  // read so far does so here, before the look.
  void SetOnLongLook(std::function<void()> f) { m_onLong = std::move(f); }

  // Tells every look that the file st holds nothing but zeros where records
  // should begin from `from` on (a finished index of it says where its last
  // record begins): a look past a run that begins there finds nothing, at
  // once, without a read.
  static void NoteNoRecordsFrom(const struct stat& st, uint64_t from);

  // Whether the look is fine (on at first): it reads the stored zeros whole,
  // so that the records right before the end of the data (the zeros a
  // recorder allocated ahead) are found whatever the run before them, as
  // those after the run. Off: the quick look of the open's probe, a sector
  // at a stride 1/kStrideRatio of the distance however far.
  void SetFine(bool on) { m_fine = on; }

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
  // The quick look's stride of the sectors looked at this far past a run's
  // start.
  static uint64_t StrideAt(uint64_t distance);
  // Where the data at `first` begins, with zeros known before lo: halved
  // between them to the first byte that is not zero (the bytes of records
  // hold no page of zeros). Reads a few pages; buf holds at least kPage.
  uint64_t FirstDataBefore(int fd, uint64_t lo, uint64_t first, std::vector<uint8_t>* buf);

  uint64_t m_runStart = UINT64_MAX;  // the run of the look that was stopped
  uint64_t m_at = 0;                 // where that look goes on
  uint64_t m_zerosTo = 0;            // how far it knew the zeros before m_at
  uint64_t m_unreadable = 0;
  bool m_fine = true;
  std::function<void()> m_onLong;
  std::vector<uint8_t> m_buf;  // the block read
};

}  // namespace MARLOK
