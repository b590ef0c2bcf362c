// The lines of the libraries under the playback layer: the decoders' (and
// the rest of the decoder library's) and the sound library's. The layer
// takes them from both libraries and hands them to the host's sink, one
// complete line a call without its line end, at a bounded rate (see
// avlogbudget.h): "[FFmpeg] " and "[ALSA] " before the library's own text.
// Lines held back are counted, and their number handed over as a line of
// its own ("[FFmpeg] 12 messages left out") before the next line let
// through. With a sink set nothing of them goes to standard error.
//
// Threading: the sink is called on whatever thread the library logs from
// (decoding, audio, the GUI thread), one call at a time; it must not call
// back into the layer. SetLayerLogSink belongs at start-up, before the first
// recording is opened or sound is started.
#pragma once

namespace MARLOK {

using LayerLogSink = void (*)(const char* line);

// Installs the layer's handlers in both libraries and sends their lines to
// sink. Null: the libraries' lines go to their default output (standard
// error), the decoders' at the bounded rate.
void SetLayerLogSink(LayerLogSink sink);

}  // namespace MARLOK
