// Positioned reads of a whole range, over the short reads and interruptions
// a disk or a card may give. Every read call the playback layer makes of a
// recording goes through here, so that it is counted and the test hook of
// slow reads (CMarlok::SetFileReadHookForTest) can make each one wait, as a
// card's reads do.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace MARLOK {

// Counts one read call of size bytes at `at` of a recording and calls the
// test hook, if any (readmeter.cpp): 0, or the error the hook makes the read
// fail with. Any thread.
int NoteFileRead(uint64_t at, size_t size);
// The read calls of recordings made so far by every thread, and by the
// calling thread (a reader that gives way to the others tells theirs by
// the difference). Any thread.
uint64_t FileReadsMade();
uint64_t FileReadsMadeHere();

// Reads up to size bytes of fd at `at`: the count read (short only at the
// end of the file), or -1 on an error (errno tells which).
inline ssize_t PreadFull(int fd, uint8_t* to, size_t size, uint64_t at) {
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

// Reads up to size bytes of fd at `at` as PreadFull does, but passes each
// page (of pageBytes) that cannot be read (EIO: a failing card's bad page,
// which holds nothing that can be read while its neighbours may) as zeros,
// counted in *unreadable. Every reader of recordings takes this one rule: a
// bad page is passed; any other error (a card pulled, a file gone) is -1
// with errno telling it, and so is a read none of whose pages could be read
// unless passAll (a reader of small windows, which a bad page may cover
// whole). lastBad (when given) holds the index of the last bad page counted:
// a reader that reads a page again counts it once.
inline ssize_t PreadPassing(int fd, uint8_t* to, size_t size, uint64_t at, uint64_t pageBytes, uint64_t* unreadable,
                            uint64_t* lastBad = nullptr, bool passAll = false) {
  const ssize_t n = PreadFull(fd, to, size, at);
  if (n >= 0 || errno != EIO) return n;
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
      std::fill(to + got, to + got + page, uint8_t{0});
      got += page;
      continue;
    }
    anyRead = true;
    got += static_cast<size_t>(r);
    if (static_cast<size_t>(r) < page) break;
  }
  if (!anyRead && !passAll) {
    errno = EIO;
    return -1;
  }
  *unreadable += failed;
  if (lastBad) *lastBad = last;
  return static_cast<ssize_t>(got);
}

}  // namespace MARLOK
