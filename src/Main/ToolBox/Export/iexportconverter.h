// IExportConverter: what the export engine uses of the playback layer's
// stream converter (MARLOK::CPlaySdkWrapper, see marlok/playsdkwrapper.h for
// the contract of each call). CExportConverter is the real one; tests put a
// scripted converter in its place.
//
// Threading: as the stream converter: calls from one controlling thread
// (ML_EXPORT); the listeners are called on the converter's own thread, which
// may call GetPlayedAbsoluteTime and the picture writers.
#pragma once

#include "marlok/marlok.h"
#include "marlok/playsdkwrapper.h"

class IExportConverter {
public:
    virtual ~IExportConverter() = default;
    virtual void SetImageSnapShotListener(MARLOK::IImageSnapshotListener* listener) = 0;
    virtual void SetAVIConvertListener(MARLOK::IAVIConvertListener* listener) = 0;
    virtual int SetStreamOpenMode(int mode) = 0;
    virtual int OpenStream(unsigned bufferSize, const char* password) = 0;
    virtual int Play(void* window) = 0;
    virtual int SetSpeed(float speed) = 0;
    virtual int InputData(const unsigned char* data, unsigned size) = 0;
    virtual int GetBufferValue(int kind) = 0;
    virtual int GetSourceBufferRemain() = 0;
    virtual int StartAVIConvert(const char* target) = 0;
    virtual int StopAVIConvert() = 0;
    virtual int EnableDisplayCallBack(int on) = 0;
    virtual int GetPlayedAbsoluteTime(MARLOK::__DATETIME_INFO* out) = 0;
    virtual int ConvertToBmpFile(char* picture, long size, long width, long height, long type, const char* name) = 0;
    virtual int ConvertToJpegFile(char* picture, long width, long height, long type, int quality,
                                  const char* name) = 0;
    virtual int Stop() = 0;
    virtual int CloseStream() = 0;
};
