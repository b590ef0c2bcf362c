// CExportConverter: the export engine's converter over the playback layer's
// MARLOK::CPlaySdkWrapper; every call is passed through unchanged.
//
// Threading: as IExportConverter.
#pragma once

#include "ToolBox/Export/iexportconverter.h"

#include <memory>

// Implements the converter interface by delegation, so code written against IExportConverter can
// drive the playback wrapper without naming it. Each object makes a wrapper of its own, so two
// converters share no state through this class. Because a unique_ptr holds it, a converter cannot
// be copied.
class CExportConverter : public IExportConverter {
public:
    CExportConverter();
    ~CExportConverter() override;

    void SetImageSnapShotListener(MARLOK::IImageSnapshotListener* listener) override;
    void SetAVIConvertListener(MARLOK::IAVIConvertListener* listener) override;
    int SetStreamOpenMode(int mode) override;
    int OpenStream(unsigned bufferSize, const char* password) override;
    int Play(void* window) override;
    int SetSpeed(float speed) override;
    int InputData(const unsigned char* data, unsigned size) override;
    int GetBufferValue(int kind) override;
    int GetSourceBufferRemain() override;
    int StartAVIConvert(const char* target) override;
    int StopAVIConvert() override;
    int EnableDisplayCallBack(int on) override;
    int GetPlayedAbsoluteTime(MARLOK::__DATETIME_INFO* out) override;
    int ConvertToBmpFile(char* picture, long size, long width, long height, long type, const char* name) override;
    int ConvertToJpegFile(char* picture, long width, long height, long type, int quality, const char* name) override;
    int Stop() override;
    int CloseStream() override;

private:
    // Set in the constructor and non-null for the object's whole life. Its destruction is what
    // closes the stream, so it must stay owned by this object alone.
    std::unique_ptr<MARLOK::CPlaySdkWrapper> m_wrapper;
};
