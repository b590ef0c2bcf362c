// Pictures of the playback layer: contiguous I420 frames, their conversion
// from decoded frames, the picture adjustments and the picture files.
// Threading: free functions over caller-owned data; thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace MARLOK {

struct I420Frame {
  int width = 0;
  int height = 0;
  int64_t timeMs = 0;   // file timeline
  int frameNumber = 0;
  bool key = false;
  std::vector<uint8_t> data;  // Y w*h, U w*h/4, V w*h/4
};
using I420Ptr = std::shared_ptr<I420Frame>;

// Copies or converts a decoded frame into contiguous I420 (sizes rounded down
// to even). *sws caches the converter for other pixel formats.
bool ToI420(const AVFrame* frame, SwsContext** sws, I420Frame* out);

void RotateI420(I420Frame* f, int quarterTurns);  // clockwise
// 0..128 each, 64 neutral; all-neutral leaves the picture untouched.
void AdjustColour(I420Frame* f, int brightness, int contrast, int saturation, int hue);
void DenoiseI420(I420Frame* f, int level);  // level < 0: off

// Checks the I420 arguments and writes a picture file: type 0 BMP, else JPEG.
// Returns a MarlokError code.
int WritePicture(const std::string& path, const uint8_t* i420, size_t size, int width, int height, int type);

}  // namespace MARLOK
