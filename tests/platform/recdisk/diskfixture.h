// Shared pieces of the recorder-disk tests: disks made by mkrecdisk from
// generated clips in a per-test folder, and a listener that records reports.
// Threading: the listener may be called from any thread; Wait* block the
// test thread on a condition.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "marlok/filesystemmodule.h"
#include "marlok/recorddownload.h"

namespace diskfx {

// A fresh folder for the running test; FreshDir: one by name (suite set-ups).
std::string TestDir();
std::string FreshDir(const std::string& name);
// A generated H.264 clip (cached per size and length).
std::string Clip(int width, int height, int seconds);
// A small JPEG picture (cached).
std::string Jpeg();
// Runs mkrecdisk with the arguments (each one word); the program paths it
// placed, in order. Fails the test when mkrecdisk fails.
std::vector<std::string> MakeDisk(const std::vector<std::string>& args);
// Local file of a program path on a disk folder.
std::string LocalFile(const std::string& diskFolder, const std::string& programPath);
std::vector<uint8_t> Read(const std::string& path);
bool Exists(const std::string& path);
// Names in a folder (no "." and "..").
std::vector<std::string> List(const std::string& folder);
// Video records of a ".dav" byte string.
int VideoRecords(const std::vector<uint8_t>& dav);
// Frames counted by ffprobe in the first video stream; -1 when unreadable.
int ProbeFrames(const std::string& path);
// The container's duration in seconds by ffprobe; -1 when unreadable.
double ProbeDuration(const std::string& path);
std::wstring Wide(const std::string& s);

class Listener : public MARLOK::IFileSystemModuleListener {
 public:
  void OnDownloadPercent(int job, int percent) override;
  void FileRefDone() override;
  void OnConvertNote(int job, const std::string& note) override;

  // Called on the job thread before the report is recorded.
  std::function<void(int job, int percent)> onPercent;
  std::function<void()> onFileRef;

  // Waits for the final code (100 or negative) of a job.
  int WaitFinal(int job);
  // Waits until FileRefDone came `count` times in all.
  void WaitFileRef(int count = 1);
  std::vector<std::pair<int, int>> Events();
  int FileRefs();
  // The notes of every job so far, in order.
  std::vector<std::string> Notes();

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<std::pair<int, int>> m_events;  // guarded by m_lock
  int m_fileRefs = 0;                         // guarded by m_lock
  std::vector<std::string> m_notes;           // guarded by m_lock
};

// Runs one job to its end: start, go on at FileRefDone, final code.
int Download(MARLOK::CFileSystemModule* module, Listener* listener, const std::vector<std::string>& sources,
             const std::string& target, int type = 0, unsigned cutStart = 0, unsigned cutEnd = 0,
             const std::vector<std::string>& passwords = {});

}  // namespace diskfx
