// Record downloads: byte copies, conversions, cuts, and every way a job fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/sfcopyrange.h"
#include "demuxer.h"
#include "diskfixture.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/recdisk.h"
#include "marlok/recorddownload.h"
#include "mediagen.h"
#include "otherdevice.h"
#include "preadfull.h"
#include "zerorunlook.h"

using namespace diskfx;
using mediagen::BytesRead;
using MARLOK::CFileSystemModule;
using MARLOK::CRecordDownload;

namespace {

// ffmpeg decodes the whole file without a single error message.
bool DecodesCleanly(const std::string& path) {
  const std::string cmd = "ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof(buf), p)) text += buf;
  return ::pclose(p) == 0 && text.empty();
}

// A disk of three 2-second records, one 6-second record of a larger picture
// (several copy steps) and a password-protected record.
class RecDiskDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = FreshDir("download-disks");
    const std::string prot = mediagen::TempDir() + "/protected.dav";
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(Clip(160, 120, 2), prot, "--password secret", "2024-05-01 14:00:00")));
    s_small = MakeDisk({"--name", "Disk_101", "--segment", "2", s_root + "/d1", "--record",
                        "channel=0,type=1,file=" + Clip(160, 120, 6) + ",start=2024-05-01 12:00:00", "--record",
                        "channel=1,type=0,file=" + prot});
    s_big = MakeDisk({"--name", "Disk_201", s_root + "/d2", "--record",
                      "channel=0,type=1,file=" + Clip(480, 360, 6) + ",start=2024-05-01 13:00:00"});
    ASSERT_EQ(s_small.size(), 4u);
    ASSERT_EQ(s_big.size(), 1u);
  }
  void SetUp() override {
    CFileSystemModule::SetDiskFolders({s_root});
    CFileSystemModule::SetMountsRoot(s_root + "/no-mounts");
    ASSERT_EQ(m.InitDisk(), 2u);
    out = TestDir();
  }
  static std::string s_root;
  static std::vector<std::string> s_small, s_big;
  Listener listener;
  CFileSystemModule m{&listener};
  std::string out;
};
std::string RecDiskDownload::s_root;
std::vector<std::string> RecDiskDownload::s_small, RecDiskDownload::s_big;

}  // namespace

TEST_F(RecDiskDownload, DavCopiesAreByteIdenticalAndReportEachPercentOnce) {
  for (int i = 0; i < 3; ++i) {
    const std::string target = out + "/r" + std::to_string(i) + ".dav";
    ASSERT_EQ(Download(&m, &listener, {s_small[static_cast<size_t>(i)]}, target), 100);
    EXPECT_EQ(Read(target), Read(s_root + "/d1" + s_small[static_cast<size_t>(i)]));
  }
  const std::string big = out + "/big.dav";
  ASSERT_EQ(Download(&m, &listener, {s_big[0]}, big), 100);
  EXPECT_EQ(Read(big), Read(s_root + "/d2" + s_big[0]));
  // Percent values rise, each once; 100 comes last and once per job.
  std::map<int, std::vector<int>> byJob;
  for (const auto& e : listener.Events()) byJob[e.first].push_back(e.second);
  ASSERT_EQ(byJob.size(), 4u);
  for (const auto& j : byJob) {
    EXPECT_TRUE(std::is_sorted(j.second.begin(), j.second.end()));
    EXPECT_EQ(std::adjacent_find(j.second.begin(), j.second.end()), j.second.end());
    EXPECT_EQ(j.second.back(), 100);
  }
  EXPECT_GT(byJob.rbegin()->second.size(), 2u);  // the big record reports steps
  EXPECT_EQ(listener.FileRefs(), 4);
  // Nothing but the targets is left in the folder.
  EXPECT_EQ(List(out).size(), 4u);
}

// A target folder on another file system than the disk's (the usual case: a
// stick copied to the computer's drive): the kernel does not copy between
// them, so every copy step goes through the buffer. Whole records, a cut and
// the converted types write there the bytes they write beside the disk.
TEST_F(RecDiskDownload, TargetsOnAnotherFileSystemGetTheSameBytes) {
  std::string why;
  const std::string other = otherdevice::Folder(s_root, "recdisk-download", &why);
  if (other.empty()) GTEST_SKIP() << why;
  const std::vector<uint8_t> source = Read(s_root + "/d2" + s_big[0]);
  ASSERT_GT(source.size(), 3 * 64 * 1024u);  // several copy steps
  const unsigned from = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 13, 0, 1));
  const unsigned to = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 13, 0, 4));
  const struct {
    const char* name;
    int type;
    unsigned cutStart, cutEnd;
  } jobs[] = {{"whole.dav", 0, 0, 0}, {"cut.dav", 0, from, to}, {"whole.avi", 1, 0, 0}, {"whole.mp4", 5, 0, 0}};
  for (const auto& j : jobs) {
    SCOPED_TRACE(j.name);
    ASSERT_EQ(Download(&m, &listener, {s_big[0]}, out + "/" + j.name, j.type, j.cutStart, j.cutEnd), 100);
    ASSERT_EQ(Download(&m, &listener, {s_big[0]}, other + "/" + j.name, j.type, j.cutStart, j.cutEnd), 100);
    EXPECT_EQ(Read(other + "/" + j.name), Read(out + "/" + j.name));
  }
  EXPECT_EQ(Read(other + "/whole.dav"), source);
  EXPECT_GT(Read(other + "/cut.dav").size(), 2 * 64 * 1024u);
  EXPECT_EQ(List(other).size(), 4u);  // no temporary file left
}

// Every picture of a record decodes from its AVI and its MP4, by content, as
// players decode them (an MP4's edit list followed): the record's last one too.
// The kernel copy refused, as a sandbox whose system-call filter predates it
// answers (EPERM): whole records and a cut go through the buffer, the same
// bytes. The kernel copy failing on the target's side (EIO while the source
// reads well) fails the job (-2) and leaves nothing: the disk is not gone.
TEST_F(RecDiskDownload, KernelCopyRefusedOrFailingOnTheTarget) {
  static std::atomic<int> calls{0};
  static std::atomic<int> answer{EPERM};
  const SF_SOFT_BASE::CopyFileRangeCall failing = [](int, off64_t*, int, off64_t*, size_t, unsigned int) -> ssize_t {
    ++calls;
    errno = answer.load();
    return -1;
  };
  struct Reset {
    ~Reset() { SF_SOFT_BASE::SetCopyFileRangeCall(nullptr); }
  } reset;
  const unsigned from = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 13, 0, 1));
  const unsigned to = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 13, 0, 4));
  const std::string kernel = out + "/kernel";
  ASSERT_EQ(::mkdir(kernel.c_str(), 0755), 0);
  const struct {
    const char* name;
    unsigned cutStart, cutEnd;
  } jobs[] = {{"whole.dav", 0, 0}, {"cut.dav", from, to}};
  for (const auto& j : jobs) {
    SCOPED_TRACE(j.name);
    calls = 0;
    SF_SOFT_BASE::SetCopyFileRangeCall(failing);
    ASSERT_EQ(Download(&m, &listener, {s_big[0]}, out + "/" + j.name, 0, j.cutStart, j.cutEnd), 100);
    EXPECT_EQ(calls.load(), 1) << "the kernel copy is asked once per job";
    SF_SOFT_BASE::SetCopyFileRangeCall(nullptr);
    ASSERT_EQ(Download(&m, &listener, {s_big[0]}, kernel + "/" + j.name, 0, j.cutStart, j.cutEnd), 100);
    EXPECT_EQ(Read(out + "/" + j.name), Read(kernel + "/" + j.name));
  }
  EXPECT_EQ(Read(out + "/whole.dav"), Read(s_root + "/d2" + s_big[0]));
  answer = EIO;
  SF_SOFT_BASE::SetCopyFileRangeCall(failing);
  EXPECT_EQ(Download(&m, &listener, {s_big[0]}, out + "/eio.dav"), -2);
  EXPECT_EQ(Download(&m, &listener, {s_root + "/d2" + s_big[0]}, out + "/eio-local.dav"), -2);
  std::vector<std::string> left = List(out);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"cut.dav", "kernel", "whole.dav"}));
}

// One page of a record that a failing card cannot read (EIO: the kernel
// copy fails on it, and so does every read of it) is passed as play passes
// it: the DAV download holds every other byte and the page as bytes no
// reader takes for a record or for zeros, and its note tells how much
// could not be read; the MP4 conversion ends done;
// also where the page is the last of a copy chunk, which the kernel copy
// stops at. The same page failing as a pulled card's does (ENODEV) ends the
// job as the disk gone.
TEST_F(RecDiskDownload, AnUnreadablePageIsPassedAndAPulledCardEndsTheJob) {
  const std::vector<uint8_t> source = Read(s_root + "/d2" + s_big[0]);
  constexpr uint64_t kPage = MARLOK::CZeroRunLook::kPage;
  ASSERT_GT(source.size(), 4 * kPage);
  static uint64_t bad = 0;
  static std::atomic<int> failWith{EIO};
  MARLOK::CMarlok::SetFileReadHookForTest(
      [](uint64_t at, size_t size) { return at < bad + kPage && at + size > bad ? failWith.load() : 0; });
  // The kernel copy of a source with a bad page copies up to it and fails there.
  SF_SOFT_BASE::SetCopyFileRangeCall(
      [](int in, off64_t* inAt, int to, off64_t* toAt, size_t len, unsigned int flags) -> ssize_t {
        const uint64_t at = static_cast<uint64_t>(*inAt);
        if (at < bad + kPage && at + len > bad) {
          if (at >= bad) {
            errno = failWith.load();
            return -1;
          }
          len = static_cast<size_t>(bad - at);
        }
        return ::copy_file_range(in, inAt, to, toAt, len, flags);
      });
  struct Reset {
    ~Reset() {
      MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
      SF_SOFT_BASE::SetCopyFileRangeCall(nullptr);
    }
  } reset;
  // The copy's chunks: a hundredth of the file, 64 KiB at least.
  const uint64_t chunkEnd = 2 * std::max<uint64_t>(64 * 1024, source.size() / 100);
  ASSERT_LT(chunkEnd, source.size());
  int n = 0;
  for (const uint64_t page : {source.size() / 2 / kPage * kPage, (chunkEnd - 1) / kPage * kPage}) {
    SCOPED_TRACE(page);
    bad = page;
    const std::string name = out + "/passed" + std::to_string(++n);
    const size_t notes = listener.Notes().size();
    ASSERT_EQ(Download(&m, &listener, {s_big[0]}, name + ".dav"), 100);
    // The result says how much could not be read.
    const std::vector<std::string> said = listener.Notes();
    ASSERT_EQ(said.size(), notes + 1);
    EXPECT_EQ(said.back(), "copied; 4 KiB could not be read");
    std::vector<uint8_t> passed = source;
    std::fill_n(passed.begin() + static_cast<std::ptrdiff_t>(bad), std::min<uint64_t>(kPage, source.size() - bad),
                MARLOK::kUnreadableFill);
    EXPECT_TRUE(Read(name + ".dav") == passed);
    EXPECT_EQ(Download(&m, &listener, {s_big[0]}, name + ".mp4", 5), 100);
  }
  failWith = ENODEV;
  EXPECT_EQ(Download(&m, &listener, {s_big[0]}, out + "/gone.dav"), -1);
  EXPECT_EQ(Download(&m, &listener, {s_big[0]}, out + "/gone.mp4", 5), -2);
  failWith = EIO;
  std::vector<std::string> left = List(out);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"passed1.dav", "passed1.mp4", "passed2.dav", "passed2.mp4"}));
}

TEST_F(RecDiskDownload, AviAndMp4KeepEveryFrame) {
  const std::vector<uint8_t> source = Read(s_root + "/d1" + s_small[0]);
  const int frames = VideoRecords(source);
  ASSERT_GT(frames, 40);
  ASSERT_EQ(Download(&m, &listener, {s_small[0]}, out + "/a.avi", 1), 100);
  ASSERT_EQ(Download(&m, &listener, {s_small[0]}, out + "/a.mp4", 5), 100);
  EXPECT_EQ(ProbeFrames(out + "/a.avi"), frames);
  EXPECT_EQ(ProbeFrames(out + "/a.mp4"), frames);
  // Several sources make one file.
  const int both = frames + VideoRecords(Read(s_root + "/d1" + s_small[1]));
  ASSERT_EQ(Download(&m, &listener, {s_small[0], s_small[1]}, out + "/two.mp4", 5), 100);
  EXPECT_EQ(ProbeFrames(out + "/two.mp4"), both);
  // The disk's first records are the clip's first seconds.
  const std::vector<std::string> clip = mediagen::FrameDigests(Clip(160, 120, 6));
  ASSERT_GE(clip.size(), static_cast<size_t>(both));
  const auto first = [&](int n) { return std::vector<std::string>(clip.begin(), clip.begin() + n); };
  EXPECT_EQ(mediagen::FrameDigests(out + "/a.avi"), first(frames));
  EXPECT_EQ(mediagen::FrameDigests(out + "/a.mp4"), first(frames));
  EXPECT_EQ(mediagen::FrameDigests(out + "/two.mp4"), first(both));
}

TEST_F(RecDiskDownload, CutCopiesTheKeyFrameAlignedRange) {
  const std::vector<uint8_t> source = Read(s_root + "/d2" + s_big[0]);
  const unsigned from = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 13, 0, 2));
  const unsigned to = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 13, 0, 3));
  ASSERT_EQ(Download(&m, &listener, {s_big[0]}, out + "/cut.dav", 0, from, to), 100);
  const std::vector<uint8_t> cut = Read(out + "/cut.dav");
  ASSERT_FALSE(cut.empty());
  EXPECT_LT(cut.size(), source.size() / 2);
  // A byte range of the source, starting at a stream description at or
  // before the cut's start and holding its whole range.
  EXPECT_NE(std::search(source.begin(), source.end(), cut.begin(), cut.end()), source.end());
  MARLOK::DavRecordView rec;
  ASSERT_EQ(MARLOK::ParseDavRecord(cut.data(), cut.size(), &rec), MARLOK::DavParse::Ok);
  EXPECT_EQ(rec.header.type, MARLOK::kDavStreamDesc);
  EXPECT_LE(rec.header.timeMs, static_cast<int64_t>(from) * 1000);
  int64_t last = 0;
  for (size_t off = 0; off < cut.size();) {
    if (MARLOK::ParseDavRecord(cut.data() + off, cut.size() - off, &rec) != MARLOK::DavParse::Ok) break;
    last = rec.header.timeMs;
    off += rec.totalSize;
  }
  EXPECT_GE(last, static_cast<int64_t>(to) * 1000);
  // The same cut as MP4 holds fewer frames than the record: those of the
  // byte copy and the key frame after the end, which the conversion keeps.
  ASSERT_EQ(Download(&m, &listener, {s_big[0]}, out + "/cut.mp4", 5, from, to), 100);
  const int frames = ProbeFrames(out + "/cut.mp4");
  EXPECT_EQ(frames, VideoRecords(cut) + 1);
  // A range outside the record fails.
  EXPECT_EQ(Download(&m, &listener, {s_big[0]}, out + "/none.dav", 0, from + 3600, to + 3600), -2);
}

TEST_F(RecDiskDownload, FailuresEndWithOneCodeAndLeaveNothing) {
  const std::string existing = out + "/existing.dav";
  mediagen::WriteFile(existing, std::string("keep me"));
  EXPECT_EQ(Download(&m, &listener, {s_small[0]}, existing), -2);
  EXPECT_EQ(Read(existing), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  // A record missing on a present disk, another disk's name, a bad type.
  std::string missing = s_small[0];
  missing.replace(missing.rfind('/') + 1, std::string::npos, "99.dav");
  EXPECT_EQ(Download(&m, &listener, {missing}, out + "/m.dav"), -2);
  // A disk gone since the scan, at the start of the job.
  const std::string folder = s_root + "/d2";
  ASSERT_EQ(::rename(folder.c_str(), (folder + "-away").c_str()), 0);
  const int away = Download(&m, &listener, {s_big[0]}, out + "/g.dav");
  ASSERT_EQ(::rename((folder + "-away").c_str(), folder.c_str()), 0);
  EXPECT_EQ(away, -1);
  // A name no disk has is an ordinary local path, here a missing one.
  std::string unknown = s_small[0];
  unknown.replace(5, 8, "Disk_901");
  EXPECT_EQ(Download(&m, &listener, {unknown}, out + "/u.dav"), -2);
  EXPECT_EQ(Download(&m, &listener, {s_small[0]}, out + "/t.dav", 7), -2);
  EXPECT_EQ(Download(&m, &listener, {}, out + "/e.dav"), -2);
  EXPECT_EQ(Download(&m, &listener, {s_small[0]}, out + "/no-folder/x.dav"), -2);
  EXPECT_EQ(Download(&m, &listener, {s_small[0]}, ""), -2);
  EXPECT_EQ(List(out), std::vector<std::string>{"existing.dav"});
  for (const auto& e : listener.Events()) EXPECT_NE(e.second, 100);
}

TEST_F(RecDiskDownload, ProtectedRecordsNeedTheirKeyToConvert) {
  const std::string prot = s_small[3];
  EXPECT_EQ(Download(&m, &listener, {prot}, out + "/p.mp4", 5), -3);
  EXPECT_EQ(Download(&m, &listener, {prot}, out + "/w.mp4", 5, 0, 0, {"wrong"}), -3);
  EXPECT_EQ(List(out).size(), 0u);
  ASSERT_EQ(Download(&m, &listener, {prot}, out + "/p.dav", 0), 100);  // the copy keeps it protected
  ASSERT_EQ(Download(&m, &listener, {prot}, out + "/ok.mp4", 5, 0, 0, {"secret"}), 100);
  EXPECT_EQ(ProbeFrames(out + "/ok.mp4"), VideoRecords(Read(s_root + "/d1" + prot)));
}

TEST_F(RecDiskDownload, DiskRenamedMidDownloadIsGoneAndLeavesNoFile) {
  const std::string folder = s_root + "/d2";
  std::atomic<bool> renamed{false};
  listener.onPercent = [&](int, int percent) {
    if (percent > 0 && percent < 100 && !renamed.exchange(true)) {
      ASSERT_EQ(::rename(folder.c_str(), (folder + "-moved").c_str()), 0);
    }
  };
  const int code = Download(&m, &listener, {s_big[0]}, out + "/big.dav");
  if (renamed) {
    ASSERT_EQ(::rename((folder + "-moved").c_str(), folder.c_str()), 0);
  }
  EXPECT_TRUE(renamed);
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(List(out).empty());
}

TEST_F(RecDiskDownload, DiskFullFailsAndRemovesThePartialFile) {
  // In a child: a file-size limit below the record's size, SIGXFSZ ignored,
  // so writes fail with EFBIG as on a full disk.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = 100 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    Listener l;
    CFileSystemModule child(&l);
    const int code = Download(&child, &l, {s_big[0]}, out + "/full.dav");
    ::_exit(code == -2 && List(out).empty() ? 0 : 10 + (code < 0 ? -code : 9));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(List(out).empty());
}

TEST_F(RecDiskDownload, StopEndsWaitingAndRunningJobsWithoutLaterReports) {
  // Waiting for the go: nothing more after the stop, nothing written.
  {
    CRecordDownload job(&listener);
    job.CutTimeRecordDownload(1, {Wide(s_big[0])}, {}, 0, 0, 0, (out + "/w.dav").c_str());
    listener.WaitFileRef();
    EXPECT_EQ(m.RecordDownloadStop(), 1u);
    const size_t after = listener.Events().size();
    m.DoDownload();  // too late: the job is gone
    EXPECT_EQ(listener.Events().size(), after);
    EXPECT_TRUE(listener.Events().empty());
  }
  EXPECT_TRUE(List(out).empty());
  // Running: stopped at its first report, from another thread. Either the
  // job ended before the stop (a whole file and 100) or nothing is left.
  std::mutex lock;
  std::condition_variable cv;
  bool started = false;
  listener.onFileRef = [&] { m.DoDownload(); };
  listener.onPercent = [&](int, int) {
    std::lock_guard<std::mutex> l(lock);
    started = true;
    cv.notify_all();
  };
  CRecordDownload job(&listener);
  job.CutTimeRecordDownload(2, {Wide(s_big[0])}, {}, 0, 0, 0, (out + "/r.dav").c_str());
  {
    std::unique_lock<std::mutex> l(lock);
    cv.wait(l, [&] { return started; });
  }
  m.RecordDownloadStop();
  const std::vector<std::pair<int, int>> atStop = listener.Events();
  const bool finished = !atStop.empty() && atStop.back().second == 100;
  if (finished) {
    EXPECT_EQ(Read(out + "/r.dav"), Read(s_root + "/d2" + s_big[0]));
  } else {
    EXPECT_TRUE(List(out).empty());
  }
  for (const auto& e : atStop) EXPECT_GE(e.second, 0);
  EXPECT_EQ(listener.Events().size(), atStop.size());
}

TEST_F(RecDiskDownload, AStopRacingTheLastStepEitherFinishesOrLeavesNothing) {
  // The stop comes from another thread as the last percent before the end is
  // reported, while the job closes and moves its file: a file in place is a
  // job that ended, and it says 100; a job that says nothing more has left
  // nothing. Byte copies and a conversion.
  listener.onFileRef = [&] { m.DoDownload(); };
  std::mutex lock;
  std::condition_variable cv;
  int lastStep = -1;
  listener.onPercent = [&](int job, int percent) {
    if (percent >= 0 && percent < 99) return;
    std::lock_guard<std::mutex> l(lock);
    lastStep = job;
    cv.notify_all();
  };
  const std::string source = s_root + "/d1" + s_small[0];
  size_t kept = 0;
  for (int job = 1; job <= 24; ++job) {
    SCOPED_TRACE(job);
    const int type = job % 4 == 0 ? 5 : 0;
    const std::string target = out + "/s" + std::to_string(job) + (type == 5 ? ".mp4" : ".dav");
    std::thread stopper([&] {
      std::unique_lock<std::mutex> l(lock);
      cv.wait(l, [&] { return lastStep == job; });
      l.unlock();
      m.RecordDownloadStop();
    });
    {
      CRecordDownload download(&listener);
      ASSERT_TRUE(download.CutTimeRecordDownload(job, {Wide(s_small[0])}, {}, 0, 0, type, target.c_str()));
      stopper.join();
    }
    std::vector<int> said;
    for (const auto& e : listener.Events())
      if (e.first == job) said.push_back(e.second);
    ASSERT_FALSE(said.empty());
    const std::vector<std::string> left = List(out);
    if (said.back() == 100) {
      ++kept;
      if (type == 0) EXPECT_EQ(Read(target), Read(source));
      else EXPECT_GT(ProbeFrames(target), 40);
    } else {
      EXPECT_GE(said.back(), 0);
      EXPECT_EQ(std::count(left.begin(), left.end(), target.substr(out.size() + 1)), 0);
    }
    EXPECT_EQ(left.size(), kept) << "no temporary file is left";
  }
}

TEST_F(RecDiskDownload, ACallThatCannotStartReportsFailure) {
  CRecordDownload job(&listener);
  ASSERT_TRUE(job.CutTimeRecordDownload(5, {Wide(s_small[0])}, {}, 0, 0, 0, (out + "/a.dav").c_str()));
  listener.WaitFileRef();
  EXPECT_FALSE(job.CutTimeRecordDownload(6, {Wide(s_small[0])}, {}, 0, 0, 0, (out + "/b.dav").c_str()));
  EXPECT_EQ(listener.WaitFinal(6), -2);
  m.DoDownload();
  EXPECT_EQ(listener.WaitFinal(5), 100);
}

TEST_F(RecDiskDownload, LocalSourcesAndARescanDuringAJob) {
  const std::string local = s_root + "/d1" + s_small[1];
  ASSERT_EQ(Download(&m, &listener, {local}, out + "/local.dav"), 100);
  EXPECT_EQ(Read(out + "/local.dav"), Read(local));
  // A rescan while a job waits leaves the job and its disk alone.
  CRecordDownload job(&listener);
  listener.onFileRef = nullptr;
  job.CutTimeRecordDownload(77, {Wide(s_small[2])}, {}, 0, 0, 0, (out + "/later.dav").c_str());
  listener.WaitFileRef(2);
  CFileSystemModule::SetDiskFolders({});
  EXPECT_EQ(m.InitDisk(), 0u);
  m.DoDownload();
  EXPECT_EQ(listener.WaitFinal(77), 100);
  EXPECT_EQ(Read(out + "/later.dav"), Read(s_root + "/d1" + s_small[2]));
}

TEST_F(RecDiskDownload, EveryConversionTypeTakesDiskAndLocalSources) {
  // A local recording that is no ".dav" (the transcode job's input) converts
  // whole, its H.264 put into start-code form where the container needs it;
  // a cut of it is refused, as the engine cuts only the own format.
  const std::string clip = Clip(160, 120, 2);
  const int clipFrames = ProbeFrames(clip);
  ASSERT_GT(clipFrames, 0);
  ASSERT_EQ(Download(&m, &listener, {clip}, out + "/clip.mp4", 5), 100);
  EXPECT_EQ(ProbeFrames(out + "/clip.mp4"), clipFrames);
  for (const auto& t : std::vector<std::pair<int, std::string>>{{1, "avi"}, {9, "ts"}}) {
    const std::string target = out + "/clip." + t.second;
    ASSERT_EQ(Download(&m, &listener, {clip}, target, t.first), 100) << t.second;
    EXPECT_EQ(ProbeFrames(target), clipFrames) << t.second;
    EXPECT_TRUE(DecodesCleanly(target)) << t.second;
  }
  const unsigned from = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 12, 0, 1));
  EXPECT_EQ(Download(&m, &listener, {clip}, out + "/clip-cut.mp4", 5, from, from + 1), -2);
  // A disk record and the same record as a local file, into each container.
  const std::string local = s_root + "/d1" + s_small[0];
  const int frames = VideoRecords(Read(local));
  const struct {
    int type;
    const char* ext;
  } types[] = {{2, "asf"}, {9, "ts"}, {10, "mpg"}, {15, "flv"}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.type);
    const std::string a = out + "/disk." + t.ext, b = out + "/local." + t.ext;
    ASSERT_EQ(Download(&m, &listener, {s_small[0]}, a, t.type), 100);
    ASSERT_EQ(Download(&m, &listener, {local}, b, t.type), 100);
    EXPECT_EQ(ProbeFrames(a), frames);
    EXPECT_EQ(ProbeFrames(b), frames);
  }
  // No temporary file is left behind.
  EXPECT_EQ(List(out).size(), 11u);
}

// A cut after damage: a picture record zeroed whole, a megabyte of zeros or
// of other bytes where a record should begin, at 3 s of a 6 s recording,
// or 66 MiB of zeros written out at 1 s (play looks past them and finds the
// records after them), in a recording whose records end in the zeros a
// recorder allocates ahead (written out, a hole, or a hole read as written
// out). The cut of 4-5 s reads over the damage as play does: the DAV holds
// the recording's bytes from the stream description before 4 s to its last
// record, the MP4 every picture of them; neither reads the zeros whole.
TEST_F(RecDiskDownload, ACutAfterDamageReadsOverItAsPlayDoes) {
  const std::string clean = out + "/clean.dav";
  ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(Clip(480, 360, 6), clean, "", "2024-05-01 12:00:00")));
  const std::vector<uint8_t> bytes = Read(clean);
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  // Records: offset, size, type, key, time.
  struct Rec {
    size_t at, size;
    uint8_t type;
    bool key;
    int64_t ms;
  };
  std::vector<Rec> recs;
  for (size_t off = 0; off < bytes.size();) {
    MARLOK::DavRecordView r;
    ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + off, bytes.size() - off, &r), MARLOK::DavParse::Ok);
    recs.push_back({off, r.totalSize, r.header.type, (r.header.flags & MARLOK::kDavFlagKey) != 0,
                    r.header.timeMs - t0});
    off += r.totalSize;
  }
  auto find = [&](auto pred) {
    for (size_t i = 0; i < recs.size(); ++i)
      if (pred(recs[i])) return i;
    ADD_FAILURE() << "no such record";
    return size_t{0};
  };
  const size_t pAt3 = find([](const Rec& r) { return MARLOK::IsDavVideoType(r.type) && !r.key && r.ms > 3000; });
  const size_t pAt1 = find([](const Rec& r) { return MARLOK::IsDavVideoType(r.type) && !r.key && r.ms > 1000; });
  const size_t key4 = find([](const Rec& r) { return MARLOK::IsDavVideoType(r.type) && r.key && r.ms == 4000; });
  ASSERT_EQ(recs[key4 - 1].type, MARLOK::kDavStreamDesc);
  const std::vector<uint8_t> mib(1 << 20, 0);
  std::vector<uint8_t> other(1 << 20);
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i * 7 + 3 + (i >> 9));
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
  };
  const std::vector<Case> damages = {
      {"a picture zeroed", [&](std::vector<uint8_t>* b) {
         std::fill_n(b->begin() + static_cast<std::ptrdiff_t>(recs[pAt3].at), recs[pAt3].size, 0);
       }},
      {"1 MiB of zeros", [&](std::vector<uint8_t>* b) {
         b->insert(b->begin() + static_cast<std::ptrdiff_t>(recs[pAt3].at), mib.begin(), mib.end());
       }},
      {"1 MiB of other bytes", [&](std::vector<uint8_t>* b) {
         b->insert(b->begin() + static_cast<std::ptrdiff_t>(recs[pAt3].at), other.begin(), other.end());
       }},
      {"66 MiB of zeros at 1 s", [&](std::vector<uint8_t>* b) {
         b->insert(b->begin() + static_cast<std::ptrdiff_t>(recs[pAt1].at), size_t{66} << 20, 0);
       }},
  };
  const struct {
    const char* name;
    uint64_t zeros;
    bool written;
    bool mapped;  // the file system's map of the file's data is asked
  } tails[] = {{"no tail", 0, false, true},
               {"2 MiB written", 2u << 20, true, true},
               {"128 MiB written", 128u << 20, true, true},
               {"16 GiB hole", uint64_t{16} << 30, false, true},
               {"16 GiB hole read as written out", uint64_t{16} << 30, false, false}};
  const unsigned from = static_cast<unsigned>((t0 + 4000) / 1000), to = from + 1;
  const std::vector<std::string> clip = mediagen::FrameDigests(Clip(480, 360, 6));
  ASSERT_EQ(clip.size(), 150u);
  const std::vector<std::string> pictures(clip.begin() + 100, clip.end());  // 4.00 s to the last
  // The pictures the play reader reads from 4 s on.
  const auto playedFrom4s = [&](const std::string& path) {
    int err = 0;
    std::unique_ptr<MARLOK::CDemuxer> d = MARLOK::CDemuxer::Open(path, &err);
    size_t n = 0;
    for (MARLOK::DemuxPacket p; d && d->Read(&p) == 1; MARLOK::FreePacket(&p))
      n += p.kind == MARLOK::PacketKind::Video && p.rawTimeMs >= t0 + 4000 ? 1 : 0;
    return n;
  };
  int n = 0;
  for (const Case& d : damages) {
    std::vector<uint8_t> damaged = bytes;
    d.damage(&damaged);
    const size_t shift = damaged.size() - bytes.size();
    const std::vector<uint8_t> expected(damaged.begin() + static_cast<std::ptrdiff_t>(recs[key4 - 1].at + shift),
                                        damaged.end());
    for (const auto& t : tails) {
      if (shift > (64u << 20) && t.zeros > (64u << 20) && t.written) continue;  // zeros written out once will do
      SCOPED_TRACE(std::string(d.name) + ", " + t.name);
      const std::string src = out + "/src" + std::to_string(++n) + ".dav";
      std::vector<uint8_t> file = damaged;
      if (t.written) file.resize(file.size() + t.zeros, 0);
      mediagen::WriteFile(src, file);
      if (!t.written && t.zeros) {
        ASSERT_EQ(::truncate(src.c_str(), static_cast<off_t>(file.size() + t.zeros)), 0);
      }
      const std::string dav = src + ".cut.dav", mp4 = src + ".cut.mp4";
      MARLOK::CZeroRunLook::SetDataMapUsedForTest(t.mapped);
      // The zeros are read for a bounded stretch at most: beyond the records,
      // some megabytes for the looks past the runs; zeros the readers hold
      // as data (written out, or read as written out), inside the recording
      // or at its end, the look past them reads once.
      const uint64_t inside = shift > (64u << 20) ? shift : 0;
      const uint64_t look = inside + (t.written || !t.mapped ? t.zeros : 0);
      const uint64_t bound = 2 * (damaged.size() - inside) + (24u << 20) + look;
      uint64_t before = BytesRead();
      EXPECT_EQ(Download(&m, &listener, {src}, dav, 0, from, to), 100);
      EXPECT_LT(BytesRead() - before, bound);
      EXPECT_TRUE(Read(dav) == expected) << Read(dav).size() << " bytes, " << expected.size() << " expected";
      before = BytesRead();
      EXPECT_EQ(Download(&m, &listener, {src}, mp4, 5, from, to), 100);
      EXPECT_LT(BytesRead() - before, bound);
      EXPECT_EQ(playedFrom4s(src), pictures.size());
      MARLOK::CZeroRunLook::SetDataMapUsedForTest(true);
      EXPECT_EQ(mediagen::FrameDigests(mp4), pictures);
      ::unlink(src.c_str());
    }
  }
}

namespace {

// A recording's records as the cut tests place them: offset, size, type,
// key frame, time.
struct RecAt {
  size_t at, size;
  uint8_t type;
  bool key;
  int64_t ms;
};

std::vector<RecAt> RecordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<RecAt> recs;
  for (size_t off = 0; off < bytes.size();) {
    MARLOK::DavRecordView r;
    if (MARLOK::ParseDavRecord(bytes.data() + off, bytes.size() - off, &r) != MARLOK::DavParse::Ok) break;
    recs.push_back({off, r.totalSize, r.header.type, (r.header.flags & MARLOK::kDavFlagKey) != 0, r.header.timeMs});
    off += r.totalSize;
  }
  return recs;
}

// Offset of the stream description before the key frame at ms.
size_t GroupAt(const std::vector<RecAt>& recs, int64_t ms) {
  for (size_t i = 1; i < recs.size(); ++i)
    if (recs[i].key && recs[i].ms == ms && recs[i - 1].type == MARLOK::kDavStreamDesc) return recs[i - 1].at;
  ADD_FAILURE() << "no key frame at " << ms;
  return 0;
}

// The recording's records with their times moved by shiftMs from the record
// at `from` on (a recorder's clock set back), numbered as they stand.
std::vector<uint8_t> Retimed(const std::vector<uint8_t>& bytes, size_t from, int64_t shiftMs) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
  for (size_t off = from; off < bytes.size();) {
    MARLOK::DavRecordView r;
    EXPECT_EQ(MARLOK::ParseDavRecord(bytes.data() + off, bytes.size() - off, &r), MARLOK::DavParse::Ok);
    if (!r.payload) break;
    MARLOK::AppendDavRecord(&out, r.header.type, r.header.flags, r.header.sequence, r.header.timeMs + shiftMs,
                            r.payload, r.header.payloadLength);
    off += r.totalSize;
  }
  return out;
}

}  // namespace

// Where a cut's records run in a recorder file: the run of records that
// holds the range, never another recording's footage.
//  - A reused file: a 60 s recording from 12:00 written over the start of an
//    older 20 s one from 11:00, whose records stay behind its end, the first
//    of them cut off mid-record.
//  - The same with an older recording from 12:30, whose clock ran ahead:
//    its records follow the newer one's in time, numbered afresh.
//  - A clock set back an hour after 30 s of a recording: a cut before the
//    step and one after it.
//  - Two recordings with a megabyte of zeros between: a cut reaching the
//    first one's end stops there.
//  - A range whose records were zeroed holds nothing: the cut fails and
//    writes no file instead of saying it is done with the seconds before.
// A DAV holds exactly the bytes of its records; an MP4 exactly their
// pictures, from the key frame at or before the start through the key frame
// after the end (or the end of the recording).
TEST_F(RecDiskDownload, CutsTakeTheirRangeFromTheRunOfRecordsThatHoldsIt) {
  const std::string clip60 = Clip(160, 120, 60), clip20 = Clip(160, 120, 20);
  const std::string a = out + "/a.dav", b = out + "/b.dav", c = out + "/c.dav", d = out + "/d.dav";
  ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip60, a, "", "2024-05-01 12:00:00")));
  ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip20, b, "", "2024-05-01 11:00:00")));
  ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip20, c, "", "2024-05-01 12:00:30")));
  ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip20, d, "", "2024-05-01 12:30:00")));
  const std::vector<uint8_t> rec60 = Read(a), old20 = Read(b), later20 = Read(c), ahead20 = Read(d);
  const std::vector<RecAt> recs60 = RecordsOf(rec60), recs20 = RecordsOf(old20);
  const std::vector<std::string> pics60 = mediagen::FrameDigests(clip60), pics20 = mediagen::FrameDigests(clip20);
  ASSERT_EQ(pics60.size(), 1500u);
  ASSERT_EQ(pics20.size(), 500u);
  const int64_t noon = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  const auto at = [&](int s) { return static_cast<unsigned>(noon / 1000 + s); };
  const auto tail = [](const std::vector<uint8_t>& v, size_t from) {
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from), v.end());
  };
  const auto pictures = [](const std::vector<std::string>& p, size_t from, size_t to) {
    return std::vector<std::string>(p.begin() + static_cast<std::ptrdiff_t>(from),
                                    p.begin() + static_cast<std::ptrdiff_t>(to));
  };

  std::vector<uint8_t> reused = rec60;
  reused.insert(reused.end(), old20.begin() + 5000, old20.end());
  std::vector<uint8_t> reusedAhead = rec60;
  reusedAhead.insert(reusedAhead.end(), ahead20.begin() + 5000, ahead20.end());
  const std::vector<uint8_t> setBack = Retimed(rec60, GroupAt(recs60, noon + 30000), -3600 * 1000);
  std::vector<uint8_t> twoRecordings = Read(a);
  twoRecordings.resize(GroupAt(recs60, noon + 20000));  // 12:00:00 to 12:00:20
  twoRecordings.resize(twoRecordings.size() + (1u << 20), 0);
  twoRecordings.insert(twoRecordings.end(), later20.begin(), later20.end());
  std::vector<uint8_t> zeroed = rec60;
  std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(GroupAt(recs60, noon + 20000)),
            zeroed.begin() + static_cast<std::ptrdiff_t>(GroupAt(recs60, noon + 30000)), 0);
  ASSERT_NE(recs20.size(), 0u);

  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    int type;  // 0 DAV, 5 MP4
    unsigned from, to;
    int code;
    std::vector<uint8_t> dav;           // a DAV's bytes
    std::vector<std::string> pictures;  // an MP4's pictures
  };
  const auto slice = [](const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                v.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const auto join = [](auto first, const auto& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  const int64_t eleven = noon - 3600 * 1000;
  const std::vector<uint8_t> old10to13 = slice(old20, GroupAt(recs20, eleven + 10000), GroupAt(recs20, eleven + 13000));
  const std::vector<uint8_t> at25to30 = slice(rec60, GroupAt(recs60, noon + 25000), GroupAt(recs60, noon + 30000));
  const std::vector<uint8_t> at15to20 = slice(rec60, GroupAt(recs60, noon + 15000), GroupAt(recs60, noon + 20000));
  const std::vector<std::string> pics40to51 = pictures(pics60, 1000, 1276);
  const std::vector<Case> cases = {
      {"reused file, DAV 12:00:55-59", &reused, 0, at(55), at(59), 100, tail(rec60, GroupAt(recs60, noon + 55000)), {}},
      {"reused file, MP4 12:00:40-50", &reused, 5, at(40), at(50), 100, {}, pics40to51},
      {"reused file, DAV 11:00:10-12 of the older", &reused, 0, at(10 - 3600), at(12 - 3600), 100, old10to13, {}},
      {"reused file, older clock ahead, DAV 12:00:55-59", &reusedAhead, 0, at(55), at(59), 100,
       tail(rec60, GroupAt(recs60, noon + 55000)), {}},
      {"reused file, older clock ahead, MP4 12:00:50-59", &reusedAhead, 5, at(50), at(59), 100, {},
       pictures(pics60, 1250, 1500)},
      {"clock set back, MP4 12:00:10-20", &setBack, 5, at(10), at(20), 100, {}, pictures(pics60, 250, 526)},
      {"clock set back, MP4 11:00:40-50", &setBack, 5, at(40 - 3600), at(50 - 3600), 100, {}, pics40to51},
      {"clock set back, DAV 12:00:25-29", &setBack, 0, at(25), at(29), 100, at25to30, {}},
      {"two recordings, DAV 12:00:15-25", &twoRecordings, 0, at(15), at(25), 100, at15to20, {}},
      {"two recordings, MP4 12:00:15-25", &twoRecordings, 5, at(15), at(25), 100, {}, pictures(pics60, 375, 500)},
      // Over both recordings: each one's part, the second's from its first
      // key frame through the one after 12:00:31.999.
      {"two recordings, DAV 12:00:15-31", &twoRecordings, 0, at(15), at(31), 100,
       join(at15to20, slice(later20, 0, GroupAt(RecordsOf(later20), noon + 32000))), {}},
      {"two recordings, MP4 12:00:15-31", &twoRecordings, 5, at(15), at(31), 100, {},
       join(pictures(pics60, 375, 500), pictures(pics20, 0, 51))},
      // Recorder times whose second part a later run dated earlier holds:
      // every run's part, in file order.
      {"reused file, DAV 11:00:10-12:00:10", &reused, 0, at(10 - 3600), at(10), 100,
       join(slice(rec60, 0, GroupAt(recs60, noon + 11000)), tail(old20, GroupAt(recs20, eleven + 10000))), {}},
      {"clock set back, DAV 11:00:10-12:00:10", &setBack, 0, at(10 - 3600), at(10), 100,
       join(slice(setBack, 0, GroupAt(recs60, noon + 11000)), tail(setBack, GroupAt(recs60, noon + 30000))), {}},
      {"zeroed range, DAV 12:00:22-25", &zeroed, 0, at(22), at(25), -2, {}, {}},
      {"zeroed range, MP4 12:00:22-25", &zeroed, 5, at(22), at(25), -2, {}, {}},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string src = out + "/run" + std::to_string(++n) + ".dav";
    mediagen::WriteFile(src, *k.file);
    const std::string target = src + (k.type == 0 ? ".cut.dav" : ".cut.mp4");
    const int code = Download(&m, &listener, {src}, target, k.type, k.from, k.to);
    EXPECT_EQ(code, k.code);
    if (code != k.code) continue;
    if (k.code != 100) {
      EXPECT_FALSE(Exists(target));
    } else if (k.type == 0) {
      const std::vector<uint8_t> got = Read(target);
      EXPECT_TRUE(got == k.dav) << got.size() << " bytes, " << k.dav.size() << " expected";
    } else {
      const std::vector<std::string> got = mediagen::FrameDigests(target);
      EXPECT_TRUE(got == k.pictures) << got.size() << " pictures, " << k.pictures.size() << " expected";
    }
  }
}

// A record job of recorder times reads the records in large blocks and not
// the zeros a recorder stored ahead after them: the first 4 s of a 60 s
// recording followed by 64 MiB of stored zeros (a card's file system: no
// data map) take a few dozen read calls (a block of records, the look at
// where the data ends, the copy) and about the file's records, where a walk
// record by record read over 1,500 calls and every zero. The bytes written
// are those of the same job on the recording without its tail.
TEST_F(RecDiskDownload, ARangeOfRecorderTimesReadsNeitherRecordByRecordNorTheStoredTail) {
  const std::string path = out + "/tailed.dav";
  const std::string plain = out + "/plain.dav";
  ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(Clip(160, 120, 60), plain, "", "2024-05-01 12:00:00")));
  const std::vector<uint8_t> bytes = Read(plain);
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() + (64u << 20))), 0);  // read as stored zeros
  struct NoDataMap {
    NoDataMap() { MARLOK::CZeroRunLook::SetDataMapUsedForTest(false); }
    ~NoDataMap() {
      MARLOK::CZeroRunLook::SetDataMapUsedForTest(true);
      MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
    }
  } noMap;
  static std::atomic<uint64_t> read{0};
  MARLOK::CMarlok::SetFileReadHookForTest([](uint64_t, size_t size) {
    read += size;
    return 0;
  });
  const unsigned at = static_cast<unsigned>(mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0));
  const uint64_t calls = MARLOK::CMarlok::FileReadsForTest();
  ASSERT_EQ(Download(&m, &listener, {path}, out + "/first.dav", 0, at, at + 3), 100);
  EXPECT_LE(MARLOK::CMarlok::FileReadsForTest() - calls, 60u) << bytes.size() << " bytes of records";
  EXPECT_LE(read.load(), 2 * bytes.size() + (4u << 20)) << "the stored zeros were read";
  ASSERT_EQ(Download(&m, &listener, {plain}, out + "/plain_first.dav", 0, at, at + 3), 100);
  const std::vector<uint8_t> first = Read(out + "/first.dav");
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first == Read(out + "/plain_first.dav"));
}

// A cut's range near the start of a long recording is found from the records
// up to the key frame after it: the walk reads no further, and a stop asked
// of it ends it where it is. A range at the end reads the whole recording
// and gives the bytes up to its end; the range found early is the one the
// whole walk gives.
TEST_F(RecDiskDownload, ACutsRangeIsFoundFromTheRecordsUpToTheKeyFrameAfterIt) {
  const std::string path = out + "/long.dav";
  ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(Clip(160, 120, 60), path, "", "2024-05-01 12:00:00")));
  const std::vector<uint8_t> bytes = Read(path);
  const std::vector<RecAt> recs = RecordsOf(bytes);
  const int64_t noon = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  const unsigned at = static_cast<unsigned>(noon / 1000);
  // Through the key frame after the range: the record of the key frame of 12:00:05.
  size_t keyAfter = 0;
  for (const RecAt& r : recs)
    if (keyAfter == 0 && r.key && r.ms == noon + 5000) keyAfter = r.at + r.size;
  ASSERT_GT(keyAfter, 0u);

  std::vector<std::pair<int64_t, int64_t>> ranges;
  uint64_t reads = MARLOK::CMarlok::FileReadsForTest();
  ASSERT_EQ(MARLOK::FindRecordCutRange(path, at + 2, at + 4, &ranges), MARLOK::kErrNone);
  const uint64_t startReads = MARLOK::CMarlok::FileReadsForTest() - reads;
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first, static_cast<int64_t>(GroupAt(recs, noon + 2000)));
  EXPECT_EQ(ranges[0].second, static_cast<int64_t>(keyAfter));

  reads = MARLOK::CMarlok::FileReadsForTest();
  ASSERT_EQ(MARLOK::FindRecordCutRange(path, at + 55, at + 59, &ranges), MARLOK::kErrNone);
  const uint64_t endReads = MARLOK::CMarlok::FileReadsForTest() - reads;
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first, static_cast<int64_t>(GroupAt(recs, noon + 55000)));
  EXPECT_EQ(ranges[0].second, static_cast<int64_t>(bytes.size()));
  EXPECT_LT(startReads * 8, endReads) << "a range 2-4 s into 60 s walked on past it";

  // Stops: at once, and after a few records.
  EXPECT_EQ(MARLOK::FindRecordCutRange(path, at + 55, at + 59, &ranges, [] { return true; }), MARLOK::kErrStopped);
  int asked = 0;
  reads = MARLOK::CMarlok::FileReadsForTest();
  EXPECT_EQ(MARLOK::FindRecordCutRange(path, at + 55, at + 59, &ranges, [&asked] { return ++asked > 100; }),
            MARLOK::kErrStopped);
  EXPECT_LT((MARLOK::CMarlok::FileReadsForTest() - reads) * 8, endReads) << "the walk went on after its stop";
}
