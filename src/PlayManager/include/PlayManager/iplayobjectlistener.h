#pragma once
// IPlayObjectListener: what a play object tells the screens about an open
// recording. Every call arrives as a task on ML_MAIN (the GUI thread); the
// play manager never calls a listener directly. Each method has a body, so a
// listener overrides only what it needs; a listener that overrides nothing
// still releases every frame at once.
//
// Play handle: the address of the play object's playback-layer object (a
// group's own layer object for a synchronised group); the group position is
// the one report that carries a null handle.
//
// Play times: unsigned 32-bit seconds of local time. A time-range report whose
// start is 0 means a recording without absolute time: start at today 00:00:00
// and add that to the end.
//
// Frame slots (OnQTRenderSubWin, OnDDRenderSubWinEx, OnDDRenderSubWinExFE,
// OnDDRenderThumbnails): the decoding thread waits until the GUI side is done
// with the frame, so no pointer argument may be kept after the call returns.
// OnQTRenderSubWin must set the flag behind `rendered` before it returns.
// Pointer arguments of the other slots point into copies owned by the posted
// task and are valid during the call only.
//
// Threading: every method runs on ML_MAIN. Calls for one play object arrive
// in posting order per posting thread.

#include "ui/sfsize.h"
#include "ui/sfwintypes.h"
#include "video/rendervideoinfo.h"
#include "base/synsmartptr.h"
#include "marlok/marlok.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using FISHEYE_MOUNTMODE = int;
using FISHEYE_CALIBRATMODE = int;
using FISHEYE_SUBWIN_REGION = MARLOK::FISHEYE_SUBWIN_REGION;
using tagSIZE = SIZE;
using TessaroBase::SynSmartPtr;

// One GPS record as the playback layer delivers it: 128 bytes, passed by
// value. Only the second and third 32-bit words are read here (a record with
// either of them 0 is dropped); the rest belongs to the layer.
struct VideoGPS {
    unsigned char bytes[128];

    uint32_t Word(size_t index) const
    {
        uint32_t w = 0;
        if (index < sizeof(bytes) / 4)
            std::memcpy(&w, bytes + index * 4, 4);
        return w;
    }
};
static_assert(sizeof(VideoGPS) == 128, "a GPS record is 128 bytes");

class IPlayObjectListener {
public:
    virtual ~IPlayObjectListener() = default;

    // Qt path: 32-bit RGB pictures (width x height x 4 bytes each). Sets the
    // flag behind `rendered` and returns 1 by default.
    virtual int OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb, std::shared_ptr<CSFSize> size,
                                 std::shared_ptr<unsigned char[]> rgb2, std::shared_ptr<CSFSize> size2,
                                 int insetPlacement, std::shared_ptr<std::atomic<bool>>& rendered)
    {
        (void)handle, (void)rgb, (void)size, (void)rgb2, (void)size2, (void)insetPlacement;
        if (rendered)
            rendered->store(true, std::memory_order_release);
        return 1;
    }
    // Never posted.
    virtual int OnDDRenderSubWin(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int a, int b)
    {
        (void)handle, (void)inFlight, (void)frame, (void)a, (void)b;
        return 0;
    }
    // DirectDraw path: an I420 picture of width x height.
    virtual int OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int width,
                                   int height, std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo)
    {
        (void)handle, (void)inFlight, (void)frame, (void)width, (void)height, (void)token, (void)overlayPort,
            (void)frameInfo;
        return 1;
    }
    // Extended DirectDraw path: main picture and second (inset) picture; the
    // second's pData is null when there is none.
    virtual int OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* main,
                                     std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo,
                                     RENDER_VIDEOINFO* second)
    {
        (void)handle, (void)inFlight, (void)main, (void)token, (void)overlayPort, (void)frameInfo, (void)second;
        return 1;
    }
    virtual int OnDDRenderThumbnails(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* frame,
                                     std::shared_ptr<SynSmartPtr> token)
    {
        (void)handle, (void)inFlight, (void)frame, (void)token;
        return 1;
    }
    // Never posted.
    virtual void OnReservedEvent(intptr_t a, intptr_t b, intptr_t c) { (void)a, (void)b, (void)c; }
    virtual void OnFileRefFinished(void* handle, int value) { (void)handle, (void)value; }
    virtual void OnSetFileType(void* handle, int fileType) { (void)handle, (void)fileType; }
    virtual void OnGdprEncryptType(void* handle, int encryptType) { (void)handle, (void)encryptType; }
    // A continuous-shooting picture (I420 bytes) of width x height.
    virtual void OnContinuousShooting(void* handle, char* picture, int64_t size, int width, int height,
                                      int64_t frameStamp)
    {
        (void)handle, (void)picture, (void)size, (void)width, (void)height, (void)frameStamp;
    }
    virtual void OnFileEnd(void* handle) { (void)handle; }
    virtual void OnVKEKIDBuffer(void* handle, unsigned char* id, int length) { (void)handle, (void)id, (void)length; }
    virtual void OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                                    unsigned char* id3, int len3)
    {
        (void)handle, (void)id1, (void)len1, (void)id2, (void)len2, (void)id3, (void)len3;
    }
    virtual void OnPlayTimeInfoChanged(void* handle, unsigned int start, unsigned int end)
    {
        (void)handle, (void)start, (void)end;
    }
    virtual void OnPlayTimeInfoThumbnails(void* handle, unsigned int start, unsigned int end)
    {
        (void)handle, (void)start, (void)end;
    }
    virtual void OnPlayPositionChanged(void* handle, unsigned int time) { (void)handle, (void)time; }
    virtual void OnSeekSuccess(void* handle) { (void)handle; }
    virtual void OnFishEyeStart(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate)
    {
        (void)handle, (void)mount, (void)calibrate;
    }
    virtual void OnGetFeRegion(void* handle, std::shared_ptr<std::vector<FISHEYE_SUBWIN_REGION>>& regions,
                               std::shared_ptr<tagSIZE>& size, int value)
    {
        (void)handle, (void)regions, (void)size, (void)value;
    }
    virtual void OnCheckDigitalSign(void* handle) { (void)handle; }
    virtual void OnGPSInfo(void* handle, VideoGPS record, int64_t length) { (void)handle, (void)record, (void)length; }
};
