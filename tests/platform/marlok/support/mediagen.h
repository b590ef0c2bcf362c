// Generation of test recordings shared by the playback-layer and play-manager
// tests: a per-run temporary folder, the ffmpeg command for synthetic clips and
// the davwrite writer tool. Commands are built only from the tests' fixed
// parts and paths inside the temporary folder.
//
// Threading: the functions may be called from any thread; TempDir is made once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

// Folder of this run's generated files (under ORVANE_TEST_TMP, else /tmp).
const std::string& TempDir();
// Runs a shell command; true on exit 0.
bool Run(const std::string& command);
// The ffmpeg command writing `out` from `args`, quiet and overwriting.
std::string Ffmpeg(const std::string& args, const std::string& out);
// The ffmpeg arguments of a synthetic H.264 clip (GOP 25, yuv420p) without audio.
std::string TestClipArgs(int width, int height, int rate, int seconds);
// The davwrite command converting `in` to `out`, with extra options (may be empty).
std::string Davwrite(const std::string& in, const std::string& out, const std::string& options = std::string(),
                     const char* start = "2024-05-01 12:00:00");
// Local epoch seconds of a date and time.
int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s);
std::vector<uint8_t> ReadFile(const std::string& path);
// The MD5 of bytes in lower-case hex (as the ffmpeg command writes a
// picture's); empty when it cannot be made.
std::string Md5Hex(const unsigned char* bytes, size_t size);
// The MD5 of every picture of a file as the ffmpeg command decodes it, in
// display order, as contiguous I420; empty when it cannot be decoded.
std::vector<std::string> FrameDigests(const std::string& path);
// The luma plane (width x height bytes) of every picture of a file as the
// ffmpeg command decodes it, in display order; empty when it cannot be
// decoded or a picture is of another size.
std::vector<std::vector<uint8_t>> Lumas(const std::string& path, int width, int height);
// Bytes this process has read from files so far (its threads' reads
// included); a test failure when the count cannot be read.
uint64_t BytesRead();
void WriteFile(const std::string& path, const std::string& text);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace mediagen
