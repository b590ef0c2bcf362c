#include "ToolBox/Export/exportfilesystem.h"

#include "base/sfcopyrange.h"
#include "base/sffile.h"
#include "base/sfoutputfile.h"
#include "marlok/recordread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// A recording, read at a position of its own through the page-passing read
// of the playback layer: a page a failing card cannot read comes as zeros,
// as play passes it; any other error (a card pulled, a file gone) fails.
class CPosixExportFile : public IExportFile {
public:
    explicit CPosixExportFile(int fd) : m_fd(fd) {}
    ~CPosixExportFile() override
    {
        if (m_fd >= 0) ::close(m_fd);
    }

    int64_t Read(void* buffer, size_t n) override
    {
        if (n == 0) return 0;
        const ssize_t r = MARLOK::ReadRecording(m_fd, static_cast<uint8_t*>(buffer), n, m_position, &m_unreadable);
        if (r < 0) return -1;
        m_position += static_cast<uint64_t>(r);
        return static_cast<int64_t>(r);
    }

    int64_t Write(const void* buffer, size_t n) override
    {
        size_t put = 0;
        while (put < n) {
            const ssize_t w =
                ::pwrite(m_fd, static_cast<const char*>(buffer) + put, n - put, static_cast<off_t>(m_position));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            put += static_cast<size_t>(w);
            m_position += static_cast<uint64_t>(w);
        }
        return static_cast<int64_t>(put);
    }

    bool Seek(int64_t offset) override
    {
        if (offset < 0) return false;
        m_position = static_cast<uint64_t>(offset);
        return true;
    }

    bool GetPosition(int64_t* position) override
    {
        *position = static_cast<int64_t>(m_position);
        return true;
    }

    int Fd() const { return m_fd; }
    uint64_t Position() const { return m_position; }
    // The pages passed as zeros so far.
    uint64_t Unreadable() const { return m_unreadable; }
    // n bytes copied out of it by the kernel.
    void Skip(uint64_t n) { m_position += n; }

    bool Close() override
    {
        if (m_fd < 0) return true;
        const int r = ::close(m_fd);
        m_fd = -1;
        return r == 0;
    }

private:
    int m_fd;
    uint64_t m_position = 0;
    uint64_t m_unreadable = 0;
};

// A new output: written under a temporary name beside its path, which it
// takes once Close has put it on the medium; dropped unclosed, it leaves
// nothing.
class CPosixOutputFile : public IExportFile {
public:
    CPosixOutputFile() = default;

    bool Create(const std::string& path)
    {
        return m_out.Create(path, SF_SOFT_BASE::CSFOutputFile::Placement::kNew, 0644);
    }

    int64_t Read(void*, size_t) override { return -1; }

    int64_t Write(const void* buffer, size_t n) override
    {
        const int64_t before = m_written;
        const bool ok = m_out.Write(buffer, n);
        const int64_t end = m_out.Seek(0, SEEK_CUR);
        if (end >= 0)
            m_written = end;
        return ok ? static_cast<int64_t>(n) : std::max<int64_t>(0, m_written - before);
    }

    bool Seek(int64_t offset) override { return offset >= 0 && m_out.Seek(offset, SEEK_SET) == offset; }

    bool GetPosition(int64_t* position) override
    {
        const int64_t at = m_out.Seek(0, SEEK_CUR);
        if (at < 0)
            return false;
        *position = at;
        return true;
    }

    // n bytes copied into it by the kernel.
    int Fd() const { return m_out.Fd(); }
    void Advance(uint64_t n) { m_out.Advance(n); }

    bool Close() override
    {
        if (m_closed)
            return m_committed;
        m_closed = true;
        m_committed = m_out.Commit();
        return m_committed;
    }

private:
    SF_SOFT_BASE::CSFOutputFile m_out;
    int64_t m_written = 0;
    bool m_closed = false;
    bool m_committed = false;
};

// "a/b.jpg" -> "a/b[n].jpg"; an extension is only looked for after the last '/'.
std::string Numbered(const std::string& path, int n)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string base = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    return base + "[" + std::to_string(n) + "]" + ext;
}

constexpr int kMaxNumber = 999;

}  // namespace

std::unique_ptr<IExportFile> CExportFileSystem::OpenRead(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<CPosixExportFile>(fd);
}

std::unique_ptr<IExportFile> CExportFileSystem::CreateNew(const std::string& path)
{
    auto file = std::make_unique<CPosixOutputFile>();
    if (!file->Create(path)) return nullptr;
    return file;
}

bool CExportFileSystem::Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool CExportFileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool CExportFileSystem::FreeSpace(const std::string& path, uint64_t* bytes)
{
    // The folder of the path: the file itself does not exist yet.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    return SF_SOFT_BASE::CSFFile::GetDiskFreeSpace(folder.c_str(), bytes) == 1;
}

int64_t CExportFileSystem::CopyChunk(IExportFile& from, IExportFile& to, size_t n)
{
    auto* in = dynamic_cast<CPosixExportFile*>(&from);
    auto* out = dynamic_cast<CPosixOutputFile*>(&to);
    if (!in || !out) return kCopyUnsupported;
    size_t moved = 0;
    while (moved < n) {
        const size_t len = n - moved;
        ssize_t r = -1;
        // Counted as a read of the recording (and failed where the test
        // hook fails it), as the layer's own reads are.
        if (const int injected = MARLOK::NoteRecordingRead(in->Position(), len)) {
            errno = injected;
        } else {
            off64_t at = static_cast<off64_t>(in->Position());
            r = SF_SOFT_BASE::CopyFileRange(in->Fd(), &at, out->Fd(), nullptr, len);
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && moved == 0 && SF_SOFT_BASE::CopyRangeUnsupported(errno))
            return kCopyUnsupported;
        if (r < 0 && errno == EIO) {
            // A page of the source a failing card cannot read (the kernel
            // cannot pass it): the rest goes through the buffer, bad pages
            // as zeros. Where the source reads whole, the error was the
            // target's, which fails the copy.
            std::vector<uint8_t> buffer(len);
            const uint64_t passedBefore = in->Unreadable();
            const int64_t got = in->Read(buffer.data(), len);
            if (got > 0 && in->Unreadable() > passedBefore &&
                out->Write(buffer.data(), static_cast<size_t>(got)) == got)
                moved += static_cast<size_t>(got);
            break;
        }
        if (r <= 0) break;  // the source ended, or the write failed (a full disk)
        in->Skip(static_cast<uint64_t>(r));
        out->Advance(static_cast<uint64_t>(r));
        moved += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(moved);
}

std::unique_ptr<IExportFile> CreateFreeName(IExportFileSystem& fs, const std::string& path, std::string* made)
{
    for (int n = 0; n <= kMaxNumber; ++n) {
        const std::string name = n == 0 ? path : Numbered(path, n);
        if (fs.Exists(name)) continue;
        if (auto file = fs.CreateNew(name)) {
            *made = name;
            return file;
        }
        if (!fs.Exists(name)) return nullptr;  // not a clash: the folder refuses it
    }
    return nullptr;
}

std::string FreeName(IExportFileSystem& fs, const std::string& path)
{
    for (int n = 0; n <= kMaxNumber; ++n) {
        const std::string name = n == 0 ? path : Numbered(path, n);
        if (!fs.Exists(name)) return name;
    }
    return std::string();
}
