#include "remuxwriter.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace MARLOK {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

using SF_SOFT_BASE::CSFOutputFile;

// Writes through our own file so every write error is seen.
int WritePacketCb(void* opaque, uint8_t* buf, int size) {
  if (!static_cast<CSFOutputFile*>(opaque)->Write(buf, static_cast<size_t>(size))) return AVERROR(errno ? errno : EIO);
  return size;
}

int64_t SeekCb(void* opaque, int64_t offset, int whence) {
  CSFOutputFile* out = static_cast<CSFOutputFile*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    return fstat(out->Fd(), &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const int64_t r = out->Seek(offset, whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : r;
}

}  // namespace

bool OutputTargetUsable(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.size() >= 4096) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
  const std::string dir = FolderOf(path);
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

CRemuxWriter::~CRemuxWriter() { Abort(); }

bool CRemuxWriter::Open(const std::string& target, const char* format) {
  Abort();
  if (!OutputTargetUsable(target)) return false;
  if (avformat_alloc_output_context2(&m_fmt, nullptr, format, nullptr) < 0 || !m_fmt) {
    m_fmt = nullptr;
    return false;
  }
  if (!m_out.Create(target)) {
    avformat_free_context(m_fmt);
    m_fmt = nullptr;
    return false;
  }
  m_target = target;
  // Large writes: a few system calls per megabyte.
  const int bufSize = 1 << 20;
  uint8_t* buf = static_cast<uint8_t*>(av_malloc(bufSize));
  m_fmt->pb = buf ? avio_alloc_context(buf, bufSize, 1, &m_out, nullptr, WritePacketCb, SeekCb) : nullptr;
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
  // Done only once the file is whole on the medium under its name.
  ok = ok && m_out.Commit();
  Abort();  // frees the container and removes an output that was not committed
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
  m_out.Abort();
  m_headerDone = false;
  m_inBase.clear();
  m_lastDts.clear();
}

}  // namespace MARLOK
