// Audio output of one recording: resamples decoded audio to signed 16-bit
// stereo 48 kHz and plays it through ALSA on a thread of its own. Without a
// sound device (or before Start) samples are discarded.
// Threading: Push is called by the decoding thread; Start, Stop, SetVolume and
// Close by the controlling thread; the queue is guarded by m_lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct AVFrame;
struct SwrContext;

namespace MARLOK {

class CAudioOut {
 public:
  CAudioOut() = default;
  ~CAudioOut();
  CAudioOut(const CAudioOut&) = delete;
  CAudioOut& operator=(const CAudioOut&) = delete;

  void Start();
  void Stop();
  void Close() { Stop(); }
  void SetVolume(int percent);  // 0..100
  void Push(const AVFrame* frame);
  bool HasDevice();

 private:
  void Run();
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::deque<std::vector<int16_t>> m_queue;  // guarded by m_lock
  size_t m_queued = 0;                        // guarded by m_lock
  bool m_running = false;                     // guarded by m_lock
  bool m_device = false;                      // guarded by m_lock
  int m_volume = 100;                         // guarded by m_lock
  void* m_pcm = nullptr;                      // owned by the thread while running
  SwrContext* m_swr = nullptr;                // decoding thread only
  std::thread m_thread;
};

}  // namespace MARLOK
