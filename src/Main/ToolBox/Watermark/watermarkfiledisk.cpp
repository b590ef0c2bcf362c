/*
 * Reads a recording through a library reader that is made at the first successful factory call and
 * kept for later opens. Open closes the previous file before the reader takes a new path, and Read
 * and Seek reach the reader only while m_bOpened is set. The factory and the mode are shared by
 * all instances.
 */
#include "Watermark/watermarkfiledisk.h"

#include <QString>

#include <atomic>
#include <mutex>

#include "files/diskrecordstore.h"
#include "zorbin_screenshot/recorderdiskfile.h"

namespace {

std::mutex g_factoryLock;
CWatermarkFileDisk::ReaderFactory g_factory;  // guarded by g_factoryLock
std::atomic<bool> g_diskMode{false};

}  // namespace

CWatermarkFileDisk::~CWatermarkFileDisk()
{
    Close();
    if (m_pReader)
        m_pReader->Release();
}

void CWatermarkFileDisk::SetReaderFactory(ReaderFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

void CWatermarkFileDisk::SetRecorderDiskMode(bool on) { g_diskMode.store(on); }

bool CWatermarkFileDisk::IsRecorderDiskMode() { return g_diskMode.load(); }

uint64_t CWatermarkFileDisk::SizeFromPath(const std::wstring& path)
{
    return CDiskRecordStore::SizeFromVirtualPath(path);
}

int CWatermarkFileDisk::Open(const std::wstring& path)
{
    if (path.empty())
        return 0;
    if (!m_pReader) {
        ReaderFactory factory;
        {
            // Copies the factory under the lock and calls it after unlocking, so a slow factory,
            // or one that calls SetReaderFactory, cannot block on this lock.
            std::lock_guard<std::mutex> lock(g_factoryLock);
            factory = g_factory;
        }
        if (!factory)
            return 0;
        m_pReader = factory();
        if (!m_pReader)
            return 0;
    }
    Close();
    // Stored before the attempt, so GetPath and GetSize answer for this path even if opening
    // fails.
    m_strPath = path;
    const QByteArray narrow = QString::fromStdWString(path).toLocal8Bit();
    if (m_pReader->Open(narrow.constData(), 1, 0) != 0) {
        m_bOpened = true;
        return 1;
    }
    // Goes to the reader directly, because our own Close() does nothing while m_bOpened is false.
    m_pReader->Close();
    return 0;
}

int CWatermarkFileDisk::Read(void* buffer, int length)
{
    if (!buffer || !m_pReader || !m_bOpened || length <= 0)
        return 0;
    const int n = m_pReader->Read(buffer, length);
    return n > 0 ? n : 0;
}

int CWatermarkFileDisk::Seek(uint32_t offsetLow, int32_t offsetHigh, int origin)
{
    if (m_pReader && m_bOpened) {
        // Joins the halves as unsigned bits: high -1 with low 0xFFFFFFF0 gives -16.
        const int64_t offset =
            static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(offsetHigh)) << 32) | offsetLow);
        const uint8_t from = origin == 1 ? 1 : origin == 2 ? 2 : 0;
        m_pReader->Seek(offset, from);
    }
    return 1;
}

void CWatermarkFileDisk::Close()
{
    if (m_bOpened && m_pReader) {
        m_pReader->Close();
        m_bOpened = false;
    }
}
