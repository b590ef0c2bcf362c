// Positioned reads of a whole range, over the short reads and interruptions
// a disk or a card may give.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace MARLOK {

// Reads up to size bytes of fd at `at`: the count read (short only at the
// end of the file), or -1 on an error (errno tells which).
inline ssize_t PreadFull(int fd, uint8_t* to, size_t size, uint64_t at) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace MARLOK
