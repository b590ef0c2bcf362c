#pragma once
// Kernel copies of a byte range from one file into another (copy_file_range),
// for the loops that copy a range of a recording into a new output, and the
// one rule for when the kernel will not copy between two files, so that the
// bytes go through a buffer instead.
//
// Threading: CopyFileRange may run on any thread. SetCopyFileRangeCall is
// for the process as a whole and is called while no copy runs.
// Plain C++ and POSIX: no Qt, so that the playback layer links it too.

#include <sys/types.h>

#include <cstddef>

namespace SF_SOFT_BASE {

// copy_file_range (no flags) through the call set for the process; errno set
// on -1 as the call sets it.
ssize_t CopyFileRange(int fdIn, off64_t* offIn, int fdOut, off64_t* offOut, size_t len);

// True when err, from a kernel copy that moved nothing, says the kernel does
// not copy between these two files rather than that one of them failed: they
// lie on file systems that do not copy between them (EXDEV), the file system
// or the kernel lacks the call (EINVAL, ENOSYS, EOPNOTSUPP), or a system-call
// filter that predates the call refuses it (EPERM, as sandboxes answer).
bool CopyRangeUnsupported(int err);

// Replaces the kernel copy for the whole process, so that tests can make it
// refuse or fail; null stands for the system's call.
using CopyFileRangeCall = ssize_t (*)(int fdIn, off64_t* offIn, int fdOut, off64_t* offOut, size_t len,
                                      unsigned int flags);
void SetCopyFileRangeCall(CopyFileRangeCall call);

}  // namespace SF_SOFT_BASE
