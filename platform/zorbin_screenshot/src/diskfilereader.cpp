/*
 * Reads one file through a descriptor while keeping its own position, which pread takes as an
 * argument. Open gets the descriptor and a hold on its disk from the registry, and CloseLocked
 * gives up both, whether called by Close, a new Open or the destructor. The size is taken once at
 * Open and bounds later reads and seeks.
 */
#include "diskfilereader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "marlok/recdisk.h"

namespace {
constexpr int kMaxRead = 16 * 1024 * 1024;
}

// Takes no lock, so Release must be the last call on the instance, with no other call still
// running.
CDiskFileReader::~CDiskFileReader() { CloseLocked(); }

void CDiskFileReader::Release() { delete this; }

// Callers other than the destructor hold m_lock. Repeated calls do no harm, and the descriptor is
// closed before the hold on the disk is dropped.
void CDiskFileReader::CloseLocked() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = 0;
  m_pos = 0;
  m_hold.reset();
}

int64_t CDiskFileReader::GetSize() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_fd >= 0 ? m_size : 0;
}

int CDiskFileReader::Close() {
  std::lock_guard<std::mutex> l(m_lock);
  CloseLocked();
  return 1;
}

int64_t CDiskFileReader::Tell() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_fd >= 0 ? m_pos : 0;
}

int CDiskFileReader::IsOpen() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_fd >= 0 ? 1 : 0;
}

int CDiskFileReader::Read(void* buffer, int length) {
  std::lock_guard<std::mutex> l(m_lock);
  if (m_fd < 0 || !buffer || length <= 0) return -1;
  if (m_pos >= m_size) return 0;
  // The smallest limit wins: 100 bytes asked at position 950 of 1000 gives 50.
  size_t want = static_cast<size_t>(std::min<int64_t>({static_cast<int64_t>(length), static_cast<int64_t>(kMaxRead), m_size - m_pos}));
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(m_fd, static_cast<uint8_t*>(buffer) + got, want - got, static_cast<off_t>(m_pos + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    // Bytes already read are returned ahead of the error, and the position moves only on the path
    // below.
    if (n < 0) return got > 0 ? static_cast<int>(got) : -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  m_pos += static_cast<int64_t>(got);
  return static_cast<int>(got);
}

int CDiskFileReader::Seek(int64_t offset, uint8_t origin) {
  std::lock_guard<std::mutex> l(m_lock);
  if (m_fd < 0 || origin > 2) return 0;
  const int64_t base = origin == 0 ? 0 : origin == 1 ? m_pos : m_size;
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : m_size;
  // With size 1000, origin 2 and offset -1200, the target -200 becomes 0.
  m_pos = std::max<int64_t>(0, std::min<int64_t>(target, m_size));
  return 1;
}

int CDiskFileReader::Open(const char* path, int, int) {
  std::lock_guard<std::mutex> l(m_lock);
  // The old file is closed before the path is checked, so a failed Open leaves nothing open.
  CloseLocked();
  if (!path || strnlen(path, MARLOK::recdisk::kMaxVirtualPath + 1) > MARLOK::recdisk::kMaxVirtualPath) return 0;
  const std::string p(path);
  if (!MARLOK::recdisk::LooksVirtual(p)) return 0;
  MARLOK::recdisk::DiskPtr disk;
  bool gone = false;
  const int fd = MARLOK::recdisk::OpenVirtual(p, &disk, &gone);
  if (fd < 0) return 0;
  std::shared_ptr<void> hold = MARLOK::recdisk::Hold(*disk);
  struct stat st {};
  // Without a hold the open is refused; the fields are set only after both checks pass.
  if (!hold || ::fstat(fd, &st) != 0) {
    ::close(fd);
    return 0;
  }
  m_fd = fd;
  m_size = static_cast<int64_t>(st.st_size);
  m_pos = 0;
  m_hold = std::move(hold);
  return 1;
}
