// The screenshot library's IRecorderDiskFile over the shared disk registry.
// Threading: every call takes the instance's own lock (see recorderdiskfile.h).
#pragma once

#include <memory>
#include <mutex>

#include "zorbin_screenshot/recorderdiskfile.h"

class CDiskFileReader final : public IRecorderDiskFile {
 public:
  CDiskFileReader() = default;
  CDiskFileReader(const CDiskFileReader&) = delete;
  CDiskFileReader& operator=(const CDiskFileReader&) = delete;

  void Release() override;
  int64_t GetSize() override;
  int Close() override;
  int64_t Tell() override;
  int Read(void* buffer, int length) override;
  int IsOpen() override;
  int Seek(int64_t offset, uint8_t origin) override;
  int Open(const char* path, int mode, int flags) override;

 private:
  ~CDiskFileReader();
  void CloseLocked();

  std::mutex m_lock;
  int m_fd = -1;                  // guarded by m_lock
  int64_t m_size = 0;             // guarded by m_lock
  int64_t m_pos = 0;              // guarded by m_lock
  std::shared_ptr<void> m_hold;   // guarded by m_lock: the disk's in-use mark
};
