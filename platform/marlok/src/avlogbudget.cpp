#include "avlogbudget.h"

extern "C" {
#include <libavutil/log.h>
}

#ifdef MARLOK_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "marlok/layerlog.h"

namespace MARLOK {

bool CAvLogBudget::Take(int64_t nowMs, uint64_t* leftOut) {
  *leftOut = 0;
  const int64_t second = nowMs / 1000;
  if (second != m_second) {
    m_second = second;
    m_used = 0;
    *leftOut = m_leftOut;
    m_leftOut = 0;
  }
  if (m_used >= kLinesPerSecond) {
    ++m_leftOut;
    return false;
  }
  ++m_used;
  return true;
}

namespace {

// Longest piece of a line kept while its end has not come.
constexpr size_t kPendingMax = 4096;

std::atomic<LayerLogSink> g_sink{nullptr};

// The one budget of both libraries, and the decoder library's line being
// put together (it may log a line in pieces).
struct LogState {
  std::mutex lock;
  CAvLogBudget budget;  // guarded by lock
  std::string pending;  // guarded by lock
  int printPrefix = 1;  // guarded by lock; the library's own flag
};

// Never destroyed: decoding threads may still log while the process exits.
LogState& State() {
  static LogState* const state = new LogState;
  return *state;
}

// "[component] " of a line of the decoder library: the names of the
// context that logs and of its parent, as the library's own prefix gives
// them, without their addresses in memory, which a log handed on should not
// carry.
std::string ComponentPrefix(void* avcl) {
  const AVClass* cls = avcl ? *static_cast<const AVClass* const*>(avcl) : nullptr;
  if (!cls) return std::string();
  std::string prefix;
  if (cls->parent_log_context_offset) {
    const AVClass* const* parent =
        *reinterpret_cast<const AVClass* const* const*>(static_cast<const char*>(avcl) + cls->parent_log_context_offset);
    if (parent && *parent && (*parent)->item_name)
      prefix += std::string("[") + (*parent)->item_name(const_cast<void*>(static_cast<const void*>(parent))) + "] ";
  }
  if (cls->item_name) prefix += std::string("[") + cls->item_name(avcl) + "] ";
  return prefix;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether a line of the library named by tag is let through now; the number
// held back before it is handed over first. Called with the lock held.
bool Take(LogState& state, LayerLogSink sink, const char* tag) {
  uint64_t leftOut = 0;
  const bool take = state.budget.Take(NowMs(), &leftOut);
  if (leftOut > 0) {
    const std::string line =
        std::string(tag) + std::to_string(static_cast<unsigned long long>(leftOut)) + " messages left out";
    if (sink)
      sink(line.c_str());
    else
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  return take;
}

void BudgetedLog(void* avcl, int level, const char* fmt, va_list vl) {
  if (level > av_log_get_level()) return;
  LogState& state = State();
  std::lock_guard<std::mutex> lk(state.lock);
  const LayerLogSink sink = g_sink.load();
  if (!Take(state, sink, "[FFmpeg] ")) return;
  if (!sink) {
    av_log_default_callback(avcl, level, fmt, vl);
    return;
  }
  char piece[1024];
  // The text alone; its prefix is put together here.
  if (state.printPrefix) state.pending += ComponentPrefix(avcl);
  av_log_format_line2(nullptr, level, fmt, vl, piece, sizeof piece, &state.printPrefix);
  state.pending += piece;
  size_t end = 0;
  while ((end = state.pending.find('\n')) != std::string::npos) {
    const std::string line = "[FFmpeg] " + state.pending.substr(0, end);
    state.pending.erase(0, end + 1);
    sink(line.c_str());
  }
  if (state.pending.size() > kPendingMax) {
    sink(("[FFmpeg] " + state.pending).c_str());
    state.pending.clear();
  }
}

#ifdef MARLOK_HAVE_ALSA
// The sound library's error handler: its place in its sources, the text and
// the reason for the error number, as its default handler writes them.
void AlsaLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  LogState& state = State();
  std::lock_guard<std::mutex> lk(state.lock);
  const LayerLogSink sink = g_sink.load();
  if (!sink || !Take(state, sink, "[ALSA] ")) return;
  char text[1024] = {};
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
  va_end(args);
  std::string out = std::string("[ALSA] ") + (file ? file : "?") + ':' + std::to_string(line) + ":(" +
                    (function ? function : "?") + ") " + text;
  if (err != 0) out += std::string(": ") + snd_strerror(err);
  sink(out.c_str());
}
#endif

}  // namespace

void InstallAvLogBudget() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(BudgetedLog); });
}

void SetLayerLogSink(LayerLogSink sink) {
  g_sink.store(sink);
  InstallAvLogBudget();
#ifdef MARLOK_HAVE_ALSA
  snd_lib_error_set_handler(sink ? &AlsaLog : nullptr);
#endif
}

}  // namespace MARLOK
