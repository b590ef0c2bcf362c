// Pictures, audio, bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <random>

#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

// Width and height of a picture file as ffprobe reads it.
std::string ProbeSize(const std::string& path) {
  // The answer goes through a text file beside the picture, because the shell command's output is
  // redirected there and read back. The path stands in single quotes, so it must not contain one
  // itself.
  const std::string out = path + ".txt";
  if (!marloktest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + path + "' > '" +
           out + "'"))
    return "unreadable";
  std::vector<uint8_t> b = ReadFile(out);
  // The callers compare whole strings such as "320,240", so the line end that ffprobe prints after
  // the numbers has to go.
  std::string s(b.begin(), b.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

TEST(Pictures, SnapshotsAndConversionWriteDecodablePicturesOfTheRightSize) {
  RecordingListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  const std::string dir = TempDir() + "/";
  EXPECT_EQ(obj.SnapPicture((dir + "none.jpg").c_str(), PM_IMAGE_JPEG), 0) << "nothing open";
  ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1);
  // The seek is what brings the first frame here, since Play is never called in this test. The
  // snapshots below need a presented picture, hence the wait before them.
  ASSERT_EQ(obj.Seek(1, 0), 1);
  ASSERT_TRUE(l.WaitFor([&] { return !l.frames.empty(); }));
  ASSERT_EQ(obj.SnapPicture((dir + "snap.jpg").c_str(), PM_IMAGE_JPEG), 1);
  ASSERT_EQ(obj.SnapPicture((dir + "snap.bmp").c_str(), PM_IMAGE_BMP), 1);
  EXPECT_EQ(ProbeSize(dir + "snap.jpg"), "320,240");
  EXPECT_EQ(ProbeSize(dir + "snap.bmp"), "320,240");
  EXPECT_EQ(obj.SnapPicture("/nonexistent-folder/x.jpg", PM_IMAGE_JPEG), 0);
  EXPECT_EQ(obj.GetLastErrorEx(), kErrWriteFailed);

  // Rotation turns the delivered picture and the snapshot.
  ASSERT_EQ(obj.SetRotateAngle(90), 1);
  // The angle is set before the step so that the newly delivered frame is a turned one: 320x240
  // becomes 240x320.
  ASSERT_EQ(obj.StepForward(), 1);
  ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 2; }));
  EXPECT_EQ(l.Frames().back().width, 240);
  EXPECT_EQ(l.Frames().back().height, 320);
  ASSERT_EQ(obj.SnapPicture((dir + "rot.jpg").c_str(), PM_IMAGE_JPEG), 1);
  EXPECT_EQ(ProbeSize(dir + "rot.jpg"), "240,320");

  // One 4:2:0 picture of 64x48: 3072 bytes of luma and 1536 of chroma, 4608 in all. The value 128
  // everywhere gives a plain mid grey.
  std::vector<char> grey(64 * 48 * 3 / 2, static_cast<char>(128));
  std::string bmp = dir + "conv.bmp", jpg = dir + "conv.jpg";
  EXPECT_EQ(obj.ConvertToPictureFile(grey.data(), static_cast<int64_t>(grey.size()), 64, 48, bmp.data(), 0), 1);
  EXPECT_EQ(obj.ConvertToPictureFile(grey.data(), static_cast<int64_t>(grey.size()), 64, 48, jpg.data(), 1), 1);
  EXPECT_EQ(ProbeSize(bmp), "64,48");
  EXPECT_EQ(ProbeSize(jpg), "64,48");
  // Odd sizes are whole pictures: chroma (w+1)/2 x (h+1)/2.
  const std::string odd = dir + "odd.jpg";
  // 63 * 47 = 2961 luma bytes plus two chroma planes of 32 * 24 = 768 make 4497, which still fits
  // in the 4608 bytes of grey.
  EXPECT_EQ(obj.ConvertToPictureFile(grey.data(), 63 * 47 + 2 * 32 * 24, 63, 47, const_cast<char*>(odd.c_str()), 1), 1);
  EXPECT_EQ(ProbeSize(odd), "63,47");
  // Each row must be refused on its arguments alone. The odd width row passes 4536 bytes where
  // 3024 + 2 * 768 = 4560 are needed. The absurd row has 2^40 pixels, a product that would wrap to
  // 0 in 32 bits. The size 64 * 48 * 2 = 6144 is more than grey really holds, so use it only in
  // rows that are rejected before the data is read.
  struct Bad {
    const char* name;
    int64_t size, w, h;
    bool nullData;
  } bad[] = {{"too little data", 100, 64, 48, false}, {"odd width, chroma rounded down", 63 * 48 * 3 / 2, 63, 48, false},
             {"zero height", 64 * 48 * 2, 64, 0, false}, {"absurd size", 64 * 48 * 2, 1 << 20, 1 << 20, false},
             {"null data", 64 * 48 * 2, 64, 48, true}};
  for (const Bad& b : bad) {
    EXPECT_EQ(obj.ConvertToPictureFile(b.nullData ? nullptr : grey.data(), b.size, b.w, b.h, jpg.data(), 1), 0)
        << b.name;
    EXPECT_EQ(obj.GetLastErrorEx(), kErrBadArgument) << b.name;
  }
}

TEST(Pictures, ContinuousShootingReportsEachPresentedFrame) {
  RecordingListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1);
  // Shooting is switched on before Play, so the frames are counted from the start of playback.
  ASSERT_EQ(obj.ContinuousShooting(1), 1);
  ASSERT_EQ(obj.Play(nullptr), 1);
  ASSERT_TRUE(l.WaitFor([&] { return l.shots >= 5; }));
  obj.ContinuousShooting(0);
  obj.Pause();
}

TEST(Audio, OpensWithOrWithoutASoundDeviceAndKeepsPlaying) {
  RecordingListener l;
  CMarlok obj(&l);
  ASSERT_EQ(obj.Open(Media("alaw.dav").c_str(), nullptr), 1);
  // The result has to be 1 on a machine without a sound device too, so the test can run on a build
  // server.
  EXPECT_EQ(obj.OpenAudio(), 1);
  EXPECT_EQ(obj.AdjustWaveAudio(-20), 1);
  ASSERT_EQ(obj.Play(nullptr), 1);
  ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 5; }));
  EXPECT_EQ(obj.CloseAudio(), 1);
  MEDIA_INFO mi{};
  ASSERT_EQ(obj.GetMediaInfo(&mi), 1);
  EXPECT_EQ(mi.audioCodec, kDavAAlaw);
  EXPECT_EQ(mi.sampleRate, 8000);
}

TEST(BadInput, DamagedFilesGiveAnErrorOrPlayWhatIsIntact) {
  const std::string dir = TempDir() + "/";
  const std::vector<uint8_t> dav = ReadFile(Media("h264_noaudio.dav"));
  ASSERT_GT(dav.size(), 10000u);
  // The fixed seed gives the same bytes in every run. The generator is used again for the damaged
  // middle below, so drawing more or fewer numbers here changes that case as well.
  std::mt19937 rng(7);
  std::vector<uint8_t> random(200000);
  for (uint8_t& b : random) b = static_cast<uint8_t>(rng());

  // A stream description claiming an absurd picture size, with valid checks.
  DavStreamDesc huge;
  // 60000 * 60000 is 3.6 billion pixels, beyond a signed 32-bit integer. The video record that
  // follows merely carries the first 100 bytes of the good file, so the refusal has to come from
  // the stated size.
  huge.videoCodec = kDavVH264;
  huge.width = 60000;
  huge.height = 60000;
  std::vector<uint8_t> hugeFile;
  const std::vector<uint8_t> hugeDesc = EncodeDavStreamDesc(huge);
  AppendDavRecord(&hugeFile, kDavStreamDesc, 0, 0, 0, hugeDesc.data(), hugeDesc.size());
  AppendDavRecord(&hugeFile, kDavVideoH264, kDavFlagKey, 1, 0, dav.data(), 100);
  // Audio only: no picture to play.
  marloktest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=1 '" + dir + "audio.wav'");

  std::vector<uint8_t> middleDamaged = dav;
  // The size check above keeps this in range: with 10001 bytes the damage runs from 3333 up to
  // 8333.
  for (size_t i = dav.size() / 3; i < dav.size() / 3 + 5000; ++i) middleDamaged[i] = static_cast<uint8_t>(rng());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // written to a file unless empty and fromPath is set
    const char* fromPath;
    // A negative value means that opening must fail but the error code is left open.
    int openError;  // 0: opens and plays some frames
    size_t minFrames;
  } cases[] = {
      {"zero length", {}, nullptr, kErrDamaged, 0},
      {"random bytes", random, nullptr, kErrUnknownFormat, 0},
      {"missing file", {}, "/nonexistent/file.dav", kErrFileOpen, 0},
      {"absurd picture size", hugeFile, nullptr, kErrTooLarge, 0},
      {"audio only", {}, "audio.wav", kErrUnsupportedCodec, 0},
      {"own format cut in half", std::vector<uint8_t>(dav.begin(), dav.begin() + static_cast<long>(dav.size() / 2)),
       nullptr, 0, 100},
      {"own format cut in its first record", std::vector<uint8_t>(dav.begin(), dav.begin() + 40), nullptr, kErrDamaged,
       0},
      {"own format damaged in the middle", middleDamaged, nullptr, 0, 150},
      {"own format with its first bytes damaged", [&] {
         auto v = dav;
         for (size_t i = 0; i < 16; ++i) v[i] = 0;
         return v;
       }(), nullptr, 0, 200},
      {"header of a container only", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, nullptr,
       -1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fromPath starting with a slash is used as it is, any other is taken from the temporary
    // folder. Only generated files advance n.
    std::string path = c.fromPath ? (c.fromPath[0] == '/' ? c.fromPath : dir + c.fromPath)
                                  : dir + "bad" + std::to_string(++n) + ".bin";
    // The zero length case has no fromPath, so an empty file is really created, which sets it
    // apart from the missing file.
    if (!c.fromPath) WriteFile(path, c.bytes);
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Off);
    // Called before Open, this takes the path itself and must succeed for exactly those files that
    // open.
    EXPECT_EQ(obj.GetTimePicture(path.c_str(), 0), c.openError == 0 ? 1 : 0) << c.name;
    const int opened = obj.Open(path.c_str(), nullptr);
    if (c.openError != 0) {
      EXPECT_EQ(opened, 0) << c.name;
      if (c.openError > 0) {
        // Read the code before calling Play, whose own failure replaces it with kErrBadState.
        EXPECT_EQ(obj.GetLastErrorEx(), c.openError) << c.name;
      }
      EXPECT_EQ(obj.Play(nullptr), 0) << c.name;
      EXPECT_EQ(obj.GetLastErrorEx(), kErrBadState) << c.name;
      continue;
    }
    ASSERT_EQ(opened, 1) << c.name << " error " << obj.GetLastErrorEx();
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; })) << c.name;
    const std::vector<Delivered> f = l.Frames();
    EXPECT_GE(f.size(), c.minFrames) << c.name;
    EXPECT_LT(f.size(), 251u) << c.name;
    // Strictly rising times rule out a frame delivered twice or out of order after damage has been
    // skipped.
    for (size_t i = 1; i < f.size(); ++i) EXPECT_GT(f[i].timeMs, f[i - 1].timeMs) << c.name;
  }
}

TEST(Writer, CommandLineChecksAndStoredChannel) {
  const std::string dir = TempDir() + "/";
  const std::string tool = std::string("'") + DAVWRITE_PATH + "'";
  const std::string mp4 = "'" + Media("h264.mp4") + "'";
  struct Case {
    const char* name;
    std::string args;
    // The tool returns 2 for a wrong command line and 1 when the input or output cannot be used.
    int exitCode;
  } cases[] = {
      {"no arguments", "", 2},
      {"bad start time", "--start '2024-13-01 00:00:00' " + mp4 + " '" + dir + "w.dav'", 2},
      {"bad channel", "--channel x " + mp4 + " '" + dir + "w.dav'", 2},
      {"missing input", "'" + dir + "none.mp4' '" + dir + "w.dav'", 1},
      {"unsupported video codec", "'" + Media("wmv.asf") + "' '" + dir + "w.dav'", 1},
      {"unwritable output", mp4 + " /nonexistent-folder/w.dav", 1},
      {"channel stored", "--channel 3 --start '2024-05-01 12:00:00' " + mp4 + " '" + dir + "ch3.dav'", 0},
  };
  for (const Case& c : cases) {
    const int rc = std::system((tool + " " + c.args + " 2>/dev/null").c_str());
    // std::system returns a wait status, not the exit code. A tool killed by a signal has no exit
    // code, so this is checked first.
    ASSERT_TRUE(WIFEXITED(rc)) << c.name;
    EXPECT_EQ(WEXITSTATUS(rc), c.exitCode) << c.name;
  }
  // Only the last case writes this file, and its first record must be the stream description.
  const std::vector<uint8_t> bytes = ReadFile(dir + "ch3.dav");
  DavRecordView rec;
  ASSERT_EQ(ParseDavRecord(bytes.data(), bytes.size(), &rec), DavParse::Ok);
  ASSERT_EQ(rec.header.type, kDavStreamDesc);
  // The start time on the command line is local time; LocalEpoch gives seconds, while the record
  // stores milliseconds.
  EXPECT_EQ(rec.header.timeMs, LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000);
  DavStreamDesc desc;
  ASSERT_TRUE(ParseDavStreamDesc(rec.payload, rec.header.payloadLength, &desc));
  EXPECT_EQ(desc.channel, 3);
  EXPECT_EQ(desc.videoCodec, kDavVH264);
  EXPECT_EQ(desc.audioCodec, kDavAAac);
  EXPECT_EQ(desc.sampleRate, 8000u);
  EXPECT_FALSE(desc.audioSetup.empty());
}
