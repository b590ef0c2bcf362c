/*
 * Makes the test recordings by name, takes reference pictures from them with ffmpeg, and records
 * what a player reports. Media builds a file on first request, through ffmpeg and mostly davwrite,
 * and remembers its path for later calls. The listener's callbacks store their values under one
 * mutex and then notify, which wakes a test sitting in WaitFor. Hooks that a test sets run before
 * that mutex is taken, so they may use the listener's own locking methods.
 */
#include "testmedia.h"

#include "mediagen.h"


#include <chrono>
#include <map>

namespace marloktest {

const std::string& TempDir() { return mediagen::TempDir(); }
bool Run(const std::string& command) { return mediagen::Run(command); }
int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s) { return mediagen::LocalEpoch(y, mo, d, h, mi, s); }

namespace {

// Ten seconds at 25 a second, so 250 pictures, numbered 0 to 249 in the reference functions below.
const char* kVideo = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10";
const char* kSine = "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=10";

std::string Ff(const std::string& args, const std::string& out) { return mediagen::Ffmpeg(args, out); }

std::string Dav(const std::string& in, const std::string& out, const char* start = "2024-05-01 12:00:00") {
  return mediagen::Davwrite(in, out, std::string(), start);
}

}  // namespace

// Gives an empty path for an unknown name or a failed command. Failures are not remembered, so the
// next call for that name tries again.
std::string Media(const std::string& name) {
  // Recursive because some recordings are made from others: "h264.dav" calls Media for "h264.mp4"
  // with the lock held. Holding it while encoding also makes a second thread that wants the same
  // file wait for the finished one.
  static std::recursive_mutex lock;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string d = TempDir() + "/";
  const std::string out = d + name;
  const std::string enc = " -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p";
  const std::string x264 = std::string(kVideo) + enc;
  // The sine input has to stand before the encoder options, since ffmpeg applies options to the
  // next file named, and these are meant for the output.
  const std::string x264Sine = std::string(kVideo) + " " + kSine + enc;
  bool ok = false;
  if (name == "h264.mp4") ok = Run(Ff(x264Sine + " -c:a aac -shortest", out));
  else if (name == "h264.dav") ok = Run(Dav(Media("h264.mp4"), out));
  else if (name == "h264_20s.dav")
    ok = Run(Ff("-f lavfi -i testsrc2=size=320x240:rate=25:duration=20" + enc, d + "h264_20s.mkv")) &&
         Run(Dav(d + "h264_20s.mkv", out));
  else if (name == "h264_noaudio.dav") ok = Run(Ff(x264 + " -an", d + "noaudio.mkv")) && Run(Dav(d + "noaudio.mkv", out));
  else if (name == "h265.dav")
    ok = Run(Ff(std::string(kVideo) + " -c:v libx265 -x265-params log-level=none:keyint=25 -pix_fmt yuv420p",
                d + "h265.mkv")) && Run(Dav(d + "h265.mkv", out));
  else if (name == "mjpeg.dav")
    ok = Run(Ff(std::string(kVideo) + " -c:v mjpeg -pix_fmt yuvj420p -q:v 5", d + "mjpeg.avi")) &&
         Run(Dav(d + "mjpeg.avi", out));
  else if (name == "alaw.dav") ok = Run(Ff(x264Sine + " -c:a pcm_alaw", d + "alaw.mkv")) && Run(Dav(d + "alaw.mkv", out));
  else if (name == "mulaw.dav") ok = Run(Ff(x264Sine + " -c:a pcm_mulaw", d + "mulaw.mkv")) && Run(Dav(d + "mulaw.mkv", out));
  else if (name == "h264.avi") ok = Run(Ff(x264, out));
  else if (name == "h264.mov") ok = Run(Ff(x264, out));
  else if (name == "h264.flv") ok = Run(Ff(x264, out));
  else if (name == "h264.ts") ok = Run(Ff(x264, out));
  else if (name == "h264.mkv") ok = Run(Ff(x264, out));
  else if (name == "mpeg.ps") ok = Run(Ff(std::string(kVideo) + " -c:v mpeg2video -g 25 -f vob", out));
  else if (name == "wmv.asf") ok = Run(Ff(std::string(kVideo) + " -c:v wmv2 -g 25", out));
  else if (name == "longgroup.mp4")
    ok = Run(Ff("-f lavfi -i testsrc2=size=1280x720:rate=25:duration=21 -c:v libx264 -preset veryfast -g 250 "
                "-keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p",
                out));
  else if (name == "longgroup.dav") ok = Run(Dav(Media("longgroup.mp4"), out));
  else if (name == "groupA.dav" || name == "groupB.dav") {
    // Both names use the same 12 second clip with starts 10 seconds apart. A covers 12:00:00 to
    // 12:00:12 and B 12:00:10 to 12:00:22, so they overlap for 2 seconds.
    const std::string src = d + "group.mkv";
    ok = Run(Ff(std::string("-f lavfi -i testsrc2=size=160x120:rate=25:duration=12 -c:v libx264 -preset veryfast "
                            "-g 25 -pix_fmt yuv420p"),
                src)) &&
         Run(Dav(src, out, name == "groupA.dav" ? "2024-05-01 12:00:00" : "2024-05-01 12:00:10"));
  }
  if (!ok) return std::string();
  made[name] = out;
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) { return mediagen::ReadFile(path); }
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) { mediagen::WriteFile(path, bytes); }

// Asks twice: without a buffer for the length, then with one of that length. The blob ends up at
// the length the second call leaves in len, and is empty when either call fails.
std::vector<uint8_t> IndexBlobOf(MARLOK::CMarlok& obj) {
  unsigned len = 0;
  if (obj.GetRefValue(nullptr, &len) != 1) return {};
  std::vector<uint8_t> blob(len);
  if (obj.GetRefValue(blob.data(), &len) != 1) return {};
  blob.resize(len);
  return blob;
}

std::vector<uint8_t> ReferenceFirstFrame(const std::string& path, const char* pixFmt) {
  static int n = 0;
  // A new number for each call keeps an earlier reference file from being overwritten.
  const std::string out = TempDir() + "/ref" + std::to_string(++n) + ".yuv";
  if (!Run(Ff("-i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt " + pixFmt, out))) return {};
  return ReadFile(out);
}

std::vector<uint8_t> ReferenceFrame(const std::string& path, int n) {
  static int k = 0;
  const std::string out = TempDir() + "/refn" + std::to_string(++k) + ".yuv";
  // The comma inside eq() is escaped because ffmpeg would otherwise take it as the end of the
  // filter. Pictures count from 0.
  if (!Run(Ff("-i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt yuv420p",
              out)))
    return {};
  return ReadFile(out);
}

std::map<int, std::vector<uint8_t>> ReferenceFrames(const std::string& path, const std::set<int>& frames) {
  static int k = 0;
  const std::string out = TempDir() + "/refs" + std::to_string(++k) + ".yuv";
  std::string select;
  // The terms are added, so a picture is kept when one of them is 1: for 0 and 25 the text is
  // eq(n\,0)+eq(n\,25).
  for (int n : frames) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(n) + ")";
  std::map<int, std::vector<uint8_t>> pictures;
  // An empty set leaves here, before its size is used as a divisor below.
  if (frames.empty() || !Run(Ff("-i '" + path + "' -vf 'select=" + select + "' -vsync passthrough -f rawvideo -pix_fmt yuv420p",
                                out)))
    return pictures;
  const std::vector<uint8_t> all = ReadFile(out);
  if (all.size() % frames.size() != 0) return pictures;
  const size_t size = all.size() / frames.size();
  size_t at = 0;
  // The set runs in ascending order and ffmpeg writes the chosen pictures in display order, so the
  // slices and the numbers go in step.
  for (int n : frames) {
    pictures[n].assign(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return pictures;
}

void RecordingListener::OnFileRefFinished(MARLOK::CMarlok*, int value) {
  std::lock_guard<std::mutex> lk(m);
  refFinished = value;
  cv.notify_all();
}

void RecordingListener::OnFileEnd(MARLOK::CMarlok*) {
  std::lock_guard<std::mutex> lk(m);
  ++fileEnds;
  cv.notify_all();
}

void RecordingListener::OnSetFileType(MARLOK::CMarlok* obj, int type) {
  // Runs before fileType is stored, so a test waiting for the type wakes only after the hook is
  // done.
  if (onFileType) onFileType(obj);
  std::lock_guard<std::mutex> lk(m);
  fileType = type;
  cv.notify_all();
}

void RecordingListener::OnFileTimeDone(MARLOK::CMarlok*, uint32_t start, uint32_t end) {
  std::lock_guard<std::mutex> lk(m);
  timeStart = start;
  timeEnd = end;
  timeDone = true;
  // The times above hold just the latest report; this count lets a test tell a repeated report
  // from the first.
  ++timeReports;
  cv.notify_all();
}

void RecordingListener::OnFileTimeDoneThumbnails(MARLOK::CMarlok*, uint32_t start, uint32_t end) {
  std::lock_guard<std::mutex> lk(m);
  thumbStart = start;
  thumbEnd = end;
  cv.notify_all();
}

void RecordingListener::OnFrameVisibleFE(MARLOK::CMarlok* obj, int kind, unsigned char* frame, int size,
                                         MARLOK::FRAME_DESC* desc, unsigned char*, int, int, int, int) {
  // Stays -1 when the query writes nothing.
  int32_t value = -1;
  int got = 0;
  obj->QueryInfo(4, reinterpret_cast<char*>(&value), 4, &got);
  const int64_t t = obj->GetCurrentFrameTimeMsForTest();
  const int64_t clock = obj->GetPacingClockMsForTest();
  // FrameCount locks m itself, so this has to come before the lock below. The first picture since
  // the last ClearFrames gets number 1.
  if (onFrame) onFrame(obj, FrameCount() + 1);  // before the frame becomes visible to waiters
  if (onPicture) onPicture(frame, size, value);
  std::unique_lock<std::mutex> lk(m);
  if (fileType < 0) frameBeforeType = true;
  frameKind = kind;
  // Testing firstFrame as well keeps the very first picture: after ClearFrames the list is empty
  // again, but firstFrame is still filled.
  if (frames.empty() && firstFrame.empty()) firstFrame.assign(frame, frame + size);
  if (value == captureFrame) captured.assign(frame, frame + size);
  if (keepPictures) pictures.emplace_back(frame, frame + size);
  frames.push_back(Delivered{value, t, clock, desc->width, desc->height});
  cv.notify_all();
  // Holds the player's calling thread inside the callback until a test clears block and notifies
  // cv. The wait gives up m meanwhile, so the test can still see blocked and read the frames;
  // returned is set once the hold ends.
  if (block) {
    blocked = true;
    cv.notify_all();
    cv.wait(lk, [&] { return !block; });
    returned = true;
    cv.notify_all();
  }
}

void RecordingListener::OnFrameVisibleThumbnails(MARLOK::CMarlok*, int kind, unsigned char*, int,
                                                 MARLOK::FRAME_DESC*, int) {
  std::lock_guard<std::mutex> lk(m);
  thumbKind = kind;
  ++thumbFrames;
  cv.notify_all();
}

int RecordingListener::OnContinuousShooting(MARLOK::CMarlok*, char*, int64_t, int, int, int64_t) {
  std::lock_guard<std::mutex> lk(m);
  ++shots;
  cv.notify_all();
  return 0;
}

// Calls pred with m held, so it may read the fields directly but must not call FrameCount, Frames
// or ClearFrames, which lock m again. When time runs out, the result is what pred says then.
bool RecordingListener::WaitFor(const std::function<bool()>& pred, int seconds) {
  std::unique_lock<std::mutex> lk(m);
  return cv.wait_for(lk, std::chrono::seconds(seconds), pred);
}

size_t RecordingListener::FrameCount() {
  std::lock_guard<std::mutex> lk(m);
  return frames.size();
}

// Returns a copy, so the caller can go through it while callbacks add more.
std::vector<Delivered> RecordingListener::Frames() {
  std::lock_guard<std::mutex> lk(m);
  return frames;
}

// Leaves firstFrame, captured and the counters as they are; only the two lists start again.
void RecordingListener::ClearFrames() {
  std::lock_guard<std::mutex> lk(m);
  frames.clear();
  pictures.clear();
}

}  // namespace marloktest
