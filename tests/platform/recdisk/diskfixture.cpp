/*
 * Builds the folders, clips and disk contents that tests work on, reads back what a run produced,
 * and drives one download to its end. Media come from external commands and are kept under one
 * temp folder, where clips and the picture are reused between calls. Download ties the parts
 * together: it hooks the module to the listener's file reference callback, starts the job, then
 * sleeps until the listener has recorded a final percent for that job's id. The listener's events,
 * notes and counter share one mutex, so callbacks may arrive on other threads.
 */
#include "diskfixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "marlok/davformat.h"
#include "mediagen.h"

namespace diskfx {

std::string TestDir() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(t->test_suite_name()) + "." + t->name();
  // Parameterised tests have slashes in their names, and mkdir creates a single level:
  // "Sizes/Disk.Copy/0" becomes "Sizes_Disk.Copy_0".
  for (char& c : name)
    if (c == '/') c = '_';
  return FreshDir(name);
}

std::string FreshDir(const std::string& name) {
  const std::string dir = mediagen::TempDir() + "/" + name;
  // The name stands in single quotes for the shell, so it must not contain one itself.
  mediagen::Run("rm -rf '" + dir + "'");
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

std::string Clip(int width, int height, int seconds) {
  static std::mutex lock;
  static std::map<std::string, std::string> made;
  // Held while ffmpeg runs, so a second caller wanting the same clip waits for the finished file
  // instead of writing over it.
  std::lock_guard<std::mutex> l(lock);
  const std::string key = std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(seconds);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const std::string path = mediagen::TempDir() + "/clip-" + key + ".mp4";
  EXPECT_TRUE(mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(width, height, 25, seconds), path)));
  made[key] = path;
  return path;
}

std::string Jpeg() {
  static const std::string path = [] {
    const std::string p = mediagen::TempDir() + "/picture.jpg";
    EXPECT_TRUE(mediagen::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1", p)));
    return p;
  }();
  return path;
}

std::vector<std::string> MakeDisk(const std::vector<std::string>& args) {
  std::string cmd = std::string("'") + MKRECDISK_PATH + "'";
  // Quoting keeps spaces in an argument intact; an argument must not contain a single quote.
  for (const std::string& a : args) cmd += " '" + a + "'";
  std::vector<std::string> out;
  FILE* p = ::popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (!p) return out;
  char line[4096];
  while (std::fgets(line, sizeof(line), p)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    out.push_back(s);
  }
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return out;
}

std::string LocalFile(const std::string& diskFolder, const std::string& programPath) {
  return diskFolder + programPath;
}

std::vector<uint8_t> Read(const std::string& path) { return mediagen::ReadFile(path); }

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(path.c_str(), &st) == 0;
}

// Entries come in directory order, which is unspecified, so sort before comparing. A folder that
// cannot be opened gives an empty list, as an empty one does.
std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
  ::closedir(d);
  return out;
}

int VideoRecords(const std::vector<uint8_t>& dav) {
  int n = 0;
  size_t off = 0;
  while (off < dav.size()) {
    MARLOK::DavRecordView rec;
    // Counting ends at the first bytes that do not parse as a whole record, so a damaged or cut
    // file yields the count up to there.
    if (MARLOK::ParseDavRecord(dav.data() + off, dav.size() - off, &rec) != MARLOK::DavParse::Ok) break;
    if (MARLOK::IsDavVideoType(rec.header.type)) ++n;
    off += rec.totalSize;
  }
  return n;
}

namespace {

// The first line a command prints; false when it fails or prints nothing.
bool FirstLine(const std::string& cmd, std::string* line) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return false;
  char first[128] = {};
  const bool got = std::fgets(first, sizeof(first), p) != nullptr;
  // Read to the end: closing early can end the command with SIGPIPE mid-output.
  char rest[128];
  while (std::fgets(rest, sizeof(rest), p) != nullptr) {
  }
  const int rc = ::pclose(p);
  *line = first;
  return got && rc == 0;
}

}  // namespace

// Counts the packets of the first video stream without decoding them; -1 means ffprobe failed or
// printed nothing.
int ProbeFrames(const std::string& path) {
  std::string line;
  return FirstLine("ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets "
                   "-of csv=p=0 '" + path + "'", &line)
             ? std::atoi(line.c_str())
             : -1;
}

double ProbeDuration(const std::string& path) {
  std::string line;
  return FirstLine("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &line)
             ? std::atof(line.c_str())
             : -1;
}

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths and passwords only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void Listener::OnDownloadPercent(int job, int percent) {
  // Runs before the lock is taken, so the hook may call Events() without deadlock, and WaitFinal
  // cannot see this percent until the hook has returned.
  if (onPercent) onPercent(job, percent);
  std::lock_guard<std::mutex> l(m_lock);
  m_events.emplace_back(job, percent);
  m_cv.notify_all();
}

void Listener::OnConvertNote(int, const std::string& note) {
  std::lock_guard<std::mutex> l(m_lock);
  m_notes.push_back(note);
}

std::vector<std::string> Listener::Notes() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_notes;
}

void Listener::FileRefDone() {
  if (onFileRef) onFileRef();
  std::lock_guard<std::mutex> l(m_lock);
  ++m_fileRefs;
  m_cv.notify_all();
}

int Listener::WaitFinal(int job) {
  std::unique_lock<std::mutex> l(m_lock);
  int code = 0;
  m_cv.wait(l, [&] {
    // Searches the whole history, so a job that ended before the wait began is still found. With
    // events (1000, 40) and (1000, 100) the result is 100; a negative percent also ends the wait.
    // There is no timeout.
    for (const auto& e : m_events)
      if (e.first == job && (e.second < 0 || e.second >= 100)) {
        code = e.second;
        return true;
      }
    return false;
  });
  return code;
}

void Listener::WaitFileRef(int count) {
  std::unique_lock<std::mutex> l(m_lock);
  // The count is a total since the listener was created, not a number of further calls.
  m_cv.wait(l, [&] { return m_fileRefs >= count; });
}

std::vector<std::pair<int, int>> Listener::Events() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_events;
}

int Listener::FileRefs() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_fileRefs;
}

int Download(MARLOK::CFileSystemModule* module, Listener* listener, const std::vector<std::string>& sources,
             const std::string& target, int type, unsigned cutStart, unsigned cutEnd,
             const std::vector<std::string>& passwords) {
  // Replaces any hook set earlier and stays set after the return, so the module must outlive later
  // file reference callbacks on this listener.
  listener->onFileRef = [module] { module->DoDownload(); };
  MARLOK::CRecordDownload job(listener);
  std::vector<std::wstring> src, pw;
  for (const std::string& s : sources) src.push_back(Wide(s));
  for (const std::string& p : passwords) pw.push_back(Wide(p));
  static int next = 1000;
  // A fresh id per call keeps an earlier job's final event in a reused listener from ending this
  // wait at once.
  const int id = next++;
  job.CutTimeRecordDownload(id, src, pw, cutStart, cutEnd, type, target.c_str());
  return listener->WaitFinal(id);
}

}  // namespace diskfx
