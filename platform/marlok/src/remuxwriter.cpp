#include "remuxwriter.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace MARLOK {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes through our own descriptor so every write error is seen.
template <typename S>
int WritePacketCb(void* opaque, uint8_t* buf, int size) {
  S* sink = static_cast<S*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(sink->fd, buf + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
    done += static_cast<int>(n);
  }
  return size;
}

template <typename S>
int64_t SeekCb(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<S*>(opaque)->fd;
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t r = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : static_cast<int64_t>(r);
}

}  // namespace

bool OutputTargetUsable(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.size() >= 4096) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
  const std::string dir = FolderOf(path);
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link never replaces.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

int CreateTempBeside(const std::string& target, std::string* tempPath) {
  const std::string dir = FolderOf(target);
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(rd()));
    const std::string path = dir + "/." + base + ".part-" + suffix;
    // The usual file mode (0666 less the umask), made only when the name is free.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *tempPath = path;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

CRemuxWriter::~CRemuxWriter() { Abort(); }

bool CRemuxWriter::Open(const std::string& target, const char* format) {
  Abort();
  if (!OutputTargetUsable(target)) return false;
  if (avformat_alloc_output_context2(&m_fmt, nullptr, format, nullptr) < 0 || !m_fmt) {
    m_fmt = nullptr;
    return false;
  }
  m_sink.fd = CreateTempBeside(target, &m_temp);
  if (m_sink.fd < 0) {
    avformat_free_context(m_fmt);
    m_fmt = nullptr;
    return false;
  }
  m_target = target;
  // Large writes: a few system calls per megabyte.
  const int bufSize = 1 << 20;
  uint8_t* buf = static_cast<uint8_t*>(av_malloc(bufSize));
  m_fmt->pb = buf ? avio_alloc_context(buf, bufSize, 1, &m_sink, nullptr, WritePacketCb<Sink>, SeekCb<Sink>) : nullptr;
  if (!m_fmt->pb) {
    av_free(buf);
    Abort();
    return false;
  }
  m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  // No flush after every packet (the muxer's default for a context of our
  // own): the buffer goes out only when full, not in a write per packet.
  m_fmt->flush_packets = 0;
  return true;
}

int CRemuxWriter::AddStream(const AVCodecParameters* par, AVRational timeBase) {
  if (!m_fmt || m_headerDone) return -1;
  AVStream* st = avformat_new_stream(m_fmt, nullptr);
  if (!st || avcodec_parameters_copy(st->codecpar, par) < 0) return -1;
  st->codecpar->codec_tag = 0;
  st->time_base = timeBase;
  m_inBase.push_back(timeBase);
  m_lastDts.push_back(AV_NOPTS_VALUE);
  return st->index;
}

bool CRemuxWriter::WriteHeader() {
  if (!m_fmt || m_headerDone) return false;
  if (avformat_write_header(m_fmt, nullptr) < 0) return false;
  m_headerDone = true;
  return true;
}

bool CRemuxWriter::Prepare(AVPacket* pkt) {
  if (!m_headerDone || pkt->stream_index < 0 || static_cast<size_t>(pkt->stream_index) >= m_inBase.size())
    return false;
  const size_t i = static_cast<size_t>(pkt->stream_index);
  av_packet_rescale_ts(pkt, m_inBase[i], m_fmt->streams[pkt->stream_index]->time_base);
  // A coarser container time base may fold two times into one: keep them rising.
  if (pkt->dts != AV_NOPTS_VALUE && m_lastDts[i] != AV_NOPTS_VALUE && pkt->dts <= m_lastDts[i]) {
    pkt->dts = m_lastDts[i] + 1;
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
  }
  if (pkt->dts != AV_NOPTS_VALUE) m_lastDts[i] = pkt->dts;
  return true;
}

bool CRemuxWriter::Write(AVPacket* pkt) {
  if (!Prepare(pkt) || av_interleaved_write_frame(m_fmt, pkt) < 0) return false;
  return m_fmt->pb->error >= 0;
}

bool CRemuxWriter::WriteInOrder(AVPacket* pkt) {
  if (!Prepare(pkt) || av_write_frame(m_fmt, pkt) < 0) return false;
  return m_fmt->pb->error >= 0;
}

int64_t CRemuxWriter::BytesWritten() const { return m_fmt && m_fmt->pb ? avio_tell(m_fmt->pb) : 0; }

bool CRemuxWriter::Finish() {
  if (!m_fmt) return false;
  bool ok = m_headerDone && av_write_trailer(m_fmt) == 0;
  avio_flush(m_fmt->pb);
  ok = ok && m_fmt->pb->error >= 0;
  // The page cache writes the file back in its own time, as for any copy.
  const bool closed = ::close(m_sink.fd) == 0;
  m_sink.fd = -1;
  ok = ok && closed && MoveNoReplace(m_temp, m_target);
  if (!ok) ::unlink(m_temp.c_str());
  m_temp.clear();
  Abort();  // frees the container; nothing is left to remove
  return ok;
}

void CRemuxWriter::Abort() {
  if (m_fmt) {
    if (m_fmt->pb) {
      av_freep(&m_fmt->pb->buffer);
      avio_context_free(&m_fmt->pb);
    }
    avformat_free_context(m_fmt);
    m_fmt = nullptr;
  }
  if (m_sink.fd >= 0) ::close(m_sink.fd);
  m_sink.fd = -1;
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  m_headerDone = false;
  m_inBase.clear();
  m_lastDts.clear();
}

}  // namespace MARLOK
