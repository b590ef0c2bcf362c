// Recorder-disk module of the playback layer: disk count, record search,
// continuing and stopping downloads, formatting and disk types, over the
// emulated recorder disks of recdisk.h.
//
// Threading: every method may be called from any thread; the disk registry is
// process-wide and locked inside. Listener calls come on job threads (see
// recorddownload.h), never while a layer lock is held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "marlok/fileinfo.h"

namespace MARLOK {

// Reports of disk jobs. Slot order matters; every slot has an empty default
// body. OnFileTimeDone and onGPSInfo are never called.
class IFileSystemModuleListener {
 public:
  virtual ~IFileSystemModuleListener() = default;
  // 0..100 percent (each at most once; 100 after the target is in place), or
  // a final code: -1 a source's disk is gone, -2 failed, -3 protected without
  // key. 100 or a negative code ends the job; one final code per job.
  virtual void OnDownloadPercent(int job, int percent) { (void)job; (void)percent; }  // 1
  virtual void OnFileTimeDone(uint32_t start, uint32_t end) { (void)start; (void)end; }  // 2
  // The sources are resolved and the cut prepared; the job waits for
  // CFileSystemModule::DoDownload.
  virtual void FileRefDone() {}  // 3
  virtual void onGPSInfo(char* record, int64_t length) { (void)record; (void)length; }  // 4
  // How a converted job was written, before its 100: "remuxed" when every
  // stream was copied, else "re-encoded: " and the streams ("video hevc ->
  // mpeg4", ...); for a byte copy (job type 0) only when pages of the
  // source could not be read: "copied; N KiB could not be read". Not
  // called for failures.
  virtual void OnConvertNote(int job, const std::string& note) { (void)job; (void)note; }  // 5
};

class CFileSystemModule {
 public:
  explicit CFileSystemModule(IFileSystemModuleListener* listener);
  ~CFileSystemModule();  // ends this listener's jobs like RecordDownloadStop
  CFileSystemModule(const CFileSystemModule&) = delete;
  CFileSystemModule& operator=(const CFileSystemModule&) = delete;

  // The folders of the RecorderDiskPaths setting (each a disk or holding
  // disks one level down) and, for tests, the mounts folder (default
  // /media/<user>). Kept for every later InitDisk, process-wide.
  static void SetDiskFolders(const std::vector<std::string>& folders);
  static void SetMountsRoot(const std::string& root);

  // Rescans; the number of disks (0 = none). Running jobs and open files
  // keep their disks.
  unsigned InitDisk();
  // Records of every disk with start in [start, end], ascending; *count in =
  // capacity, out = written. channel: 0-based or 0xFFFFFFFF; type: record
  // type or 0xFFFFFFFF. 0 ok, 1 bad argument, 2 no disk, 3 disk index out of
  // range.
  unsigned FileListSearch(_TIME start, _TIME end, unsigned* count, _FILE_INFO* buffer, unsigned channel,
                          unsigned char disk, unsigned type);
  // Lets this listener's jobs that reported FileRefDone go on.
  void DoDownload();
  // Ends this listener's jobs (waiting ones too) and returns after their
  // threads; no listener call follows. Returns the number of jobs ended.
  unsigned RecordDownloadStop();
  // 1 formatted; 0 no such disk, 2 type not 0, 3 in use (open play objects,
  // jobs, reader files), 4 descriptor changed or unreadable, 5 removal failed.
  unsigned FormatDisk(unsigned disk);
  // The descriptor's type (0 normal, 1 no cut and no format); -1 no such disk.
  int GetDiskType(unsigned disk);
  // The folder the disk was found in; empty when there is no such disk.
  std::string GetDiskFolder(unsigned disk);

 private:
  IFileSystemModuleListener* m_listener;
};

}  // namespace MARLOK
