/*
 * Prepares and winds down what one file's check uses: a zeroed read buffer made on first need, the
 * reader chosen at opening, and the stream.
 */
#include "Watermark/watermarktaskinfo.h"

#include <cstring>

#include "marlok/playsdkwrapper.h"

CWatermarkTaskInfo::~CWatermarkTaskInfo()
{
    CloseStream();
}

void CWatermarkTaskInfo::MakeReadBuffer()
{
    if (!m_pReadBuffer) {
        m_pReadBuffer.reset(new unsigned char[kReadBufferSize]);
        std::memset(m_pReadBuffer.get(), 0, kReadBufferSize);
    }
}

void CWatermarkTaskInfo::CloseFile()
{
    if (m_bDiskFile)
        m_diskFile.Close();
    else
        m_localFile.Close();
}

void CWatermarkTaskInfo::CloseStream()
{
    // The pointer stays set, so a later call, the destructor's included, stops and closes the same
    // wrapper again.
    if (m_pWrapper) {
        m_pWrapper->Stop();
        m_pWrapper->CloseStream();
    }
}
