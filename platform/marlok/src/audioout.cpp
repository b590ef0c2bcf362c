/*
 * Passes sound from the decoding thread to an ALSA device through a bounded queue of sample
 * blocks. Push resamples a frame, scales it by the volume and queues it; Run, on the thread Start
 * makes once a device opens, takes the blocks in order and writes them. Stop empties the queue,
 * joins that thread and closes the device, after which Start may open it again.
 */
#include "audioout.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#ifdef MARLOK_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>

#include "layerthread.h"

namespace MARLOK {
namespace {
constexpr int kRate = 48000;
// Counts single 16-bit values, not stereo pairs: 48000 * 2 channels * 2 seconds = 192000.
constexpr size_t kMaxQueued = kRate * 2 * 2;  // two seconds of stereo samples
}  // namespace

CAudioOut::~CAudioOut() {
  Stop();
  swr_free(&m_swr);
}

void CAudioOut::Start() {
  std::lock_guard<std::mutex> lk(m_lock);
  if (m_running) return;
  m_running = true;
  m_device = false;
#ifdef MARLOK_HAVE_ALSA
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0) {
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kRate, 1, 200000) == 0) {
      m_pcm = pcm;
      m_device = true;
    } else {
      snd_pcm_close(pcm);
    }
  }
#endif
  // Started after m_pcm is set, since Run reads the handle once, without the lock.
  if (m_device) m_thread = StartLayerThread(kThreadAudio, [this] { Run(); });
}

void CAudioOut::Stop() {
  {
    std::lock_guard<std::mutex> lk(m_lock);
    if (!m_running) return;
    m_running = false;
    m_queue.clear();
    m_queued = 0;
  }
  m_cv.notify_all();
  // The lock is released by now: Run needs it to see m_running false. Closing the device waits for
  // the join, as Run may still be writing a block to it.
  if (m_thread.joinable()) m_thread.join();
#ifdef MARLOK_HAVE_ALSA
  if (m_pcm) snd_pcm_close(static_cast<snd_pcm_t*>(m_pcm));
#endif
  m_pcm = nullptr;
}

bool CAudioOut::HasDevice() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_device;
}

void CAudioOut::SetVolume(int percent) {
  std::lock_guard<std::mutex> lk(m_lock);
  m_volume = std::clamp(percent, 0, 100);
}

void CAudioOut::Push(const AVFrame* frame) {
  {
    std::lock_guard<std::mutex> lk(m_lock);
    if (!m_running || !m_device) return;  // no device: discard
  }
  if (!m_swr) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inLayout{};
    if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0) return;
    if (swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_S16, kRate, &inLayout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(m_swr) < 0) {
      av_channel_layout_uninit(&inLayout);
      swr_free(&m_swr);
      return;
    }
    av_channel_layout_uninit(&inLayout);
  }
  // An upper bound per channel, including samples the resampler still holds; the buffer takes
  // twice that for stereo.
  const int outMax = swr_get_out_samples(m_swr, frame->nb_samples);
  if (outMax <= 0) return;
  std::vector<int16_t> out(static_cast<size_t>(outMax) * 2);
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const int n = swr_convert(m_swr, dst, outMax, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (n <= 0) return;
  out.resize(static_cast<size_t>(n) * 2);
  {
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_queued + out.size() > kMaxQueued) return;  // the device fell behind: drop
    // Scaled when queued, so a new volume leaves blocks already waiting unchanged. At 50 percent,
    // -20000 becomes -10000.
    for (int16_t& s : out) s = static_cast<int16_t>(s * m_volume / 100);
    m_queued += out.size();
    m_queue.push_back(std::move(out));
  }
  m_cv.notify_all();
}

void CAudioOut::Run() {
#ifdef MARLOK_HAVE_ALSA
  auto* pcm = static_cast<snd_pcm_t*>(m_pcm);
  for (;;) {
    std::vector<int16_t> block;
    {
      std::unique_lock<std::mutex> lk(m_lock);
      m_cv.wait(lk, [&] { return !m_running || !m_queue.empty(); });
      if (!m_running) return;
      block = std::move(m_queue.front());
      m_queue.pop_front();
      m_queued -= block.size();
    }
    snd_pcm_uframes_t left = block.size() / 2;
    const int16_t* p = block.data();
    while (left > 0) {
      const snd_pcm_sframes_t w = snd_pcm_writei(pcm, p, left);
      if (w < 0) {
        // After an underrun or suspend that ALSA recovers from, the same samples are written
        // again; otherwise the rest of this block is dropped.
        if (snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0) break;
        continue;
      }
      left -= static_cast<snd_pcm_uframes_t>(w);
      // w counts stereo pairs, p steps over single values: 480 written moves p by 960.
      p += w * 2;
    }
  }
#endif
}

}  // namespace MARLOK
