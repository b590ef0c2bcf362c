/*
 * Forwards each converter call to one playback wrapper, which the constructor makes and the object
 * owns until it goes. No other state is kept: arguments go down and results come back unchanged,
 * and no order of calls is checked here, so a caller has to follow the wrapper's own rules and
 * read its return codes.
 */
#include "ToolBox/Export/exportconverter.h"

// Made here and never replaced, so the methods below use m_wrapper without a null check.
CExportConverter::CExportConverter() : m_wrapper(std::make_unique<MARLOK::CPlaySdkWrapper>()) {}

// The wrapper's destructor closes the stream: no listener call comes after it.
CExportConverter::~CExportConverter() = default;

// The raw pointer is handed on and not kept; nothing in this class extends the listener's life.
void CExportConverter::SetImageSnapShotListener(MARLOK::IImageSnapshotListener* listener)
{
    m_wrapper->SetImageSnapShotListener(listener);
}

void CExportConverter::SetAVIConvertListener(MARLOK::IAVIConvertListener* listener)
{
    m_wrapper->SetAVIConvertListener(listener);
}

int CExportConverter::SetStreamOpenMode(int mode) { return m_wrapper->SetStreamOpenMode(mode); }
// The password pointer goes straight to the wrapper; no copy of the text is made here that would
// need wiping.
int CExportConverter::OpenStream(unsigned bufferSize, const char* password)
{
    return m_wrapper->OpenStream(bufferSize, password);
}
int CExportConverter::Play(void* window) { return m_wrapper->Play(window); }
int CExportConverter::SetSpeed(float speed) { return m_wrapper->SetSpeed(speed); }
int CExportConverter::InputData(const unsigned char* data, unsigned size) { return m_wrapper->InputData(data, size); }
int CExportConverter::GetBufferValue(int kind) { return m_wrapper->GetBufferValue(kind); }
int CExportConverter::GetSourceBufferRemain() { return m_wrapper->GetSourceBufferRemain(); }
int CExportConverter::StartAVIConvert(const char* target) { return m_wrapper->StartAVIConvert(target); }
int CExportConverter::StopAVIConvert() { return m_wrapper->StopAVIConvert(); }
int CExportConverter::EnableDisplayCallBack(int on) { return m_wrapper->EnableDisplayCallBack(on); }
int CExportConverter::GetPlayedAbsoluteTime(MARLOK::__DATETIME_INFO* out)
{
    return m_wrapper->GetPlayedAbsoluteTime(out);
}
int CExportConverter::ConvertToBmpFile(char* picture, long size, long width, long height, long type,
                                       const char* name)
{
    return m_wrapper->ConvertToBmpFile(picture, size, width, height, type, name);
}
int CExportConverter::ConvertToJpegFile(char* picture, long width, long height, long type, int quality,
                                        const char* name)
{
    return m_wrapper->ConvertToJpegFile(picture, width, height, type, quality, name);
}
int CExportConverter::Stop() { return m_wrapper->Stop(); }
int CExportConverter::CloseStream() { return m_wrapper->CloseStream(); }
