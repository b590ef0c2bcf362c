/*
 * Runs one decoding job at a time on a background thread that lives as long as the object. Request
 * stores a job and wakes Main, which copies it and lets Run decode without the lock; Take then
 * waits for the result and empties the slot. A serial number ties the two sides together: raising
 * it makes a running job stop and drop its frames. Reader and decoder belong to the job thread
 * until the destructor has joined it.
 */
#include "groupprefetch.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "demuxer.h"
#include "layerthread.h"
#include "readmeter.h"

namespace MARLOK {

CGroupPrefetch::CGroupPrefetch(DemuxerOpener open, const AVCodecParameters* params, int threads,
                               std::function<void()> onDone, CReadMeter* reads)
    : m_open(std::move(open)), m_threads(threads), m_onDone(std::move(onDone)), m_reads(reads) {
  m_params = avcodec_parameters_alloc();
  // If the copy fails, m_params ends up null: Run then opens nothing, and jobs finish without
  // frames.
  if (m_params && avcodec_parameters_copy(m_params, params) < 0) avcodec_parameters_free(&m_params);
  m_thread = StartLayerThread(kThreadReadAhead, [this] { Main(); });
}

CGroupPrefetch::~CGroupPrefetch() {
  {
    std::lock_guard<std::mutex> lk(m_m);
    m_quit = true;
    ++m_serial;
  }
  m_cv.notify_all();
  // The join comes before anything is freed, because Run uses the reader and decoder without
  // holding m_m.
  m_thread.join();
  m_demux.reset();
  avcodec_free_context(&m_ctx);
  av_frame_free(&m_frame);
  sws_freeContext(m_sws);
  avcodec_parameters_free(&m_params);
}

void CGroupPrefetch::Request(const Job& job) {
  {
    std::lock_guard<std::mutex> lk(m_m);
    // A window inside the present one needs no new job: with 1000 to 2000 held, 1200 to 1800
    // changes nothing, while 900 to 1800 replaces it.
    if (m_haveJob && m_job.keyTimeMs == job.keyTimeMs && m_job.loTimeMs <= job.loTimeMs &&
        m_job.hiTimeMs >= job.hiTimeMs)
      return;
    m_job = job;
    m_haveJob = true;
    m_done = false;
    m_frames.clear();
    ++m_serial;
  }
  m_cv.notify_all();
}

void CGroupPrefetch::Cancel() {
  std::lock_guard<std::mutex> lk(m_m);
  if (!m_haveJob || m_done) return;
  m_haveJob = false;
  m_frames.clear();
  ++m_serial;
}

bool CGroupPrefetch::Take(int64_t keyTimeMs, std::map<int64_t, I420Ptr>* frames) {
  std::unique_lock<std::mutex> lk(m_m);
  if (!m_haveJob || m_job.keyTimeMs != keyTimeMs) return false;
  m_cv.wait(lk, [&] { return m_done || m_quit; });
  if (!m_done) return false;
  // The swap brings the caller's former entries in here, so they are cleared next.
  frames->swap(m_frames);
  m_frames.clear();
  m_haveJob = false;
  m_done = false;
  return true;
}

bool CGroupPrefetch::Finished(Job* job) {
  std::lock_guard<std::mutex> lk(m_m);
  if (!m_haveJob || !m_done) return false;
  *job = m_job;
  return true;
}

size_t CGroupPrefetch::Outstanding() {
  std::lock_guard<std::mutex> lk(m_m);
  // A job whose decoded count is 0 still reports 1, since 0 means that none is outstanding.
  return m_haveJob && !m_done ? std::max<size_t>(1, m_job.decoded) : 0;
}

bool CGroupPrefetch::Holds(int64_t keyTimeMs, int64_t timeMs) {
  std::lock_guard<std::mutex> lk(m_m);
  return m_haveJob && m_job.keyTimeMs == keyTimeMs &&
         (timeMs == INT64_MIN || (m_job.loTimeMs <= timeMs && timeMs <= m_job.hiTimeMs));
}

void CGroupPrefetch::Main() {
  std::unique_lock<std::mutex> lk(m_m);
  uint64_t served = 0;
  for (;;) {
    m_cv.wait(lk, [&] { return m_quit || (m_haveJob && !m_done && m_serial != served); });
    if (m_quit) return;
    served = m_serial;
    const Job job = m_job;
    m_running = true;
    lk.unlock();
    Run(job);
    lk.lock();
    m_running = false;
  }
}

// Decodes from the key frame until the frames in [lo, hi] are in, as the
// decoding thread's own backward cache does. Reader and decoder are made at
// the first job and kept.
void CGroupPrefetch::Run(const Job& job) {
  uint64_t serial;
  {
    std::lock_guard<std::mutex> lk(m_m);
    serial = m_serial;
  }
  // The stop check is installed once and outlives this job, so it compares with this field and not
  // with a captured serial.
  m_runSerial = serial;
  auto cancelled = [&] {
    std::lock_guard<std::mutex> lk(m_m);
    return m_quit || m_serial != serial;
  };
  std::map<int64_t, I420Ptr> frames;
  if (!m_demux && m_params && !m_failed) {
    int err = 0;
    {
      // Quitting ends the open; a job replaced meanwhile does not (the
      // reader serves the next).
      const COpenStop stop([this] {
        std::lock_guard<std::mutex> lk(m_m);
        return m_quit;
      });
      m_demux = m_open(&err);
    }
    // A job replaced or dropped ends within the block being read, also
    // while the reader scans a stretch without records.
    if (m_demux) {
      m_demux->SetStopCheck([this] {
        std::lock_guard<std::mutex> lk(m_m);
        return m_quit || m_serial != m_runSerial;
      });
    }
    const AVCodec* codec = avcodec_find_decoder(m_params->codec_id);
    m_ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    m_frame = av_frame_alloc();
    bool ok = m_demux && m_ctx && m_frame && avcodec_parameters_to_context(m_ctx, m_params) >= 0;
    if (ok) {
      m_ctx->pkt_timebase = AVRational{1, 1000};
      m_ctx->thread_count = m_threads;
      UsePooledVideoBuffers(m_ctx);
      ok = avcodec_open2(m_ctx, codec, nullptr) >= 0;
    }
    if (!ok) {
      // Opening is not tried again: later jobs skip this block and finish empty. The contexts made
      // so far stay until the destructor frees them.
      m_failed = true;
      m_demux.reset();
    }
  }
  AVCodecContext* ctx = m_ctx;
  AVFrame* frame = m_frame;
  bool ok = m_demux != nullptr && m_demux->SeekTo(job.keyOffset, job.keyTimeMs, job.keyRecorderMs);
  // The decoder is kept between jobs. Without the flush it would refuse packets after the last
  // job's drain, or carry over pictures of another group.
  if (ok) avcodec_flush_buffers(ctx);
  CDemuxer* demux = m_demux.get();
  auto collect = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      const int64_t t = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
      // Frames before the window must be decoded because later ones may refer to them, but they
      // are not converted or kept.
      if (t >= job.loTimeMs && t <= job.hiTimeMs) {
        auto f = std::make_shared<I420Frame>();
        f->timeMs = t;
        f->key = frame->key_frame != 0;
        if (ToI420(frame, &m_sws, f.get())) frames[t] = std::move(f);
      }
      av_frame_unref(frame);
    }
  };
  DemuxPacket p;
  CWantedRun run(job.loTimeMs, job.hiTimeMs, job.wanted);
  auto read = [&] { return m_reads ? m_reads->Read(*demux, &p) : demux->Read(&p); };
  // The read stands last, so that no packet is fetched and left unfreed once another condition
  // ends the loop.
  while (ok && frames.size() < job.wanted && !run.AllSent() && read() > 0) {
    if (p.kind == PacketKind::Video) {
      // The break skips the FreePacket at the end of the loop, so this packet is freed here.
      if (p.key && p.timeMs >= job.stopKeyTimeMs) {
        FreePacket(&p);
        break;
      }
      run.Send(ctx, &p);
      collect();
    }
    FreePacket(&p);
    if (cancelled()) ok = false;
  }
  if (ok) {
    // A null packet makes the decoder hand out frames it still holds back for reordering or
    // threading; the window's last frames may be among them.
    avcodec_send_packet(ctx, nullptr);
    collect();
  }
  {
    std::lock_guard<std::mutex> lk(m_m);
    if (m_serial != serial || m_quit) return;  // replaced meanwhile
    m_frames = std::move(frames);
    // Also set when opening or seeking failed, with m_frames empty: Take then returns true with no
    // frames and does not wait on.
    m_done = true;
  }
  m_cv.notify_all();
  if (m_onDone) m_onDone();
}

}  // namespace MARLOK
