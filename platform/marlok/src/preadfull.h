// Positioned reads of a whole range, over the short reads and interruptions
// a disk or a card may give. Every read call the playback layer makes of a
// recording goes through here, so that it is counted and the test hook of
// slow reads (CMarlok::SetFileReadHookForTest) can make each one wait, as a
// card's reads do.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "marlok/recordread.h"

namespace MARLOK {

// Counts one read call of size bytes at `at` of a recording and calls the
// test hook, if any (readmeter.cpp): 0, or the error the hook makes the read
// fail with. Any thread.
int NoteFileRead(uint64_t at, size_t size);
// The read calls of recordings made so far by every thread. Any thread.
uint64_t FileReadsMade();
// The read calls made so far by fine looks past zeros (CZeroRunLook), every
// thread's: a look gives way to the other readers, not to another look.
// SetLookReads marks the calling thread's reads as a look's while on.
uint64_t LookReadsMade();
void SetLookReads(bool on);

// The files found unreadable as a whole (a card pulled): once a reader finds
// that nothing of a file reads any more, no reader of it reads on, each
// read failing at once with ENODEV. An open of the file asks the card again
// (ForgetFileGone). Marks held by identity (device, inode). Any thread.
void NoteFileGone(int fd);
bool FileGone(int fd);
bool FileGone(dev_t dev, ino_t ino);
void ForgetFileGone(dev_t dev, ino_t ino);
// Whether any file is marked gone: the cheap check before FileGone(fd).
bool AnyFileGone();

// Whether a failed open or read (its errno) tells that the file's card or
// disk answers nothing any more (pulled, gone), rather than that the file
// is missing or refused.
inline bool MediumGone(int err) { return err == ENODEV || err == ENXIO || err == EIO; }

// Reads up to size bytes of fd at `at`: the count read (short only at the
// end of the file), or -1 on an error (errno tells which).
inline ssize_t PreadFull(int fd, uint8_t* to, size_t size, uint64_t at) {
  if (AnyFileGone() && FileGone(fd)) {
    errno = ENODEV;
    return -1;
  }
  size_t got = 0;
  while (got < size) {
    if (const int injected = NoteFileRead(at + got, size - got)) {
      errno = injected;
      return -1;
    }
    const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether fd can still be read after none of the pages of [at, at + size)
// could: its first page reads, or (when the range holds it) the page after
// the range, from the medium (its cached copy dropped first: a pulled
// card's pages stay cached). A stretch of bad pages is passed; a card that
// answers no read any more is not read on.
inline bool FileStillReads(int fd, uint64_t at, uint64_t size, uint64_t pageBytes) {
  uint8_t probe[4096];
  const uint64_t probeAt = at < pageBytes ? (at + size + pageBytes - 1) / pageBytes * pageBytes : 0;
  ::posix_fadvise(fd, static_cast<off_t>(probeAt), static_cast<off_t>(pageBytes), POSIX_FADV_DONTNEED);
  const ssize_t r = PreadFull(fd, probe, static_cast<size_t>(std::min<uint64_t>(pageBytes, sizeof(probe))), probeAt);
  return r > 0;
}

// Whether fd may still be read after a read of [at, at + size) failed
// (EIO), asked before its pages are read one by one: false when the page
// FileStillReads reads (outside the range) fails and so does the range's
// own first page. A page past the end of the file tells nothing: true.
inline bool StillReadsAround(int fd, uint64_t at, uint64_t size, uint64_t pageBytes) {
  uint8_t probe[4096];
  const uint64_t probeAt = at < pageBytes ? (at + size + pageBytes - 1) / pageBytes * pageBytes : 0;
  ::posix_fadvise(fd, static_cast<off_t>(probeAt), static_cast<off_t>(pageBytes), POSIX_FADV_DONTNEED);
  if (PreadFull(fd, probe, static_cast<size_t>(std::min<uint64_t>(pageBytes, sizeof(probe))), probeAt) >= 0)
    return true;
  const uint64_t first = std::min<uint64_t>({pageBytes - at % pageBytes, size, sizeof(probe)});
  return PreadFull(fd, probe, static_cast<size_t>(first), at) >= 0;
}

// Reads up to size bytes of fd at `at` as PreadFull does, but passes each
// page (of pageBytes) that cannot be read (EIO: a failing card's bad page,
// which holds nothing that can be read while its neighbours may) as
// kUnreadableFill bytes, counted in *unreadable. Every reader of recordings
// takes this one rule, whatever the length of the stretch. Any other error
// is -1 with errno telling it; so is a read none of whose pages could be
// read when the file cannot be read at all any more (a card pulled: its
// first page, or the page after the read when the read holds the first,
// fails too): -1 with errno ENODEV, and the reader stops. That is asked
// before the pages are read one by one (StillReadsAround), so that a pulled
// card costs a few reads, not one a page; and the file is marked gone (NoteFileGone): its
// other readers stop too, without a read. lastBad (when
// given) holds the index of the last bad page counted: a reader that reads
// a page again counts it once.
inline ssize_t PreadPassing(int fd, uint8_t* to, size_t size, uint64_t at, uint64_t pageBytes, uint64_t* unreadable,
                            uint64_t* lastBad = nullptr) {
  const ssize_t n = PreadFull(fd, to, size, at);
  if (n >= 0) return n;
  if (errno == ENODEV || errno == ENXIO) {
    const int err = errno;
    NoteFileGone(fd);
    errno = err;
    return -1;
  }
  if (errno != EIO) return n;
  if (!StillReadsAround(fd, at, size, pageBytes)) {
    NoteFileGone(fd);
    errno = ENODEV;
    return -1;
  }
  size_t got = 0;
  bool anyRead = false;
  uint64_t failed = 0;
  uint64_t last = lastBad ? *lastBad : UINT64_MAX;
  while (got < size) {
    const size_t page = static_cast<size_t>(std::min<uint64_t>(pageBytes - (at + got) % pageBytes, size - got));
    const ssize_t r = PreadFull(fd, to + got, page, at + got);
    if (r == 0) break;
    if (r < 0 && errno != EIO) return -1;
    if (r < 0) {
      const uint64_t index = (at + got) / pageBytes;
      if (index != last) ++failed;
      last = index;
      std::fill(to + got, to + got + page, kUnreadableFill);
      got += page;
      continue;
    }
    anyRead = true;
    got += static_cast<size_t>(r);
    if (static_cast<size_t>(r) < page) break;
  }
  if (!anyRead && !FileStillReads(fd, at, got, pageBytes)) {
    NoteFileGone(fd);
    errno = ENODEV;
    return -1;
  }
  *unreadable += failed;
  if (lastBad) *lastBad = last;
  return static_cast<ssize_t>(got);
}

}  // namespace MARLOK
