// The threads the playback layer starts: decoding, index scan and read-ahead
// of each open recording, audio output, download jobs and the stream
// converter. Each names itself (the names below, shown by the system and in
// the host's crash notes) and calls the host's thread-start hook on itself
// before any other work, so that the host can prepare every thread it did
// not start (its crash handler's signal stack) without the layer knowing
// what the host does.
//
// Threading: SetThreadStartHook may be called from any thread; threads that
// start after it returns call the new hook. Set it once at start-up, before
// the first recording is opened.
#pragma once

namespace MARLOK {

using ThreadStartHook = void (*)();

// The hook every layer thread calls first, on itself; null: none (the
// default).
void SetThreadStartHook(ThreadStartHook hook);

// Names of the layer's threads (at most 15 bytes, the system's limit).
inline constexpr char kThreadDecode[] = "layer-decode";
// Decoding of a recording opened only for its first picture (a card's
// thumbnail): short-lived, and told apart from a playing recording's.
inline constexpr char kThreadThumb[] = "layer-thumb";
inline constexpr char kThreadScan[] = "layer-scan";
// Shows a playing recording's last picture skipped as late while its
// decoding thread waits for a read.
inline constexpr char kThreadStandIn[] = "layer-standin";
inline constexpr char kThreadReadAhead[] = "layer-readahead";
inline constexpr char kThreadAudio[] = "layer-audio";
inline constexpr char kThreadDownload[] = "layer-download";
inline constexpr char kThreadConvert[] = "layer-convert";

}  // namespace MARLOK
