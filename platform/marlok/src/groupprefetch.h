// Decodes the last frames of one key-frame group in the background, so that
// stepping or playing backward into that group finds them decoded: a group
// of 250 frames at 1080p takes about half a second to decode from its key
// frame, too long to wait for at the step that enters it.
//
// Threading: Request, Cancel, Take, Finished, Outstanding, Holds and the destructor
// are called by the decoding thread only. The job runs on a thread of its own
// with its own demuxer and decoder; what it shares (the job and its frames)
// is guarded by m_m. onDone is called on the job's thread, with m_m not
// held, each time a job's frames are ready; a caller may hold its own lock
// while it calls Outstanding (that lock before m_m), so long as onDone only
// takes it. The destructor cancels and joins. Reads go through the play's
// read meter when one is given (it outlives this object).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "demuxer.h"
#include "picture.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct SwsContext;

namespace MARLOK {

class CReadMeter;

class CGroupPrefetch {
 public:
  struct Job {
    uint64_t keyOffset = 0;   // where the group's key frame is read from
    int64_t keyTimeMs = 0;
    int64_t keyRecorderMs = 0;  // the key frame's recorder time (CDemuxer::SeekTo)
    int64_t loTimeMs = 0;     // frames kept: times in [lo, hi]
    int64_t hiTimeMs = 0;
    int64_t stopKeyTimeMs = INT64_MAX;  // reading stops at this key frame
    size_t wanted = 0;        // frames in [lo, hi]
    size_t decoded = 0;       // frames decoded for them, from the key frame on (at most)
  };

  // params is copied; threads as the decoder's (0 = FFmpeg's default).
  CGroupPrefetch(DemuxerOpener open, const AVCodecParameters* params, int threads, std::function<void()> onDone,
                 CReadMeter* reads = nullptr);
  ~CGroupPrefetch();
  CGroupPrefetch(const CGroupPrefetch&) = delete;
  CGroupPrefetch& operator=(const CGroupPrefetch&) = delete;

  // Starts decoding the group unless that group is the one being (or
  // already) decoded; a different job in progress is dropped.
  void Request(const Job& job);
  // Drops a job not finished yet (its thread stops at its next record); a
  // finished one stays to be taken.
  void Cancel();
  // The frames of the group whose key frame is at keyTimeMs, waiting for the
  // job to finish; false when no job for that group was requested.
  bool Take(int64_t keyTimeMs, std::map<int64_t, I420Ptr>* frames);
  // The job whose frames are ready and not taken yet, if there is one.
  bool Finished(Job* job);
  // The frames the job requested and not yet done decodes (0: none is).
  size_t Outstanding();
  // Whether a job for the group whose key frame is at keyTimeMs is requested,
  // running or finished and not taken; with timeMs, one whose frames take in
  // that time (a long group is read ahead in windows, two at a time).
  bool Holds(int64_t keyTimeMs, int64_t timeMs = INT64_MIN);

 private:
  void Main();
  void Run(const Job& job);

  const DemuxerOpener m_open;
  AVCodecParameters* m_params = nullptr;
  const int m_threads;
  const std::function<void()> m_onDone;
  CReadMeter* const m_reads;

  std::mutex m_m;
  std::condition_variable m_cv;
  // Guarded by m_m.
  bool m_quit = false;
  bool m_haveJob = false;   // a job is requested, running or finished
  bool m_running = false;   // the thread works on m_job
  bool m_done = false;      // m_frames holds m_job's result
  uint64_t m_serial = 0;    // bumped by each new request: cancels the old
  Job m_job;
  std::map<int64_t, I420Ptr> m_frames;

  // The job thread's own reader and decoder.
  uint64_t m_runSerial = 0;  // serial of the job being run
  std::unique_ptr<CDemuxer> m_demux;
  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  SwsContext* m_sws = nullptr;
  bool m_failed = false;

  std::thread m_thread;
};

}  // namespace MARLOK
