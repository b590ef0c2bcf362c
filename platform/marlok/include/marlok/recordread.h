// Reads of a recording made outside the playback layer (the Video Cut's
// export of a playing file) under the rule its own readers take: a page a
// failing card cannot read (EIO) is passed (kUnreadableFill) and counted; any other
// error (a card pulled, a file gone) fails the read. Those reads are counted
// and go through the test hook of CMarlok::SetFileReadHookForTest as the
// layer's own do.
//
// Threading: any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace MARLOK {

// The unit a card fails by: a read error holds back this many bytes at once.
constexpr uint64_t kRecordPage = 4096;

// What an unreadable page is passed as: bytes that are neither a record nor
// zeros, so that every reader judges the page as damage (the records in it
// lost, the records after it read) and none takes it for padding, for a
// stored tail of zeros or for the end of the records. A copy holds them in
// the page's place.
constexpr uint8_t kUnreadableFill = 0xFF;

// Reads up to size bytes of fd at `at`: the count read (short only at the
// end of the file), each unreadable page passed as bytes no reader takes for
// a record or for zeros, counted in *unreadable; -1 on any other error
// (errno tells which), and when the file cannot be read at all any more
// (ENODEV: a card pulled).
ssize_t ReadRecording(int fd, uint8_t* to, size_t size, uint64_t at, uint64_t* unreadable);

// Counts a read of size bytes at `at` of a recording made by other means (a
// copy inside the kernel) and calls the test hook: 0, or the error number
// the hook makes that read fail with.
int NoteRecordingRead(uint64_t at, size_t size);

}  // namespace MARLOK
