// One record download (cut) job of the playback layer.
//
// CutTimeRecordDownload starts a job thread: it resolves the sources (program
// paths of recorder disks, or local files), prepares the cut, reports
// FileRefDone and waits until CFileSystemModule::DoDownload (or a stop), then
// writes the target: type 0 copies the ".dav" bytes (whole records, or the
// key-frame-aligned byte range covering [cutStart, cutEnd] in UTC seconds);
// types 1 AVI, 2 ASF, 5 MP4, 9 MPEG-TS, 10 MPEG-PS and 15 FLV go through the
// conversion engine, which copies the streams a container takes and
// re-encodes the others. Local sources of any format libavformat reads are
// converted whole (a cut needs the own format). The target is created under a
// temporary name in its folder and moved into place without replacing: an
// existing target is a failure. Each whole percent is reported at most once,
// 100 only after the move; the job ends with exactly one final code (100, -1
// disk gone, -2 failed, -3 protected without key) unless it is stopped, which
// removes the partial output and reports nothing more. Failure and -1 remove
// the partial output too.
//
// Threading: the object may be used from any one thread at a time; listener
// calls come on the job thread. The destructor stops and joins the job.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "marlok/filesystemmodule.h"

namespace MARLOK {

// The byte ranges [begin, end) of a recording of the own format at path (a
// local file or a recorder disk's program path) that an export of
// cutStart..cutEnd (UTC seconds, both included) copies or converts, one
// after the other, in file order: for each recording (run of records) that
// holds part of the range, its records, never another one's behind a reused
// file's end, across a clock set back or across zeros; from the group of the
// key frame at or before cutStart through the key frame after cutEnd, else
// to that recording's end. Returns a MarlokError: kErrNone, kErrNoPicture
// (the range holds no picture), kErrUnknownFormat (another container: its
// export takes the play index's key-frame positions), kErrFileOpen,
// kErrStopped (stop, which may be empty, asked to stop: it is asked between
// records and before every read of the look past zeros). *ranges: one byte
// range for each recording of the file that holds part of the range, in
// file order, up to the first that holds it: the walk ends at the key frame
// after the range there (whether the range holds footage is known then;
// later runs dated earlier are not walked).
// Reads the record headers up to the key frame after the range (or the end
// of the file where a recording ends inside the range), so it belongs on a
// worker thread of its own, never on a play thread nor one that serves the
// user. Thread-safe.
int FindRecordCutRange(const std::string& path, unsigned cutStart, unsigned cutEnd,
                       std::vector<std::pair<int64_t, int64_t>>* ranges, std::function<bool()> stop = {});

// The byte ranges [begin, end) of a recording of the own format at path that
// a cut from a play window copies or converts, one for each piece of play's
// index (CMarlok::GetTimelineCut: the offset of a key frame's group and of
// the range's last picture of the run, in file order): from the group on
// through the key frame after that picture, else to the end of its run of
// records (where unreadable pages run on to the end of the records, to that
// end: the copy passes them as unreadable). Nothing is looked up by time: only the records from each piece's
// last picture on are read. Returns a MarlokError: kErrNone, kErrNoPicture
// (no pieces), kErrFileOpen, kErrStopped (stop, which may be empty, asked
// between records). Blocks on the file: a worker thread's. Thread-safe.
int TimelineCutRanges(const std::string& path, const std::vector<std::pair<uint64_t, uint64_t>>& pieces,
                      std::vector<std::pair<int64_t, int64_t>>* ranges, std::function<bool()> stop = {});

struct RecordJob;

class CRecordDownload {
 public:
  explicit CRecordDownload(IFileSystemModuleListener* listener);
  ~CRecordDownload();
  CRecordDownload(const CRecordDownload&) = delete;
  CRecordDownload& operator=(const CRecordDownload&) = delete;

  // Starts the job; false (after reporting -2 on the calling thread) when it
  // cannot start. passwords: one per source (empty = none); the target is
  // UTF-8. Job types: 0 DAV, 1 AVI, 2 ASF, 5 MP4, 9 TS, 10 PS, 15 FLV;
  // others fail with -2. A range of recorder times (cutStart..cutEnd, UTC
  // seconds, both included) holds every record whose own time lies in it,
  // run by run in file order. records, when given, are the byte ranges of
  // the one source to take instead, in order (a cut from a play window:
  // TimelineCutRanges); the cut range then only names the job.
  bool CutTimeRecordDownload(int job, std::vector<std::wstring> sources, std::vector<std::wstring> passwords,
                             unsigned cutStart, unsigned cutEnd, int jobType, const char* target,
                             std::vector<std::pair<int64_t, int64_t>> records = {});

 private:
  IFileSystemModuleListener* m_listener;
  std::shared_ptr<RecordJob> m_job;
};

}  // namespace MARLOK
