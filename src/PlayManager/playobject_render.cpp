// The frame callbacks and render paths of CPlayObject (decoding thread).
#include "PlayManager/playmanager.h"
#include "PlayManager/playobject.h"

#include "base/sfmessageloopmanager.h"
#include "base/sfsystem.h"
#include "base/sftask.h"
#include "video/i420converters.h"
#include "video/yuvtorgb.h"

#include <new>

using namespace TessaroBase;
using SF_SOFT_BASE::CSFEvent;

namespace {

// Hand-off state of one posted frame: the GUI task runs the listener only
// while the frame is still pending; a producer that stops waiting (the object
// is closing) marks it abandoned first, so the task never reads a picture the
// decoding thread has moved on from.
class FrameSlot {
public:
    bool Begin()
    {
        int expected = kPending;
        return m_state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel);
    }
    void End() { m_state.store(kDone, std::memory_order_release); }
    bool Abandon()
    {
        int expected = kPending;
        return m_state.compare_exchange_strong(expected, kAbandoned, std::memory_order_acq_rel);
    }
    int State() const { return m_state.load(std::memory_order_acquire); }

private:
    static constexpr int kPending = 0, kRunning = 1, kDone = 2, kAbandoned = 3;
    std::atomic<int> m_state{kPending};
};

// Waits until the token that travels with a posted frame task is gone (the
// task ran or was dropped; its destruction sets the event), or until the
// object is closing and the task has not started.
void WaitForToken(const std::weak_ptr<SynSmartPtr>& token, const std::shared_ptr<FrameSlot>& slot,
                  const std::shared_ptr<CSFEvent>& event, const std::atomic<int>& closing)
{
    while (!token.expired()) {
        if (closing.load() && slot->Abandon())
            return;
        if (event->Wait(CSFEvent::kInfinite) == CSFEvent::kWaitFailed)
            return;  // the event is gone: the object is going away
    }
    (void)slot->State();  // pairs with the task's End
}

// Posts one frame task to ML_MAIN and waits for its hand-off: `draw` is
// called on the GUI loop with the frame's token, only while the frame is
// still pending; the token travels with the task and sets `event` when the
// task has run or been dropped.
template <class Draw>
void PostFrameAndWait(const std::shared_ptr<CSFEvent>& event, const std::atomic<int>& closing, const char* name,
                      const char* from, Draw draw)
{
    auto token = std::make_shared<SynSmartPtr>(event);
    event->Reset();
    std::weak_ptr<SynSmartPtr> watch = token;
    auto slot = std::make_shared<FrameSlot>();
    auto task = [slot, token = std::move(token), draw = std::move(draw)]() mutable {
        if (!slot->Begin())
            return;
        draw(token);
        slot->End();
    };
    SF_POST_TASK(ML_MAIN, MakePlainTask(std::move(task)), name, from);
    WaitForToken(watch, slot, event, closing);
}

}  // namespace

bool CPlayObject::ValidPicture(int width, int height) const
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

void CPlayObject::AfterFrame()
{
    std::shared_ptr<IPlayObjectListener> listener = Listener();
    // The time of the frame just shown: snapshots and continuous shots are
    // named after it.
    if (m_module->IsGetFileTimeInfo() == 1) {
        int valid = 0;
        const unsigned int shown = CurrentPlayTime(&valid);
        if (valid == 1)
            m_lastPlayTime.store(shown);
    }
    // A frame shown before the layer took the seek (its callback held the
    // decoding thread while the seek was asked) is one from before it: the
    // success waits for the first frame after the seek.
    if (m_seekPending.load() == 1 && m_module->GetSeeksTaken() != m_seekBase.load() &&
        m_module->IsSeekPending() == 0 && m_seekPending.exchange(0) == 1 && listener) {
        SF_POST_TASK(ML_MAIN, MakeTask(listener, &IPlayObjectListener::OnSeekSuccess, GetHandle()),
                     "&IPlayObjectListener::OnSeekSuccess", "CPlayObject::OnFrameVisibleFE");
    }
    // A recording without time information is placed at today 00:00:00.
    if (m_timeMode != 1 && m_module->IsGetFileTimeInfo() != 1) {
        const unsigned int length = m_module->GetFileLengthOfTime();
        if (length > 0) {
            const unsigned int today = GetTodayStartTime();
            m_module->SetFileTimeInfo(today, today + length);
            if (listener) {
                SF_POST_TASK(ML_MAIN,
                             MakeTask(listener, &IPlayObjectListener::OnPlayTimeInfoChanged, GetHandle(), 0u, length),
                             "&IPlayObjectListener::OnPlayTimeInfoChanged", "CPlayObject::OnFrameVisibleFE");
            }
        }
    }
}

// A frame callback may outlast Close and the destructor: the layer abandons
// a thread that stays in a listener call past its grace period (the GUI side
// still drawing this frame), and that thread comes back here once the frame
// is let go. The callback therefore holds the object for its whole length.
// An object no shared_ptr owns is kept alive by its owner.
bool CPlayObject::HoldDuringCallback(std::shared_ptr<CPlayObject>& hold)
{
    const std::weak_ptr<CPlayObject> weak = weak_from_this();
    hold = weak.lock();
    if (hold)
        return true;
    const std::weak_ptr<CPlayObject> none;
    return !weak.owner_before(none) && !none.owner_before(weak);
}

// Lets go of a callback's hold. A hold that may be the last reference (the
// object is closing or no one else holds it) goes to ML_PLAY, so the object
// is not destroyed on a layer thread.
void CPlayObject::LetGo(std::shared_ptr<CPlayObject> hold)
{
    if (!hold || (hold.use_count() > 1 && !hold->m_closing.load()))
        return;
    SF_POST_TASK(ML_PLAY, MakePlainTask([hold = std::move(hold)] { (void)hold; }), "CPlayObject release",
                 "CPlayObject::LetGo");
}

void CPlayObject::OnFrameVisible(MARLOK::CMarlok*, int kind, unsigned char* frame, int size,
                                 MARLOK::FRAME_DESC* desc)
{
    if (!desc || desc->type != MARLOK::kFrameTypeI420)
        return;
    std::shared_ptr<CPlayObject> hold;
    if (!HoldDuringCallback(hold))
        return;
    if (kind == 1)
        DDrawRender(frame, size, desc->width, desc->height);
    if (!m_closing.load())  // a closed layer object is no longer this thread's to ask
        AfterFrame();
    LetGo(std::move(hold));
}

void CPlayObject::OnFrameVisibleFE(MARLOK::CMarlok*, int kind, unsigned char* frame, int size,
                                   MARLOK::FRAME_DESC* desc, unsigned char* frame2, int unused, int width2,
                                   int height2, int insetPlacement)
{
    (void)unused;
    if (!desc || desc->type != MARLOK::kFrameTypeI420)
        return;
    std::shared_ptr<CPlayObject> hold;
    if (!HoldDuringCallback(hold))
        return;
    if (kind == 1)
        DDrawRenderFE(frame, size, desc->width, desc->height, frame2, width2, height2, insetPlacement);
    else if (kind == 2)
        QTRender(frame, size, desc->width, desc->height, frame2, width2, height2, insetPlacement);
    if (!m_closing.load())
        AfterFrame();
    LetGo(std::move(hold));
}

void CPlayObject::OnFrameVisibleThumbnails(MARLOK::CMarlok*, int kind, unsigned char* frame, int size,
                                           MARLOK::FRAME_DESC* desc, int insetPlacement)
{
    if (!desc || desc->type != MARLOK::kFrameTypeI420 || kind != 1)
        return;
    std::shared_ptr<CPlayObject> hold;
    if (!HoldDuringCallback(hold))
        return;
    DDrawRenderThumbnails(frame, size, desc->width, desc->height, insetPlacement);
    LetGo(std::move(hold));
}

bool CPlayObject::ValidFrame(const unsigned char* frame, int size, int width, int height) const
{
    if (!frame || !ValidPicture(width, height))
        return false;
    const int64_t needed = static_cast<int64_t>(I420LayoutOf(width, height).size);
    return size <= 0 || size >= needed;  // a size of 0 or less is not given
}

void CPlayObject::TimerCheck()
{
    const uint64_t tick = m_timerState->tickSource.load()();
    const uint32_t second = static_cast<uint32_t>(tick / 1000);
    if (m_timerState->lastSecond.exchange(second) == second)
        return;
    std::weak_ptr<CPlayManager> manager = m_manager;
    if (manager.expired())
        return;
    // The task holds the manager weakly: its last reference never goes here.
    SF_POST_TASK(ML_PLAY, MakePlainTask([manager] {
                     if (std::shared_ptr<CPlayManager> alive = manager.lock())
                         alive->Task_OnTimer();
                 }),
                 "&CPlayManager::Task_OnTimer", "CPlayObject::TimerCheck");
}

void CPlayObject::DDrawRender(unsigned char* frame, int size, int width, int height)
{
    if (m_stopped.load() == 1 || m_closing.load() || !ValidFrame(frame, size, width, height))
        return;
    std::shared_ptr<IPlayObjectListener> listener = Listener();
    if (!listener)
        return;
    int32_t frameValue = 0;
    int returned = 0;
    m_module->QueryInfo(4, reinterpret_cast<char*>(&frameValue), 4, &returned);
    PostFrameAndWait(m_renderEvent, m_closing, "&IPlayObjectListener::OnDDRenderSubWinEx", "CPlayObject::DDrawRender",
                     [listener, handle = GetHandle(), inFlight = m_frameInFlight, frame, width, height,
                      port = m_overlayPort.load(), frameValue](const std::shared_ptr<SynSmartPtr>& token) {
                         listener->OnDDRenderSubWinEx(handle, inFlight, frame, width, height, token, port, frameValue);
                     });
}

void CPlayObject::DDrawRenderFE(unsigned char* frame, int size, int width, int height, unsigned char* frame2,
                                int width2, int height2, int insetPlacement)
{
    if (m_stopped.load() == 1 || m_closing.load() || !ValidFrame(frame, size, width, height))
        return;
    std::shared_ptr<IPlayObjectListener> listener = Listener();
    if (!listener)
        return;
    int32_t frameValue = 0;
    int returned = 0;
    m_module->QueryInfo(4, reinterpret_cast<char*>(&frameValue), 4, &returned);
    // The records live here; the decoding thread stays in this call until
    // the GUI side is done with them.
    RENDER_VIDEOINFO mainInfo;
    mainInfo.pData = frame;
    mainInfo.nWidth = width;
    mainInfo.nHeight = height;
    mainInfo.nInsetPos = insetPlacement;
    RENDER_VIDEOINFO secondInfo;
    if (frame2 && ValidPicture(width2, height2)) {
        secondInfo.pData = frame2;
        secondInfo.nWidth = width2;
        secondInfo.nHeight = height2;
    }
    secondInfo.nInsetPos = insetPlacement;
    TimerCheck();
    PostFrameAndWait(m_renderEvent, m_closing, "&IPlayObjectListener::OnDDRenderSubWinExFE",
                     "CPlayObject::DDrawRenderFE",
                     [listener, handle = GetHandle(), inFlight = m_frameInFlight, mainRecord = &mainInfo,
                      port = m_overlayPort.load(), frameValue,
                      second = &secondInfo](const std::shared_ptr<SynSmartPtr>& token) {
                         listener->OnDDRenderSubWinExFE(handle, inFlight, mainRecord, token, port, frameValue, second);
                     });
}

void CPlayObject::QTRender(unsigned char* frame, int size, int width, int height, unsigned char* frame2,
                           int width2, int height2, int insetPlacement)
{
    if (m_closing.load() || !ValidFrame(frame, size, width, height))
        return;
    // Buffers are sized from the frame (4 bytes a pixel, in size_t) and made
    // anew, zero-filled, whenever the size changes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    if (!m_rgbBuffer || m_rgbBufferBytes != bytes || m_rgbWidth != width || m_rgbHeight != height) {
        m_rgbBuffer = std::shared_ptr<unsigned char[]>(new (std::nothrow) unsigned char[bytes]());
        m_rgbBufferBytes = m_rgbBuffer ? bytes : 0;
        m_rgbWidth = width;
        m_rgbHeight = height;
        if (!m_rgbBuffer)
            return;
    }
    const I420Layout layout = I420LayoutOf(width, height);
    YUV420ToRGB32(reinterpret_cast<uint32_t*>(m_rgbBuffer.get()), width, frame, frame + layout.vOffset,
                  frame + layout.uOffset, width, layout.chromaWidth, width, height);

    const bool hasSecond = frame2 && ValidPicture(width2, height2);
    const int w2 = hasSecond ? width2 : 0;
    const int h2 = hasSecond ? height2 : 0;
    if (!m_rgbBuffer2 || w2 != m_rgb2Width || h2 != m_rgb2Height) {
        const size_t bytes2 = static_cast<size_t>(w2) * static_cast<size_t>(h2) * 4u;
        m_rgbBuffer2 = std::shared_ptr<unsigned char[]>(new (std::nothrow) unsigned char[bytes2 ? bytes2 : 1]());
        m_rgb2Width = m_rgbBuffer2 ? w2 : 0;
        m_rgb2Height = m_rgbBuffer2 ? h2 : 0;
    }
    if (hasSecond && m_rgbBuffer2 && m_rgb2Width == w2) {
        const I420Layout layout2 = I420LayoutOf(w2, h2);
        YUV420ToRGB32(reinterpret_cast<uint32_t*>(m_rgbBuffer2.get()), w2, frame2, frame2 + layout2.vOffset,
                      frame2 + layout2.uOffset, w2, layout2.chromaWidth, w2, h2);
    }

    std::shared_ptr<IPlayObjectListener> listener = Listener();
    if (!listener)
        return;
    m_rendered->store(false, std::memory_order_relaxed);
    auto alive = std::make_shared<int>(1);
    std::weak_ptr<int> watch = alive;
    auto slot = std::make_shared<FrameSlot>();
    auto call = [listener, slot, alive = std::move(alive), inFlight = m_frameInFlight, handle = GetHandle(), rgb = m_rgbBuffer,
                 size1 = std::make_shared<CSFSize>(width, height), rgb2 = m_rgbBuffer2,
                 size2 = std::make_shared<CSFSize>(w2, h2), insetPlacement, rendered = m_rendered]() mutable {
        (void)alive, (void)inFlight;  // held by the task: its life is the frame's hand-off
        if (!slot->Begin())
            return;
        listener->OnQTRenderSubWin(handle, rgb, size1, rgb2, size2, insetPlacement, rendered);
        slot->End();
    };
    SF_POST_TASK(ML_MAIN, MakePlainTask(std::move(call)), "&IPlayObjectListener::OnQTRenderSubWin",
                 "CPlayObject::QTRender");
    TimerCheck();
    // Poll until the GUI side has drawn the pictures, the task is gone (run or
    // dropped), or the object closes before the task started.
    while (!m_rendered->load(std::memory_order_acquire) && !watch.expired()) {
        if (m_closing.load() && slot->Abandon())
            break;
        SF_SOFT_BASE::CSFSystem::Sleep(2);
    }
    (void)slot->State();
}

void CPlayObject::DDrawRenderThumbnails(unsigned char* frame, int size, int width, int height, int insetPlacement)
{
    if (m_thumbClosing.load() || !ValidFrame(frame, size, width, height))
        return;
    std::shared_ptr<IPlayObjectListener> listener = Listener();
    if (!listener)
        return;
    RENDER_VIDEOINFO info;
    info.pData = frame;
    info.nWidth = width;
    info.nHeight = height;
    info.nInsetPos = insetPlacement;
    PostFrameAndWait(m_thumbRenderEvent, m_thumbClosing, "&IPlayObjectListener::OnDDRenderThumbnails",
                     "CPlayObject::DDrawRenderThumbnails",
                     [listener, handle = GetHandle(), inFlight = m_thumbInFlight,
                      record = &info](const std::shared_ptr<SynSmartPtr>& token) {
                         listener->OnDDRenderThumbnails(handle, inFlight, record, token);
                     });
}
