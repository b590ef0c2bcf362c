// The screenshot library's interface: libzorbin_screenshot.so, loaded at run
// time by absolute path from the program folder, exports only
//   int32_t PLAY_CreateInstance(const ZORBIN_GUID* iid, void** instance)
//     stores a new IRecorderDiskFile for kRecorderDiskFileIid (0 = done;
//     kZorbinNoInterface for another id, kZorbinBadPointer for null pointers)
//   int32_t PLAY_InitDisk()
//     rescans the recorder disks (the registry the playback layer shares);
//     returns their number.
//
// IRecorderDiskFile reads one recorder-disk file at a time by its program path
// ("/mnt/<disk>/..." or "/var/local/..."; nothing else), beneath its disk
// folder. Slots: 0 Release (frees the instance; an open file is closed), 1
// GetSize, 2 Close, 3 Tell, 4 Read (at most len bytes and never past the end;
// <= 0 at the end or on failure), 5 IsOpen, 6 Seek (origin 0 start, 1 current,
// 2 end; the position is clamped to 0..size), 7 Open (path, 1, 0; non-zero =
// opened). An open file marks its disk in use (no format meanwhile).
//
// Threading: each instance has its own lock, so an instance shared between
// threads stays consistent call by call (a Seek and the following Read of one
// thread may still interleave with another thread's calls).
#pragma once

#include <cstdint>

struct ZORBIN_GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(ZORBIN_GUID) == 16, "interface identifiers are 16 bytes");

// {B73B2AD2-3E36-46DA-8A1C-7E3DFDFE35D2}
constexpr ZORBIN_GUID kRecorderDiskFileIid = {0xB73B2AD2u, 0x3E36u, 0x46DAu,
                                              {0x8Au, 0x1Cu, 0x7Eu, 0x3Du, 0xFDu, 0xFEu, 0x35u, 0xD2u}};
constexpr int32_t kZorbinNoInterface = static_cast<int32_t>(0x80004002u);
constexpr int32_t kZorbinBadPointer = static_cast<int32_t>(0x80004003u);

class IRecorderDiskFile {
 public:
  virtual void Release() = 0;                                      // 0
  virtual int64_t GetSize() = 0;                                   // 1
  virtual int Close() = 0;                                         // 2
  virtual int64_t Tell() = 0;                                      // 3
  virtual int Read(void* buffer, int length) = 0;                  // 4
  virtual int IsOpen() = 0;                                        // 5
  virtual int Seek(int64_t offset, uint8_t origin) = 0;            // 6
  virtual int Open(const char* path, int mode, int flags) = 0;     // 7

 protected:
  ~IRecorderDiskFile() = default;  // freed through Release only
};

using PLAY_CreateInstanceFn = int32_t (*)(const ZORBIN_GUID* iid, void** instance);
using PLAY_InitDiskFn = int32_t (*)();
