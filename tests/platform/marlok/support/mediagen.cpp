/*
 * Builds shell commands for ffmpeg and the davwrite tool, runs them, and reads their output back
 * as digests or luma planes. The command builders only return text and Run hands it to the shell,
 * so callers can join several steps and stop at the first that fails. FrameDigests and Lumas do
 * both themselves: each call writes a numbered file in the folder of TempDir, reads it with
 * ReadFile and cuts it up, and gives an empty list when the command fails.
 */
#include "mediagen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>

namespace mediagen {

namespace {

pid_t g_owner = 0;  // the process that made the folder

// Removes the folder when the test program exits (not when a child it forked
// for a death test does).
void RemoveTempDir()
{
    if (::getpid() != g_owner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(TempDir(), ignored);
}

}  // namespace

// Both statics are set up by the first call, and C++ makes threads that arrive meanwhile wait, so
// the folder is made and its removal registered once.
const std::string& TempDir()
{
    static const std::string dir = [] {
        const char* base = std::getenv("ORVANE_TEST_TMP");
        std::string root = base ? base : "/tmp";
        std::error_code made;
        std::filesystem::create_directories(root, made);
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        std::string d = root + "/media-" + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    // Registered once the path is made, so that it is still there at exit.
    static const bool removed = [] {
        g_owner = ::getpid();
        return std::atexit(RemoveTempDir) == 0;
    }();
    (void)removed;
    return dir;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Ffmpeg(const std::string& args, const std::string& out)
{
    // Only out is quoted here. The shell sees args as it stands, so paths in it need their own
    // quotes, and no path may hold a single quote.
    return "ffmpeg -nostdin -v error -y " + args + " '" + out + "'";
}

std::string TestClipArgs(int width, int height, int rate, int seconds)
{
    return "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds) +
           " -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p";
}

std::string Davwrite(const std::string& in, const std::string& out, const std::string& options, const char* start)
{
    return std::string("'") + DAVWRITE_PATH + "' --start '" + start + "' " + options + " '" + in + "' '" + out + "'";
}

int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t {};
    // mktime counts years from 1900 and months from 0, so May 2024 becomes 124 and 4.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // A negative value lets mktime find out whether daylight saving holds on that date; a fixed 0
    // would be an hour off in summer where clocks change.
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened gives no bytes, just as an empty one does.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Md5Hex(const unsigned char* bytes, size_t size)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, size, md, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first, so byte 0xA7 becomes "a7" and the 16 bytes of an MD5 become
        // 32 digits.
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

std::vector<std::string> FrameDigests(const std::string& path)
{
    // Atomic, so that calls from several threads get different output files.
    static std::atomic<int> k{0};
    const std::string out = TempDir() + "/digests" + std::to_string(++k) + ".txt";
    if (!Run("ffmpeg -nostdin -v error -y -i '" + path + "' -an -pix_fmt yuv420p -f framemd5 '" + out + "'"))
        return {};
    const std::vector<uint8_t> text = ReadFile(out);
    std::vector<std::string> digests;
    size_t from = 0;
    // Goes one step past the last byte, so that a last line without a newline is taken too.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n')
            continue;
        const std::string line(reinterpret_cast<const char*>(text.data()) + from, i - from);
        from = i + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // The digest is the last field of a line and may have padding before it: "0, 0, 0, 1,
        // 115200, ab12" gives "ab12".
        const size_t comma = line.rfind(',');
        if (comma != std::string::npos)
            digests.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
    }
    return digests;
}

std::vector<std::vector<uint8_t>> Lumas(const std::string& path, int width, int height)
{
    static std::atomic<int> k{0};
    const std::string out = TempDir() + "/lumas" + std::to_string(++k) + ".gray";
    // Passthrough keeps ffmpeg from repeating or dropping pictures to reach a steady rate, which
    // would shift the positions in the list.
    if (!Run("ffmpeg -nostdin -v error -y -i '" + path + "' -an -fps_mode passthrough -pix_fmt gray -f rawvideo '" + out + "'"))
        return {};
    const std::vector<uint8_t> bytes = ReadFile(out);
    // Raw planes are large (250 pictures of 320x240 take 19,200,000 bytes), so the file goes as
    // soon as it is read.
    std::remove(out.c_str());
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The zero test comes first because the remainder by zero is undefined. Bytes left over mean
    // that the pictures are not all width x height.
    if (plane == 0 || bytes.size() % plane != 0)
        return {};
    std::vector<std::vector<uint8_t>> lumas;
    for (size_t at = 0; at < bytes.size(); at += plane)
        lumas.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + plane));
    return lumas;
}

uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  // The file is pairs of a name and a number. rchar counts what read calls returned, also from the
  // page cache, so a cached file counts like any other.
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no read count in /proc/self/io";
  return 0;
}

}  // namespace mediagen
