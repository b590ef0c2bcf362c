// Test recordings generated once per run with the ffmpeg command and davwrite,
// and a listener that records what the layer delivers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "marlok/marlok.h"

namespace marloktest {

// Folder of this run's generated files.
const std::string& TempDir();
// Runs a shell command built by the test from fixed parts; true on exit 0.
bool Run(const std::string& command);
// Generates (once) and returns the path of a named recording:
//   "h264.mp4"  10 s 320x240 25 fps H.264 (GOP 25) + AAC
//   "h264.dav"  the same through davwrite, start 2024-05-01 12:00:00
//   "h264_20s.dav"  20 s of the same video (no sound) through davwrite
//   "h264_noaudio.dav", "h265.dav", "mjpeg.dav", "alaw.dav" (H.264 + G.711 A)
//   "mulaw.dav", "h264.avi", "h264.mov", "h264.flv", "h264.ts", "mpeg.ps" (MPEG-2 in PS),
//   "h264.mkv", "wmv.asf", "groupA.dav" / "groupB.dav" (12 s, B starts 10 s later)
//   "longgroup.mp4" / "longgroup.dav": 21 s 1280x720 H.264 with B-frames, key frames at 0, 250
//   and 500 (a group longer than the frames the player keeps decoded at this size)
std::string Media(const std::string& name);
// Local epoch seconds of "YYYY-MM-DD hh:mm:ss".
int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s);
std::vector<uint8_t> ReadFile(const std::string& path);
// The index blob an open recording hands out (GetRefValue); empty when it
// hands out none.
std::vector<uint8_t> IndexBlobOf(MARLOK::CMarlok& obj);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// First frame of a file decoded by the ffmpeg command as raw I420.
std::vector<uint8_t> ReferenceFirstFrame(const std::string& path, const char* pixFmt);
// Frame n (display order) decoded by the ffmpeg command as raw I420.
std::vector<uint8_t> ReferenceFrame(const std::string& path, int n);
// The given frames (display order) decoded by one ffmpeg command as raw I420,
// by frame number; empty when the command fails.
std::map<int, std::vector<uint8_t>> ReferenceFrames(const std::string& path, const std::set<int>& frames);

struct Delivered {
  int frameNumber;
  int64_t timeMs;
  int64_t clockMs;
  int width, height;
};

class RecordingListener : public MARLOK::IMarlokListener {
 public:
  void OnFileRefFinished(MARLOK::CMarlok*, int value) override;
  void OnFileEnd(MARLOK::CMarlok*) override;
  void OnSetFileType(MARLOK::CMarlok*, int type) override;
  void OnFileTimeDone(MARLOK::CMarlok*, uint32_t start, uint32_t end) override;
  void OnFileTimeDoneThumbnails(MARLOK::CMarlok*, uint32_t start, uint32_t end) override;
  void OnFrameVisibleFE(MARLOK::CMarlok* obj, int kind, unsigned char* frame, int size, MARLOK::FRAME_DESC* desc,
                        unsigned char*, int, int, int, int) override;
  void OnFrameVisibleThumbnails(MARLOK::CMarlok*, int kind, unsigned char* frame, int size,
                                MARLOK::FRAME_DESC* desc, int) override;
  int OnContinuousShooting(MARLOK::CMarlok*, char*, int64_t size, int width, int height, int64_t stamp) override;

  // Waits until pred holds under the lock (bounded only against a hang).
  bool WaitFor(const std::function<bool()>& pred, int seconds = 180);
  size_t FrameCount();
  std::vector<Delivered> Frames();
  void ClearFrames();

  std::mutex m;
  std::condition_variable cv;
  int fileType = -1;
  int refFinished = -1;
  int fileEnds = 0;
  uint32_t timeStart = 0, timeEnd = 0;
  bool timeDone = false;
  int timeReports = 0;  // OnFileTimeDone calls so far
  uint32_t thumbStart = 0, thumbEnd = 0;
  int thumbKind = 0;
  int thumbFrames = 0;
  int shots = 0;
  int frameKind = 0;
  std::vector<Delivered> frames;
  std::vector<uint8_t> firstFrame;
  int captureFrame = -1;                // frame number whose picture is kept in captured
  std::vector<uint8_t> captured;
  bool keepPictures = false;            // when set, every picture delivered is kept in pictures
  std::vector<std::vector<uint8_t>> pictures;
  bool frameBeforeType = false;
  // When set, frame delivery blocks until released (a listener that stopped drawing).
  bool block = false;
  // Called on the decoding thread with the file type report, before it is recorded.
  std::function<void(MARLOK::CMarlok*)> onFileType;
  // Called on the decoding thread for each frame before it is recorded (count includes it).
  std::function<void(MARLOK::CMarlok*, size_t)> onFrame;
  // Called on the decoding thread with each picture and its frame number.
  std::function<void(const unsigned char*, int, int)> onPicture;
  bool blocked = false;
  bool returned = false;
};

}  // namespace marloktest
