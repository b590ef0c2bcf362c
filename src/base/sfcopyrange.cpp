/*
 * Copies a byte range between two descriptors through copy_file_range, or through a replacement
 * call kept in an atomic pointer.
 */
#include "base/sfcopyrange.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace SF_SOFT_BASE {
namespace {

std::atomic<CopyFileRangeCall> g_copyFileRange{nullptr};

}  // namespace

ssize_t CopyFileRange(int fdIn, off64_t* offIn, int fdOut, off64_t* offOut, size_t len)
{
    const CopyFileRangeCall call = g_copyFileRange.load();
    return call ? call(fdIn, offIn, fdOut, offOut, len, 0) : ::copy_file_range(fdIn, offIn, fdOut, offOut, len, 0);
}

bool CopyRangeUnsupported(int err)
{
    // Errors that rule out this way of copying; EIO or ENOSPC, for example, gives false.
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM;
}

void SetCopyFileRangeCall(CopyFileRangeCall call) { g_copyFileRange.store(call); }

}  // namespace SF_SOFT_BASE
