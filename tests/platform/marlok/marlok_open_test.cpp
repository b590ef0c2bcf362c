// Opening: file type, times and the first picture for each container and codec.
#include <gtest/gtest.h>

#include "marlok/marlok.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

struct OpenCase {
  const char* file;
  int fileType;
  bool absolute;
  const char* reference;  // what ffmpeg decodes for comparison (the writer's input for .dav)
  const char* pixFmt;
};

class OpenMatrix : public ::testing::TestWithParam<OpenCase> {};

}  // namespace

TEST_P(OpenMatrix, ReportsTypeTimesAndFirstFrame) {
  const OpenCase& c = GetParam();
  const std::string path = Media(c.file);
  ASSERT_FALSE(path.empty()) << "could not generate " << c.file;
  const std::string ref = std::string(c.reference)[0] == '=' ? path : TempDir() + "/" + c.reference;
  if (std::string(c.reference)[0] != '=') Media(c.reference);  // generated alongside when a generator exists

  RecordingListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
  ASSERT_EQ(obj.Play(nullptr), 1);
  ASSERT_TRUE(l.WaitFor([&] { return !l.frames.empty() && l.refFinished >= 0 && l.fileType >= 0; }));
  obj.Pause();
  {
    std::lock_guard<std::mutex> lk(l.m);
    EXPECT_EQ(l.fileType, c.fileType);
    EXPECT_FALSE(l.frameBeforeType);
    EXPECT_EQ(l.refFinished, 1);
    EXPECT_EQ(l.frameKind, 1);
    EXPECT_EQ(l.frames[0].width, 320);
    EXPECT_EQ(l.frames[0].height, 240);
    EXPECT_EQ(l.frames[0].frameNumber, 0);
    ASSERT_TRUE(l.timeDone);
    if (c.absolute) {
      const uint32_t start = static_cast<uint32_t>(LocalEpoch(2024, 5, 1, 12, 0, 0));
      EXPECT_EQ(l.timeStart, start);
      EXPECT_EQ(l.timeEnd, start + 10);
      EXPECT_EQ(obj.IsGetFileTimeInfo(), 1);
      EXPECT_EQ(obj.GetFileStartTime(), start);
    } else {
      EXPECT_EQ(l.timeStart, 0u);
      EXPECT_NEAR(l.timeEnd, 10u, 1u);
      EXPECT_EQ(obj.IsGetFileTimeInfo(), 0);
    }
  }
  EXPECT_NEAR(obj.GetFileLengthOfTime(), 10u, c.absolute ? 0u : 1u);
  MEDIA_INFO mi{};
  ASSERT_EQ(obj.GetMediaInfo(&mi), 1);
  EXPECT_EQ(mi.width, 320);
  EXPECT_EQ(mi.height, 240);
  EXPECT_EQ(mi.frameRate, 25);

  const std::vector<uint8_t> expected = ReferenceFirstFrame(ref, c.pixFmt);
  ASSERT_EQ(expected.size(), 320u * 240u * 3u / 2u);
  std::lock_guard<std::mutex> lk(l.m);
  ASSERT_EQ(l.firstFrame.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += l.firstFrame[i] != expected[i];
  EXPECT_EQ(differing, 0u) << "first picture differs from the reference decode";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, OpenMatrix,
    ::testing::Values(OpenCase{"h264.dav", kFileTypeDav, true, "h264.mp4", "yuv420p"},
                      OpenCase{"h264_noaudio.dav", kFileTypeDav, true, "noaudio.mkv", "yuv420p"},
                      OpenCase{"h265.dav", kFileTypeDav, true, "h265.mkv", "yuv420p"},
                      OpenCase{"mjpeg.dav", kFileTypeDav, true, "mjpeg.avi", "yuv420p"},
                      OpenCase{"alaw.dav", kFileTypeDav, true, "alaw.mkv", "yuv420p"},
                      OpenCase{"mulaw.dav", kFileTypeDav, true, "mulaw.mkv", "yuv420p"},
                      OpenCase{"h264.mp4", kFileTypeMp4, false, "=", "yuv420p"},
                      OpenCase{"h264.avi", kFileTypeAvi, false, "=", "yuv420p"},
                      OpenCase{"h264.mov", kFileTypeMov, false, "=", "yuv420p"},
                      OpenCase{"h264.flv", kFileTypeFlv, false, "=", "yuv420p"},
                      OpenCase{"h264.ts", kFileTypeMpegTs, false, "=", "yuv420p"},
                      OpenCase{"h264.mkv", kFileTypeMkv, false, "=", "yuv420p"},
                      OpenCase{"mpeg.ps", kFileTypeMpegPs, false, "=", "yuv420p"},
                      OpenCase{"wmv.asf", kFileTypeAsf, false, "=", "yuv420p"}),
    [](const ::testing::TestParamInfo<OpenCase>& p) {
      std::string n = p.param.file;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Open, ThumbnailProbeDeliversOneKindOnePictureAndTimes) {
  RecordingListener l;
  CMarlok obj(&l);
  ASSERT_EQ(obj.OpenThumbnails(Media("h264.dav").c_str()), 1);
  ASSERT_TRUE(l.WaitFor([&] { return l.thumbFrames > 0; }));
  obj.CloseThumbnails();
  std::lock_guard<std::mutex> lk(l.m);
  EXPECT_EQ(l.thumbKind, 1);
  EXPECT_EQ(l.thumbFrames, 1);
  const uint32_t start = static_cast<uint32_t>(LocalEpoch(2024, 5, 1, 12, 0, 0));
  EXPECT_EQ(l.thumbStart, start);
  EXPECT_EQ(l.thumbEnd, start + 10);
  EXPECT_TRUE(l.frames.empty());
}
