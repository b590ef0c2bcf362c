// Record download jobs: sources, cut, temporary target, byte copy, move; the
// other job types go through the conversion engine.
//
// Lock order: g_jobsLock, then a job's lock; neither is held while calling
// the listener or joining a thread.
#include "marlok/recorddownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "base/sfcopyrange.h"
#include "base/sfoutputfile.h"
#include "convertengine.h"
#include "layerthread.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/recdisk.h"
#include "preadfull.h"
#include "recordjobs.h"
#include "recordwalker.h"

namespace MARLOK {

struct RecordJob {
  IFileSystemModuleListener* listener = nullptr;
  int job = 0;
  std::vector<std::string> sources;    // UTF-8
  std::vector<std::string> passwords;  // UTF-8, wiped at the end
  unsigned cutStart = 0, cutEnd = 0;
  // The byte ranges of the one source to take, in order (a cut from a play
  // window), instead of the records of cutStart..cutEnd.
  std::vector<std::pair<int64_t, int64_t>> records;
  int jobType = 0;
  std::string target;

  std::mutex lock;
  std::condition_variable wake;
  bool go = false;        // guarded by lock
  bool stop = false;      // guarded by lock
  bool finished = false;  // guarded by lock: the target is in place
  std::thread thread;     // joined under joinLock
  std::mutex joinLock;

  bool Stopped() {
    std::lock_guard<std::mutex> l(lock);
    return stop;
  }

  // A stop that came after the target was in place does not hide the end.
  bool Silenced() {
    std::lock_guard<std::mutex> l(lock);
    return stop && !finished;
  }

  void Finished() {
    std::lock_guard<std::mutex> l(lock);
    finished = true;
  }
};

namespace {

// Codes of the steps: 0 go on, else a final code of the job or kStepStopped.
constexpr int kStepOk = 0;
constexpr int kStepDiskGone = -1;
constexpr int kStepFailed = -2;
constexpr int kStepStopped = -100;

// One source's part of the job.
struct ConvertSource {
  int fd = -1;        // read-only, owned by the job
  uint64_t size = 0;  // file size
  // Byte ranges to copy, one after the other (each starts at a stream description).
  std::vector<CRecordWalker::ByteRange> ranges;
  std::string password;  // UTF-8; empty = none. Wiped by the job.
};

// Reports the bytes done of the total; kStepOk to go on, else the code to end with.
using ConvertProgress = std::function<int(uint64_t done, uint64_t total)>;

bool TypeTaken(int type) {
  return type == kConvertDav || type == kConvertAvi || type == kConvertAsf || type == kConvertMp4 ||
         type == kConvertTs || type == kConvertPs || type == kConvertFlv;
}

std::mutex g_jobsLock;
std::list<std::weak_ptr<RecordJob>> g_jobs;  // guarded by g_jobsLock

constexpr uint64_t kMinChunk = 64 * 1024;
constexpr uint64_t kMaxChunk = 8 * 1024 * 1024;
constexpr size_t kMaxSources = 4096;
constexpr auto kPresenceInterval = std::chrono::milliseconds(50);

std::string ToUtf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) return std::string(1, '\0');  // refused below
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      return std::string(1, '\0');
    }
  }
  return out;
}

void Wipe(std::string* s) {
  if (!s->empty()) OPENSSL_cleanse(&(*s)[0], s->size());
  s->clear();
}

struct OpenSource {
  int fd = -1;
  uint64_t size = 0;
  recdisk::DiskPtr disk;  // null for a local file
  std::shared_ptr<void> hold;
};

// Opens a source for reading: a recorder disk's program path (held against
// a format while *out lives), or a local regular file (opened without
// blocking, so that a FIFO never holds the job, then read blocking). False
// when it cannot be read; *gone when its disk went away. *out's descriptor
// is the caller's to close, on failure too.
bool OpenForReading(const std::string& path, OpenSource* out, bool* gone) {
  *gone = false;
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  bool local = false;
  out->fd = recdisk::OpenVirtual(path, &out->disk, gone, &local);
  if (!local) {
    if (out->fd < 0) return false;
    out->hold = recdisk::Hold(*out->disk);
    if (!out->hold) return false;  // being formatted
  } else {
    *gone = false;  // a local file has no disk to go
    out->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (out->fd < 0) return false;
    struct stat st {};
    if (::fstat(out->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    ::fcntl(out->fd, F_SETFL, 0);
  }
  struct stat st {};
  if (::fstat(out->fd, &st) != 0) return false;
  // A job asks the card again whether the file reads at all, as an open does.
  ForgetFileGone(st.st_dev, st.st_ino);
  out->size = static_cast<uint64_t>(st.st_size);
  return true;
}

// A failed read or copy: a gone disk answers EIO or ENODEV; any other error,
// and a source ending early (err 0), fails the job.
int IoFailure(int err) { return (err == EIO || err == ENODEV) ? kStepDiskGone : kStepFailed; }

// Reads n bytes at off through the page-passing read every reader of
// recordings takes (preadfull.h): a page a failing card cannot read is
// passed, counted in *unreadable (when given); any other error fails (*err),
// and so does a source ending early (*err 0).
bool ReadExact(int fd, uint64_t off, uint8_t* buf, size_t n, int* err, uint64_t* unreadable = nullptr) {
  uint64_t bad = 0;
  const ssize_t r = n == 0 ? 0 : PreadPassing(fd, buf, n, off, CZeroRunLook::kPage, &bad);
  if (unreadable) *unreadable += bad;
  if (r < 0) {
    *err = errno;
    return false;
  }
  return static_cast<size_t>(r) == n;
}

// Byte ranges of a ".dav" source covering [fromMs, toMs]: for each run of
// records that holds part of the range (recordwalker.h), in file order, from
// the stream description of the last key frame at or before fromMs (else of
// the run's first one) up to the stream description of the first key frame
// after toMs, else the end of the run: never another recording's records
// behind a reused file's end, after a clock set back, or across the zeros
// between two recordings, and every recording's part of the range (a run
// dated earlier after it included: the walk goes on over every run, in large
// blocks, up to the zeros a recorder stored ahead, which it does not read
// once the range is found). Walks record headers only, over damage and zeros
// as play does. kStepFailed when the range holds no picture of the file.
// Returns a job code.
int FindCutRange(int fd, uint64_t size, int64_t fromMs, int64_t toMs, std::vector<CRecordWalker::ByteRange>* ranges,
                 std::function<bool()> stop) {
  int err = 0;
  switch (CRecordWalker::CutRange(fd, size, fromMs, toMs, false, true, ranges, &err, std::move(stop))) {
    case CRecordWalker::Cut::Found:
      return kStepOk;
    case CRecordWalker::Cut::Nothing:
      return kStepFailed;
    case CRecordWalker::Cut::Stopped:
      return kStepStopped;
    case CRecordWalker::Cut::Error:
      break;
  }
  return err == 0 ? kStepFailed : IoFailure(err);
}

// False for targets that cannot be a file's name (a name longer than its
// folder takes is refused when the output is made).
bool NamesAFile(const std::string& target) {
  if (target.find('\0') != std::string::npos) return false;
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return !(base.empty() || base == "." || base == "..");
}

class JobRunner {
 public:
  explicit JobRunner(const std::shared_ptr<RecordJob>& job) : m_job(job) {}

  void Run() {
    const int code = RunSteps();
    Cleanup();
    if (code != kStepStopped) Report(code);
  }

 private:
  void Report(int value) {
    if (m_job->Silenced()) return;
    m_job->listener->OnDownloadPercent(m_job->job, value);
  }

  int RunSteps() {
    RecordJob& j = *m_job;
    if (j.sources.empty() || j.sources.size() > kMaxSources || !NamesAFile(j.target) || !TypeTaken(j.jobType) ||
        (j.cutStart == 0) != (j.cutEnd == 0) || j.cutStart > j.cutEnd ||
        (!j.records.empty() && j.sources.size() != 1) ||
        std::any_of(j.records.begin(), j.records.end(), [](const auto& r) { return r.first < 0 || r.first >= r.second; }))
      return kStepFailed;
    // Sources.
    for (const std::string& s : j.sources) {
      OpenSource src;
      bool gone = false;
      const bool opened = OpenForReading(s, &src, &gone);
      if (src.fd >= 0) m_sources.push_back(src);  // closed by Cleanup from here on
      if (!opened) return gone ? kStepDiskGone : kStepFailed;
    }
    // Cut.
    for (size_t i = 0; i < m_sources.size(); ++i) {
      ConvertSource c;
      c.fd = m_sources[i].fd;
      c.size = m_sources[i].size;
      if (!j.records.empty()) {
        // The records a play window's cut takes, as they stand in the file.
        for (const auto& r : j.records) {
          if (static_cast<uint64_t>(r.second) > c.size) return kStepFailed;  // the file is not the one cut
          c.ranges.push_back(CRecordWalker::ByteRange{static_cast<uint64_t>(r.first), static_cast<uint64_t>(r.second)});
        }
      } else if (j.cutStart != 0) {
        // Every record whose own time lies in the range, run by run.
        const int r = FindCutRange(c.fd, c.size, static_cast<int64_t>(j.cutStart) * 1000,
                                   static_cast<int64_t>(j.cutEnd) * 1000 + 999, &c.ranges,
                                   [&j] { return j.Stopped(); });
        if (r == kStepDiskGone || r == kStepStopped) return r;
        if (c.ranges.empty()) continue;  // this source holds nothing of the range
      } else {
        c.ranges.push_back(CRecordWalker::ByteRange{0, c.size});
      }
      if (i < j.passwords.size()) c.password = j.passwords[i];
      m_convert.push_back(std::move(c));
    }
    if (m_convert.empty()) return kStepFailed;
    for (const ConvertSource& c : m_convert)
      for (const CRecordWalker::ByteRange& r : c.ranges) m_total += r.end - r.begin;
    // Wait for the go.
    if (j.Stopped()) return kStepStopped;
    j.listener->FileRefDone();
    {
      std::unique_lock<std::mutex> l(j.lock);
      j.wake.wait(l, [&] { return j.go || j.stop; });
      if (j.stop) return kStepStopped;
    }
    if (int r = CheckPresence(); r != kStepOk) return r;
    if (j.jobType != kConvertDav) return Convert();
    // Target.
    if (int r = CreateTemporary(); r != kStepOk) return r;
    const ConvertProgress progress = [this](uint64_t done, uint64_t total) { return Progress(done, total); };
    int written = CopyBytes(progress);
    // A read that failed because the disk went away is the disk's failure.
    if (written == kStepFailed && CheckPresence() == kStepDiskGone) written = kStepDiskGone;
    if (written != kStepOk) return written;
    // The data on the medium first (it may take a while; a stop meanwhile
    // still leaves nothing), so that 100 is said of a file a pulled stick
    // keeps whole.
    if (!m_output.Flush()) return kStepFailed;
    // The stop and the move exclude each other: a job stopped first leaves
    // nothing, a file moved first is a job that ended, and says so.
    {
      std::lock_guard<std::mutex> l(j.lock);
      if (j.stop) return kStepStopped;
      if (!m_output.Commit()) return kStepFailed;  // never over an existing file
      j.finished = true;
    }
    // What could not be read, before the 100 that ends the job.
    if (m_unreadablePages > 0 && !j.Silenced())
      j.listener->OnConvertNote(j.job, "copied; " + std::to_string(m_unreadablePages * CZeroRunLook::kPage / 1024) +
                                           " KiB could not be read");
    return 100;
  }

  // Every other type: the conversion engine reads the opened sources (through
  // their descriptors, so a disk's record stays the one resolved beneath its
  // folder), writes its own temporary file and moves it into place. The stop
  // and the disk checks reach it through its stop flag.
  int Convert() {
    ConvertRequest req;
    for (ConvertSource& c : m_convert) {
      req.sources.push_back("/proc/self/fd/" + std::to_string(c.fd));
      req.passwords.push_back(c.password);
      Wipe(&c.password);
    }
    if (m_job->records.empty()) {
      req.cutStart = m_job->cutStart;
      req.cutEnd = m_job->cutEnd;
    } else {
      for (const CRecordWalker::ByteRange& r : m_convert.front().ranges) req.records.emplace_back(r.begin, r.end);
    }
    req.type = m_job->jobType;
    req.target = m_job->target;
    std::atomic<bool> stop{false};
    int ended = kStepOk;  // why the job asked the engine to stop
    const auto progress = [&](int percent) {
      if (percent < 0 || percent > 99 || ended != kStepOk) return;  // the final code is the result
      const int r = Progress(static_cast<uint64_t>(percent), 100);
      if (r != kStepOk) {
        ended = r;
        stop = true;
      }
    };
    ConvertReport report;
    const int code = RunConvertJob(&req, progress, &stop, &report);
    // The engine's file in place is a job that ended, whatever came after
    // its last look at the stop.
    if (code == kConvertDone) {
      m_job->Finished();
      std::string note = report.reencoded.empty() ? "remuxed" : "re-encoded:";
      for (size_t i = 0; i < report.reencoded.size(); ++i) note += (i ? ", " : " ") + report.reencoded[i];
      m_job->listener->OnConvertNote(m_job->job, note);
      return 100;
    }
    if (ended != kStepOk) return ended;
    if (code == kConvertProtected) return kConvertProtected;
    if (m_job->Stopped()) return kStepStopped;
    return CheckPresence() == kStepDiskGone ? kStepDiskGone : kStepFailed;
  }

  int CreateTemporary() {
    return m_output.Create(m_job->target, SF_SOFT_BASE::CSFOutputFile::Placement::kNew, 0644) ? kStepOk : kStepFailed;
  }

  int CheckPresence() {
    for (const OpenSource& s : m_sources)
      if (s.disk && !recdisk::StillPresent(*s.disk)) return kStepDiskGone;
    m_lastCheck = std::chrono::steady_clock::now();
    return kStepOk;
  }

  int Progress(uint64_t done, uint64_t total) {
    if (m_job->Stopped()) return kStepStopped;
    bool reported = false;
    if (total > 0) {
      const int pct = static_cast<int>(std::min<uint64_t>(99, done * 100 / total));
      if (pct > m_lastPercent) {
        m_lastPercent = pct;
        Report(pct);
        reported = true;
        if (m_job->Stopped()) return kStepStopped;
      }
    }
    // The disk is looked at after every report (the listener may have taken
    // a while) and at least every kPresenceInterval.
    if (reported || std::chrono::steady_clock::now() - m_lastCheck >= kPresenceInterval) return CheckPresence();
    return kStepOk;
  }

  int CopyBytes(const ConvertProgress& progress) {
    const uint64_t chunk = std::clamp<uint64_t>(m_total / 100, kMinChunk, kMaxChunk);
    uint64_t done = 0;
    std::vector<uint8_t> buffer;
    for (const ConvertSource& c : m_convert) {
      for (const CRecordWalker::ByteRange& range : c.ranges) {
        uint64_t off = range.begin;
        while (off < range.end) {
          const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, range.end - off));
          size_t moved = 0;
          while (moved < want) {
            const size_t len = want - moved;
            const uint64_t at = off + moved;
            if (!m_plainCopy) {
              off64_t in = static_cast<off64_t>(at);
              const ssize_t n = SF_SOFT_BASE::CopyFileRange(c.fd, &in, m_output.Fd(), nullptr, len);
              if (n > 0) {
                m_output.Advance(static_cast<uint64_t>(n));
                moved += static_cast<size_t>(n);
                continue;
              }
              if (n == 0) return kStepFailed;  // the source shrank
              const int err = errno;
              if (err == EINTR) continue;
              if (!SF_SOFT_BASE::CopyRangeUnsupported(err)) {
                if (err != EIO || CheckPresence() == kStepDiskGone) return KernelCopyFailure(c.fd, at, len, err);
                // An input or output error with the disk there: a page of the
                // source a failing card cannot read (this part goes through
                // the buffer, the page passed, as play passes it),
                // else the target's failure, which fails the job.
                if (buffer.empty()) buffer.resize(static_cast<size_t>(chunk));
                int readErr = 0;
                uint64_t unreadable = 0;
                if (!ReadExact(c.fd, at, buffer.data(), len, &readErr, &unreadable)) return IoFailure(readErr);
                if (unreadable == 0 || !m_output.Write(buffer.data(), len)) return kStepFailed;
                m_unreadablePages += unreadable;
                moved += len;
                continue;
              }
              // The kernel does not copy between the two files (a target on
              // another drive, a sandbox that refuses the call): this and every
              // later chunk go through the buffer, from the target's position
              // the kernel copy left.
              m_plainCopy = true;
            }
            if (buffer.empty()) buffer.resize(static_cast<size_t>(chunk));
            int err = 0;
            if (!ReadExact(c.fd, at, buffer.data(), len, &err, &m_unreadablePages)) return IoFailure(err);
            if (!m_output.Write(buffer.data(), len)) return kStepFailed;
            moved += len;
          }
          off += want;
          done += want;
          if (int r = progress(done, m_total); r != kStepOk) return r;
        }
      }
    }
    return kStepOk;
  }

  // A kernel copy that failed does not say which of its two files failed: an
  // input or output error is the source's only when the source cannot be
  // read there now; otherwise the target failed, which fails the job.
  int KernelCopyFailure(int fd, uint64_t at, size_t len, int err) {
    if (err != EIO && err != ENODEV) return kStepFailed;
    if (CheckPresence() == kStepDiskGone) return kStepDiskGone;
    uint8_t probe[4096];
    int readErr = 0;
    if (!ReadExact(fd, at, probe, std::min(len, sizeof(probe)), &readErr)) return IoFailure(readErr);
    return kStepFailed;
  }

  void Cleanup() {
    m_output.Abort();  // a file not committed goes
    for (ConvertSource& c : m_convert) Wipe(&c.password);
    for (OpenSource& s : m_sources)
      if (s.fd >= 0) ::close(s.fd);
    m_sources.clear();
  }

  std::shared_ptr<RecordJob> m_job;
  std::vector<OpenSource> m_sources;
  std::vector<ConvertSource> m_convert;
  uint64_t m_total = 0;
  int m_lastPercent = -1;
  SF_SOFT_BASE::CSFOutputFile m_output;
  bool m_plainCopy = false;
  uint64_t m_unreadablePages = 0;  // of the sources, passed by a byte copy
  std::chrono::steady_clock::time_point m_lastCheck;
};

void StopAndJoin(const std::shared_ptr<RecordJob>& job) {
  {
    std::lock_guard<std::mutex> l(job->lock);
    job->stop = true;
  }
  job->wake.notify_all();
  std::lock_guard<std::mutex> l(job->joinLock);
  if (job->thread.joinable()) {
    if (job->thread.get_id() == std::this_thread::get_id())
      job->thread.detach();
    else
      job->thread.join();
  }
}

std::vector<std::shared_ptr<RecordJob>> JobsOf(IFileSystemModuleListener* listener) {
  std::vector<std::shared_ptr<RecordJob>> out;
  std::lock_guard<std::mutex> l(g_jobsLock);
  for (auto it = g_jobs.begin(); it != g_jobs.end();) {
    std::shared_ptr<RecordJob> j = it->lock();
    if (!j) {
      it = g_jobs.erase(it);
      continue;
    }
    if (j->listener == listener) out.push_back(std::move(j));
    ++it;
  }
  return out;
}

}  // namespace

int FindRecordCutRange(const std::string& path, unsigned cutStart, unsigned cutEnd,
                       std::vector<std::pair<int64_t, int64_t>>* ranges, std::function<bool()> stop) {
  ranges->clear();
  if (path.empty() || path.find('\0') != std::string::npos || cutStart > cutEnd) return kErrBadArgument;
  OpenSource src;
  bool gone = false;
  int err = 0;
  int result = kErrFileOpen;
  if (OpenForReading(path, &src, &gone)) {
    const int fd = src.fd;
    const uint64_t size = src.size;
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kOwnHeadBytes)));
    if (!ReadExact(fd, 0, head.data(), head.size(), &err)) {
      result = err == 0 ? kErrUnknownFormat : kErrFileOpen;
    } else if (!OwnFormatHead(head.data(), head.size())) {
      result = kErrUnknownFormat;
    } else {
      std::vector<CRecordWalker::ByteRange> found;
      switch (CRecordWalker::CutRange(fd, size, static_cast<int64_t>(cutStart) * 1000,
                                      static_cast<int64_t>(cutEnd) * 1000 + 999, true, false, &found, &err,
                                      std::move(stop))) {
        case CRecordWalker::Cut::Found:
          for (const CRecordWalker::ByteRange& r : found)
            ranges->emplace_back(static_cast<int64_t>(r.begin), static_cast<int64_t>(r.end));
          result = kErrNone;
          break;
        case CRecordWalker::Cut::Nothing:
          result = kErrNoPicture;
          break;
        case CRecordWalker::Cut::Stopped:
          result = kErrStopped;
          break;
        case CRecordWalker::Cut::Error:
          result = kErrFileOpen;
          break;
      }
    }
  }
  if (src.fd >= 0) ::close(src.fd);
  return result;
}

int TimelineCutRanges(const std::string& path, const std::vector<std::pair<uint64_t, uint64_t>>& pieces,
                      std::vector<std::pair<int64_t, int64_t>>* ranges, std::function<bool()> stop) {
  ranges->clear();
  if (pieces.empty()) return kErrNoPicture;
  if (path.empty() || path.find('\0') != std::string::npos) return kErrBadArgument;
  OpenSource src;
  bool gone = false;
  if (!OpenForReading(path, &src, &gone)) {
    if (src.fd >= 0) ::close(src.fd);
    return kErrFileOpen;
  }
  int result = kErrNone;
  for (const auto& piece : pieces) {
    // From the piece's last picture on: the pictures of its group after it,
    // through the key frame after, within its run.
    CRecordWalker walker(src.fd, src.size, stop);
    walker.MoveTo(piece.second);
    uint64_t end = 0;
    uint32_t run = 0;
    bool first = true, pastLast = false;
    for (;;) {
      CRecordWalker::Record r;
      const CRecordWalker::Step step = walker.Next(&r);
      if (step == CRecordWalker::Step::End) {
        // Pages a failing card cannot read up to the end of the records (the
        // piece's last picture among them, read from a clean index): the
        // range runs to the records' end, as play and a copy of the whole
        // file pass them; its readable records are the cut's.
        if (walker.Unreadable() > 0) end = std::max(end, walker.RecordsEnd());
        break;
      }
      if (step == CRecordWalker::Step::Stopped) {
        result = kErrStopped;
        break;
      }
      if (step == CRecordWalker::Step::Error) {
        result = kErrFileOpen;
        break;
      }
      if (first) run = r.run;
      if (!first && r.run != run) break;
      first = false;
      const bool video = IsDavVideoType(r.header.type);
      end = r.End();
      if (video && pastLast && (r.header.flags & kDavFlagKey)) break;
      pastLast = pastLast || video;
    }
    if (result != kErrNone) break;
    if (end > piece.first) ranges->emplace_back(static_cast<int64_t>(piece.first), static_cast<int64_t>(end));
  }
  ::close(src.fd);
  if (result != kErrNone) ranges->clear();
  else if (ranges->empty()) result = kErrNoPicture;
  return result;
}

void ResumeJobs(IFileSystemModuleListener* listener) {
  for (const auto& j : JobsOf(listener)) {
    {
      std::lock_guard<std::mutex> l(j->lock);
      j->go = true;
    }
    j->wake.notify_all();
  }
}

unsigned StopJobs(IFileSystemModuleListener* listener) {
  unsigned n = 0;
  for (const auto& j : JobsOf(listener)) {
    StopAndJoin(j);
    ++n;
  }
  return n;
}

CRecordDownload::CRecordDownload(IFileSystemModuleListener* listener) : m_listener(listener) {}

CRecordDownload::~CRecordDownload() {
  if (m_job) StopAndJoin(m_job);
}

bool CRecordDownload::CutTimeRecordDownload(int job, std::vector<std::wstring> sources,
                                            std::vector<std::wstring> passwords, unsigned cutStart, unsigned cutEnd,
                                            int jobType, const char* target,
                                            std::vector<std::pair<int64_t, int64_t>> records) {
  if (!m_listener) return false;
  if (m_job) {  // one job per object
    m_listener->OnDownloadPercent(job, kStepFailed);
    return false;
  }
  auto j = std::make_shared<RecordJob>();
  j->listener = m_listener;
  j->job = job;
  for (const std::wstring& s : sources) j->sources.push_back(ToUtf8(s));
  for (std::wstring& p : passwords) {
    j->passwords.push_back(ToUtf8(p));
    if (!p.empty()) OPENSSL_cleanse(&p[0], p.size() * sizeof(wchar_t));
  }
  j->cutStart = cutStart;
  j->cutEnd = cutEnd;
  j->records = std::move(records);
  j->jobType = jobType;
  j->target = target ? target : "";
  {
    std::lock_guard<std::mutex> l(g_jobsLock);
    g_jobs.push_back(j);
  }
  m_job = j;
  std::lock_guard<std::mutex> l(j->joinLock);
  try {
    j->thread = StartLayerThread(kThreadDownload, [j] {
      JobRunner(j).Run();
      for (std::string& p : j->passwords) Wipe(&p);
    });
  } catch (const std::system_error&) {
    m_listener->OnDownloadPercent(job, kStepFailed);
    return false;
  }
  return true;
}

}  // namespace MARLOK
