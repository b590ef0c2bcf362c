// Formatting, disk types, and paths that try to leave their disk; the
// help of the tools that make disks and recordings.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "diskfixture.h"
#include "marlok/marlok.h"
#include "marlok/recdisk.h"
#include "mediagen.h"
#include "zorbin_screenshot/recorderdiskfile.h"

using namespace diskfx;
using MARLOK::CFileSystemModule;
using MARLOK::CRecordDownload;

namespace {

class RecDiskFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TestDir();
    disks = root + "/disks";
    ::mkdir(disks.c_str(), 0755);
    paths = MakeDisk({"--name", "Disk_101", disks + "/d1", "--record",
                      "channel=0,type=1,file=" + Clip(160, 120, 2) + ",start=2024-05-01 12:00:00"});
    MakeDisk({"--name", "Disk_201", "--type", "1", disks + "/d2"});
    ASSERT_EQ(paths.size(), 1u);
    // Something outside the disk, reachable through links inside it.
    ::mkdir((root + "/outside").c_str(), 0755);
    mediagen::WriteFile(root + "/outside/canary.txt", std::string("alive"));
    const std::string part = disks + "/d1/mnt/Disk_101/part0";
    EXPECT_EQ(::symlink((root + "/outside").c_str(), (part + "/link").c_str()), 0);
    EXPECT_EQ(::symlink((root + "/outside/canary.txt").c_str(), (part + "/canary.dav").c_str()), 0);
    EXPECT_EQ(::symlink((root + "/outside").c_str(), (disks + "/d1/var").c_str()), 0);
    CFileSystemModule::SetDiskFolders({disks});
    CFileSystemModule::SetMountsRoot(root + "/no-mounts");
    ASSERT_EQ(m.InitDisk(), 2u);
  }
  std::string root, disks;
  std::vector<std::string> paths;
  Listener listener;
  CFileSystemModule m{&listener};
};

}  // namespace

TEST_F(RecDiskFormat, TypesAndRefusals) {
  EXPECT_EQ(m.GetDiskType(0), 0);
  EXPECT_EQ(m.GetDiskType(1), 1);
  EXPECT_EQ(m.GetDiskType(2), -1);
  EXPECT_EQ(m.FormatDisk(1), 2u);
  EXPECT_EQ(m.FormatDisk(2), 0u);
  // A descriptor changed since the scan.
  mediagen::WriteFile(disks + "/d1/RECDISK.INI", std::string("name=Disk_101\ntype=1\nlayout=0\npartitions=part0\n"));
  EXPECT_EQ(m.FormatDisk(0), 2u);
  ::unlink((disks + "/d1/RECDISK.INI").c_str());
  EXPECT_EQ(m.FormatDisk(0), 4u);
  EXPECT_TRUE(Exists(disks + "/d1" + paths[0]));
}

TEST_F(RecDiskFormat, RefusedWhileInUseThenRemovesOnlyTheRecordTrees) {
  // A play object holding the record.
  {
    MARLOK::IMarlokListener quiet;
    MARLOK::CMarlok player(&quiet);
    ASSERT_EQ(player.Open(paths[0].c_str(), nullptr), 1);
    EXPECT_EQ(m.FormatDisk(0), 3u);
    player.Close();
  }
  EXPECT_EQ(MARLOK::recdisk::HoldCount(*MARLOK::recdisk::DiskAt(0)), 0);
  // A job waiting to go on.
  {
    CRecordDownload job(&listener);
    job.CutTimeRecordDownload(1, {Wide(paths[0])}, {}, 0, 0, 0, (root + "/out.dav").c_str());
    listener.WaitFileRef();
    EXPECT_EQ(m.FormatDisk(0), 3u);
    m.RecordDownloadStop();
  }
  // A reader of the screenshot library holding a file.
  {
    void* lib = ::dlopen(SCREENSHOT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto create = reinterpret_cast<PLAY_CreateInstanceFn>(::dlsym(lib, "PLAY_CreateInstance"));
    ASSERT_NE(create, nullptr);
    void* p = nullptr;
    ASSERT_EQ(create(&kRecorderDiskFileIid, &p), 0);
    IRecorderDiskFile* reader = static_cast<IRecorderDiskFile*>(p);
    ASSERT_EQ(reader->Open(paths[0].c_str(), 1, 0), 1);
    EXPECT_EQ(m.FormatDisk(0), 3u);
    reader->Close();
    reader->Release();
    ::dlclose(lib);
  }
  ASSERT_EQ(m.FormatDisk(0), 1u);
  EXPECT_TRUE(Exists(disks + "/d1/RECDISK.INI"));
  EXPECT_FALSE(Exists(disks + "/d1/mnt"));
  EXPECT_FALSE(Exists(disks + "/d1/var"));  // the link itself goes, never what it points to
  EXPECT_EQ(Read(root + "/outside/canary.txt"), std::vector<uint8_t>({'a', 'l', 'i', 'v', 'e'}));
  EXPECT_TRUE(Exists(disks + "/d2/RECDISK.INI"));
  EXPECT_EQ(m.InitDisk(), 2u);
  unsigned count = 10;
  _FILE_INFO buf[10];
  EXPECT_EQ(m.FileListSearch(0, 0xFFFFFFFFu, &count, buf, 0xFFFFFFFFu, 0, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(List(root), (std::vector<std::string>{"disks", "outside"}));  // the stopped job left nothing
}

TEST_F(RecDiskFormat, TraversalTable) {
  const std::string part = "/mnt/Disk_101/part0";
  const std::vector<std::string> refused = {
      part + "/../../../../outside/canary.txt",
      part + "/link/canary.txt",          // a directory link out
      part + "/canary.dav",               // a file link out
      "/var/local/../../outside/canary.txt",
      "/var/local/canary.txt",            // var/ of the disk is a link out
      "/mnt/Disk_101/part0//2024-05-01",
      "/mnt/Disk_101/./part0",
      std::string("/mnt/Disk_101/part0\0/x", 22),
      "/mnt/Disk_101",
  };
  void* lib = ::dlopen(SCREENSHOT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto create = reinterpret_cast<PLAY_CreateInstanceFn>(::dlsym(lib, "PLAY_CreateInstance"));
  void* p = nullptr;
  ASSERT_EQ(create(&kRecorderDiskFileIid, &p), 0);
  IRecorderDiskFile* reader = static_cast<IRecorderDiskFile*>(p);
  MARLOK::IMarlokListener quiet;
  MARLOK::CMarlok player(&quiet);
  int job = 100;
  listener.onFileRef = [this] { m.DoDownload(); };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(reader->Open(path.c_str(), 1, 0), 0);
    reader->Close();
    EXPECT_NE(player.GetTimePicture(path.c_str(), 0), 1);
    EXPECT_EQ(player.Open(path.c_str(), nullptr), 0);
    CRecordDownload d(&listener);
    std::wstring w(path.begin(), path.end());
    d.CutTimeRecordDownload(job, {w}, {}, 0, 0, 0, (root + "/t.dav").c_str());
    EXPECT_LT(listener.WaitFinal(job), 0);
    ++job;
  }
  // The reader takes program paths only: an absolute path elsewhere is refused
  // (play objects and downloads take local files on purpose).
  EXPECT_EQ(reader->Open((root + "/outside/canary.txt").c_str(), 1, 0), 0);
  EXPECT_EQ(reader->Open(nullptr, 1, 0), 0);
  EXPECT_EQ(reader->Open(paths[0].c_str(), 1, 0), 1);
  reader->Release();  // releases the open file with it
  EXPECT_EQ(MARLOK::recdisk::HoldCount(*MARLOK::recdisk::DiskAt(0)), 0);
  ::dlclose(lib);
  EXPECT_EQ(player.GetTimePicture(paths[0].c_str(), 0), 1);
  EXPECT_FALSE(Exists(root + "/t.dav"));
  // Paths of no registered disk stay local paths.
  MARLOK::recdisk::DiskPtr disk;
  bool gone = true, local = false;
  for (const char* path : {"/mnt/usb/video.dav", "/mnt/Disk_901/part0/x.dav", "/var/local/nothing/here.dav", "/tmp/x"}) {
    EXPECT_EQ(MARLOK::recdisk::OpenVirtual(path, &disk, &gone, &local), -1);
    EXPECT_TRUE(local) << path;
    EXPECT_FALSE(gone) << path;
  }
}

TEST_F(RecDiskFormat, TheSearchFollowsNoLink) {
  // A linked date folder and a linked record file beside the real record.
  const std::string part = disks + "/d1/mnt/Disk_101/part0";
  ASSERT_EQ(::symlink("2024-05-01", (part + "/2024-05-03").c_str()), 0);
  const std::string real = disks + "/d1" + paths[0];
  const std::string leaf = real.substr(0, real.rfind('/'));
  ASSERT_EQ(::symlink(real.c_str(), (leaf + "/2.dav").c_str()), 0);
  unsigned count = 10;
  _FILE_INFO buf[10];
  ASSERT_EQ(m.FileListSearch(0, 0xFFFFFFFFu, &count, buf, 0xFFFFFFFFu, 0, 0xFFFFFFFFu), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(MARLOK::recdisk::ProgramPath(buf[0]), paths[0]);
}

// The test tools that make disks and recordings: help asked for is printed
// on standard output and ends with status 0, or with 1 when standard output
// cannot take it (a full disk); an error of usage ends with 2 and prints the
// usage on standard error, none on standard output.
TEST(RecDiskTools, HelpEndsWellAndUsageErrorsEndWithTwo) {
  const std::string davwrite = std::string("'") + DAVWRITE_PATH + "'";
  const std::string mkrecdisk = std::string("'") + MKRECDISK_PATH + "'";
  struct Case {
    std::string command;
    int exitCode;
    bool usageOnStandardOutput;
  } cases[] = {
      {davwrite + " --help", 0, true},
      {davwrite + " -h", 0, true},
      {davwrite + " --channel 3 --help", 0, true},
      {davwrite + " --bogus in.mp4 out.dav", 2, false},
      {davwrite, 2, false},
      {mkrecdisk + " --help", 0, true},
      {mkrecdisk + " -h", 0, true},
      {mkrecdisk + " --bogus", 2, false},
      {mkrecdisk, 2, false},
      {davwrite + " --help >/dev/full", 1, false},
      {mkrecdisk + " --help >/dev/full", 1, false},
  };
  for (const Case& c : cases) {
    FILE* out = ::popen((c.command + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(out, nullptr) << c.command;
    std::string printed;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) printed.append(buffer, n);
    const int rc = ::pclose(out);
    ASSERT_TRUE(WIFEXITED(rc)) << c.command;
    EXPECT_EQ(WEXITSTATUS(rc), c.exitCode) << c.command;
    EXPECT_EQ(printed.rfind("usage: ", 0) == 0, c.usageOnStandardOutput) << c.command << "\n" << printed;
  }
}
