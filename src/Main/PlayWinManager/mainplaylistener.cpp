/*
 * Turns the reports of play objects and thumbnail probes into changes on the play windows, the
 * timelines and the file list. A report carries a play handle; the callbacks lock the weakly held
 * UI logic, look up the window of that handle and drop the report when either is gone. Time ranges
 * and fisheye starts that come before the handle has a window are parked by handle until they are
 * taken or the handle is forgotten. A probe delivers a picture and a length in either order, and
 * the one that comes second closes it and asks for the next. The end of a file is decided in one
 * fixed sequence, from repeat through the list modes to closing the window.
 */
#include "PlayWinManager/mainplaylistener.h"

#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/folderhelpers.h"
#include "services/recordertime.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfmemorypictures.h"
#include "video/i420converters.h"
#include "video/sfvideowindow.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Keeps the hours within two digits, so the text of LengthText has one fixed width and two such
// texts can be compared as strings.
constexpr unsigned kMaxThumbLength = 356400;  // 99 hours

// Formats the seconds from start to end as hours, minutes and seconds. A range of 100 to 3825 is
// 3725 seconds and gives "01:02:05".
std::wstring LengthText(unsigned start, unsigned end)
{
    // The subtraction is unsigned: without the test a reversed range would wrap to a huge length.
    unsigned length = end >= start ? end - start : 0;
    // A length above the limit becomes "00:00:00" and is not cut to the limit, so a nonsense range
    // cannot look longer than a real one.
    if (length > kMaxThumbLength)
        length = 0;
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%02u:%02u:%02u", length / 3600, length % 3600 / 60, length % 60);
    return QString::fromLatin1(text.data()).toStdWString();
}

}  // namespace

// Only stores its arguments. The shared pointer becomes a weak one, so the listener does not keep
// the UI logic alive. The video window is a plain pointer that is not owned and may be null; the
// methods test it before use.
CMainPlayListener::CMainPlayListener(const std::shared_ptr<CPlayManagerUILogic>& uiLogic,
                                     CSFVideoWindow* videoWindow)
    : m_uiLogic(uiLogic), m_videoWindow(videoWindow)
{
}

CMainPlayListener::~CMainPlayListener() = default;

// ---- helpers ----

QString CMainPlayListener::ThumbnailFileName(const std::wstring& recordingPath)
{
    // Takes the name after the last slash and cuts its last extension, so "/rec/cam.01.mp4" gives
    // "cam.01", an underscore, twelve hex digits of the path's digest and ".png". The same path
    // gives the same name each time, so a new picture replaces the old one.
    const QString path = QString::fromStdWString(recordingPath);
    QString base = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // A name that is only an extension, such as ".mp4", leaves an empty base; the digest still
    // tells the recordings apart.
    if (dot >= 0)
        base.truncate(dot);
    // The same base name in two folders names two recordings.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return base + QLatin1Char('_') + QString::fromLatin1(digest) + QStringLiteral(".png");
}

std::wstring CMainPlayListener::SaveThumbnail(const std::wstring& recordingPath, const unsigned char* i420, int width,
                                              int height, int64_t bytes, bool protectedRecording)
{
    // Checked before any size is computed from width and height, which keeps the plane offsets and
    // the image allocation within bounds.
    if (!i420 || width < 2 || height < 2 || width > 16384 || height > 16384)
        return std::wstring();
    // Odd sizes keep their last chroma row and column (see I420LayoutOf).
    const I420Layout layout = I420LayoutOf(width, height);
    // A negative byte count means that the caller does not know the buffer's length. The test is
    // then skipped, and width and height must describe the buffer truly, because the conversion
    // reads all three planes.
    if (bytes >= 0 && static_cast<uint64_t>(bytes) < layout.size)
        return std::wstring();
    // The buffer is this frame's size: frames of one recording may differ.
    QImage image(width, height, QImage::Format_RGB32);
    // An image whose memory could not be allocated is null and has no bits to write to.
    if (image.isNull())
        return std::wstring();
    // An RGB32 pixel has four bytes, so a quarter of the line's byte count is the target's stride
    // in pixels. The source planes are packed without padding: the luma stride is the width
    // itself.
    I420ToRgb32(image.bits(), image.bytesPerLine() / 4, i420, i420 + layout.uOffset, i420 + layout.vOffset, width,
                layout.chromaWidth, width, height);
    // The factor is at least 1, so the picture cannot shrink to nothing. A factor of 2 gives 112 x
    // 90 pixels. The aspect ratio is ignored to give the pictures of one scale the same size.
    const int scale = GetUiSizeScale() > 1 ? GetUiSizeScale() : 1;
    const QImage small = image.scaled(56 * scale, 45 * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A picture of a protected recording is evidence behind a key: it never
    // reaches the disk.
    if (protectedRecording)
        return CSFMemoryPictures::Put(ThumbnailFileName(recordingPath), QPixmap::fromImage(small)).toStdWString();
    const QString folder = GetDataDir() + QStringLiteral("/Thumbnails");
    // The result is not looked at here: when the folder cannot be made, the save below fails and
    // the caller gets the empty path.
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + ThumbnailFileName(recordingPath);
    // The image format follows from the ".png" ending of the target.
    if (!small.save(target))
        return std::wstring();
    return target.toStdWString();
}

std::string CMainPlayListener::ShootingFileName(const std::string& snapPath, unsigned playTime, int channel,
                                                int64_t frameStamp, int jpeg)
{
    // The play time is in seconds since the epoch and is turned into local time. The path is put
    // in front of the name as it stands, with no separator added, so a folder must already end in
    // one.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(playTime));
    const QDate d = at.date();
    const QTime t = at.time();
    std::string name = snapPath;
    std::array<char, 64> part{};
    std::snprintf(part.data(), part.size(), "%04d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    name += part.data();
    // A channel of -1 means none, and the bracketed part is left out.
    if (channel != -1) {
        // The channel packs two numbers: the low 24 bits and the top byte. 0x02000005 gives
        // "[5_2]" and a plain 5 gives "[5]". The shift is done on the unsigned value so that a set
        // top bit does not spread.
        const int number = channel & 0x00ffffff;
        const int extra = static_cast<int>(static_cast<unsigned>(channel) >> 24);
        if (extra == 0)
            std::snprintf(part.data(), part.size(), "[%d]", number);
        else
            std::snprintf(part.data(), part.size(), "[%d_%d]", number, extra);
        name += part.data();
    }
    // The remainder takes the sign of the stamp, so a stamp of -1234 gives -34 and is turned into
    // 34. Negating after the modulo also avoids the overflow that the smallest 64-bit value would
    // cause.
    const int64_t stamp = frameStamp % 100 < 0 ? -(frameStamp % 100) : frameStamp % 100;
    std::snprintf(part.data(), part.size(), "_%02d", static_cast<int>(stamp));
    name += part.data();
    const char* extension = jpeg ? ".jpg" : ".bmp";
    // Two pictures of one second with the same stamp modulo 100 get
    // different names.
    std::string candidate = name + extension;
    // The name is held as encoded bytes and has to be decoded for the existence test. The bound on
    // n keeps a full folder from holding this call in an endless search.
    for (int n = 1; QFile::exists(QFile::decodeName(candidate.c_str())) && n < 10000; ++n)
        candidate = name + "-" + std::to_string(n) + extension;
    return candidate;
}

std::wstring CMainPlayListener::RowName(int queryType, int channel, const std::wstring& path)
{
    // For a query type other than 0 the title comes from the channel, packed as in
    // ShootingFileName: 3 gives "Channel3_main" and 0x01000003 gives "Channel3_extra1". For type 0
    // it is the file's name without folder and last extension.
    if (queryType != 0) {
        const int number = channel & 0x00ffffff;
        const unsigned extra = static_cast<unsigned>(channel) >> 24;
        std::wstring name = L"Channel" + std::to_wstring(number) + L"_";
        name += extra == 0 ? std::wstring(L"main") : L"extra" + std::to_wstring(extra);
        return name;
    }
    std::wstring base = path.substr(path.find_last_of(L'/') == std::wstring::npos ? 0 : path.find_last_of(L'/') + 1);
    const size_t dot = base.find_last_of(L'.');
    if (dot != std::wstring::npos)
        base.resize(dot);
    return base;
}

bool CMainPlayListener::TakePendingTimeInfo(void* handle, unsigned& start, unsigned& end)
{
    // A parked range can be taken once, as the entry is erased with the reading. When none waits,
    // start and end are left as they were. The values already hold the shift to today that
    // OnPlayTimeInfoChanged applies.
    auto it = m_pendingTimes.find(handle);
    if (it == m_pendingTimes.end())
        return false;
    start = it->second.first;
    end = it->second.second;
    m_pendingTimes.erase(it);
    return true;
}

bool CMainPlayListener::TakePendingFishEyeStart(void* handle, FISHEYE_MOUNTMODE& mount, FISHEYE_CALIBRATMODE& mode)
{
    // Works on the entries that OnFishEyeStart parks; mount and mode stay untouched when there is
    // none.
    auto it = m_pendingFishEye.find(handle);
    if (it == m_pendingFishEye.end())
        return false;
    mount = it->second.first;
    mode = it->second.second;
    m_pendingFishEye.erase(it);
    return true;
}

void CMainPlayListener::ForgetHandle(void* handle)
{
    // These are all the containers keyed by a play handle; a new one needs its erase here too.
    // Erasing a handle that has no entry does nothing.
    m_pendingTimes.erase(handle);
    m_pendingFishEye.erase(handle);
    m_playbackPictureDone.erase(handle);
}

int CMainPlayListener::RemoveFeRegion(void* handle)
{
    // Without UI logic the window counts as -1, so one test covers a missing UI logic, an unknown
    // handle and a missing video window. The result is 1 only when the region was handed to the
    // video window for removal.
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    const int window = ui ? ui->FindWindowByHandle(handle) : -1;
    if (window < 0 || !m_videoWindow)
        return 0;
    m_videoWindow->RemoveFeRegionLocal(window);
    return 1;
}

// ---- frames ----

int CMainPlayListener::OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb,
                                        std::shared_ptr<CSFSize> size, std::shared_ptr<unsigned char[]> rgb2,
                                        std::shared_ptr<CSFSize> size2, int insetPlacement,
                                        std::shared_ptr<std::atomic<bool>>& rendered)
{
    // The result becomes 1 once the UI logic and the video window are there, even if the handle
    // has no window or the picture is missing and nothing is drawn.
    int result = 0;
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (ui && m_videoWindow) {
        const int window = ui->FindWindowByHandle(handle);
        if (window >= 0 && rgb && size) {
            // The second picture is optional; its size is passed as 0 x 0 unless both its pixels
            // and its size came. The shared pointers keep the pixels alive during the call.
            m_videoWindow->RenderSubWin(window, RENDER_DATA_RGB32, rgb.get(), size->cx, size->cy, rgb2.get(),
                                        rgb2 && size2 ? size2->cx : 0, rgb2 && size2 ? size2->cy : 0,
                                        insetPlacement);
        }
        result = 1;
    }
    // Set on every path, also when nothing was drawn, since a thread that waits for the flag must
    // learn that the frame is done with. The release order makes the work before it visible to a
    // reader that loads with acquire.
    if (rendered)
        rendered->store(true, std::memory_order_release);
    return result;
}

// Frames of this kind are not drawn: the call reports them as handled, and the shared arguments
// are released on return.
int CMainPlayListener::OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame,
                                          int width, int height, std::shared_ptr<SynSmartPtr> token,
                                          int overlayPort, int frameInfo)
{
    (void)handle, (void)inFlight, (void)frame, (void)width, (void)height, (void)token, (void)overlayPort,
        (void)frameInfo;
    return 1;
}

int CMainPlayListener::OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* main,
                                            std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo,
                                            RENDER_VIDEOINFO* second)
{
    (void)inFlight, (void)token;
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui || !m_videoWindow)
        return 0;
    const int window = ui->FindWindowByHandle(handle);
    // A frame whose handle has no window is dropped but counts as handled, unlike the 0 returned
    // when the UI logic or the video window is gone.
    if (window < 0)
        return 1;
    m_videoWindow->RenderOffScreenSurfaceFE(window, main, overlayPort, frameInfo, second);
    // First frame of a window without fisheye: the split chosen in the popup.
    bool applySplit = false;
    // The lambda only sets marks; the split itself is changed after the record change has
    // returned, not in the middle of it. The record is marked even when the owner's mode turns out
    // to be 0, so later frames do not ask again.
    ui->ChangeWindowPlayRecord(window, [&applySplit](_QUERY_FILE_INFO& r) {
        if (r.fisheyeStarted == 0 && r.splitApplied == 0) {
            r.splitApplied = 1;
            applySplit = true;
        }
    });
    if (applySplit) {
        std::shared_ptr<IPlayWinScreen> owner = ui->GetOwner();
        const int mode = owner ? owner->GetSplitMode() : 0;
        if (mode != 0)
            ui->ChangeSplitMode(static_cast<INNER_SPLIT_MODE>(mode));
    }
    // Comes after the drawing, so the work on the picture does not delay this frame on the screen.
    ThumbnailFromPlayback(*ui, handle, window, main);
    return 1;
}

void CMainPlayListener::ThumbnailFromPlayback(CPlayManagerUILogic& ui, void* handle, int window,
                                              RENDER_VIDEOINFO* frame)
{
    // The list is searched once per play object, not at every frame: the
    // search copies the whole list.
    if (m_playbackPictureDone.count(handle) != 0)
        return;
    _QUERY_FILE_INFO record;
    std::shared_ptr<IPlayWinFileList> files = ui.GetFileList();
    // The handle is not marked as done here, so a later frame tries again once the list, the frame
    // and the window's record are there.
    if (!files || !frame || !ui.FindWindowPlayRecord(window, record))
        return;
    PlayWinThumbItem item;
    // A recording without a card, or one whose card already has a picture from playback, needs no
    // more searching for this play object.
    if (!files->FindThumbItem(record.path, item) || item.fromPlayback != 0) {
        m_playbackPictureDone.insert(handle);
        return;
    }
    const std::wstring picture = SaveThumbnail(record.path, frame->pData, frame->nWidth, frame->nHeight, -1,
                                                record.passwordNeeded == 1);
    if (picture.empty())
        return;  // tried again with the next frame
    // The last argument is 1 for a picture taken from playback, where ShowThumbFrame passes 0 for
    // one from the probe.
    files->SetThumbnailPicture(item.id, picture, 1);
    m_playbackPictureDone.insert(handle);
}

int CMainPlayListener::OnDDRenderThumbnails(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* frame,
                                            std::shared_ptr<SynSmartPtr> token)
{
    (void)inFlight, (void)token;
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui)
        return 0;
    ShowThumbFrame(*ui, handle, frame);
    return 1;
}

void CMainPlayListener::ShowThumbFrame(CPlayManagerUILogic& ui, void* handle, RENDER_VIDEOINFO* frame)
{
    std::wstring path;
    // A handle that is no longer waited for belongs to a probe that was closed; its late frame is
    // ignored.
    if (!ui.GetThumbWaitingPath(handle, path))
        return;
    std::shared_ptr<IPlayWinFileList> files = ui.GetFileList();
    if (!files)
        return;
    PlayWinThumbItem item;
    if (!files->FindThumbItem(path, item)) {
        // The list changed under the probe.
        ui.CloseFileToGetThumb(0, nullptr);
        ui.OpenFileToGetThumb(1);
        return;
    }
    const std::wstring picture =
        frame ? SaveThumbnail(path, frame->pData, frame->nWidth, frame->nHeight, -1) : std::wstring();
    if (picture.empty())
        return;  // the time-out closes the probe
    files->SetThumbnailPicture(item.id, picture, 0);
    // The item was read before the picture was set, so timeSet tells whether the length came
    // earlier. If it did, the probe has delivered both parts and is closed before the next is
    // opened. If not, the probe stays open and OnPlayTimeInfoThumbnails closes it when the length
    // comes.
    if (item.timeSet && item.state == 0) {
        ui.CloseFileToGetThumb(item.id, handle);
        ui.OpenFileToGetThumb(1);
    }
}

// ---- reports ----

void CMainPlayListener::OnFileRefFinished(void* handle, int finished)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (ui && finished != 0)
        ui->SaveIndex(handle);
}

void CMainPlayListener::OnSetFileType(void* handle, int fileType)
{
    // The locked pointer lives as long as the if statement, so the UI logic cannot be destroyed
    // during the call. The short forwarding methods below rely on the same form.
    if (std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->SetFileType(handle, fileType);
}

void CMainPlayListener::OnGdprEncryptType(void* handle, int encryptType)
{
    if (std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->ReopenWithEncryptType(handle, encryptType);
}

void CMainPlayListener::OnCheckDigitalSign(void* handle)
{
    if (std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->ReopenAfterSignatureFailure(handle);
}

void CMainPlayListener::OnVKEKIDBuffer(void* handle, unsigned char* id, int length)
{
    if (std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->SetVkekId(handle, id, length);
}

void CMainPlayListener::OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                                           unsigned char* id3, int len3)
{
    if (std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->SetVkPasswdIds(handle, id1, len1, id2, len2, id3, len3);
}

void CMainPlayListener::OnPlayTimeInfoChanged(void* handle, unsigned int start, unsigned int end)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    // An empty or reversed range is dropped before it can reach the timelines.
    if (!ui || start >= end)
        return;
    // A range that starts at 0 has no place on the clock and is moved to the start of today: 0 to
    // 600 becomes today's first ten minutes. Both ends move alike, so the length stays the same.
    if (start == 0) {
        const unsigned today = GetTodayStartTime();
        start = today;
        end += today;
    }
    // Done before the window is looked up, so the UI logic gets the range even for a handle that
    // has no window yet.
    ui->SetWindowPosInfo(handle, start, end);
    const int window = ui->FindWindowByHandle(handle);
    if (window < 0) {
        // Parked only while a file is being opened, as the handle may still get its window from
        // that. A second range for the same handle replaces the first.
        if (ui->GetOpeningCount() >= 1)
            m_pendingTimes[handle] = std::make_pair(start, end);
        return;
    }
    _QUERY_FILE_INFO record;
    ui->FindWindowPlayRecord(window, record);
    ChannelTimeInfo info;
    info.window = window;
    info.name = RowName(record.queryType, record.channel, record.path);
    info.fileIndex = record.segmentKey;
    info.start = start;
    info.end = end;
    // The two timelines are independent: either may be missing, and the other still gets the
    // range.
    if (std::shared_ptr<IPlayWinScreen> owner = ui->GetOwner()) {
        if (std::shared_ptr<IPlayWinTimeLine> line = owner->GetMainTimeLine())
            line->SetWindowTimeRange(info);
        if (std::shared_ptr<IPlayWinTimeLine> line = owner->GetDetailTimeLine())
            line->SetWindowTimeRange(info);
    }
    // The card of a recording still being written grows with it: play tells
    // a longer length than the card's probe found.
    std::shared_ptr<IPlayWinFileList> files = ui->GetFileList();
    PlayWinThumbItem item;
    const std::wstring length = LengthText(start, end);
    // A comparison of text, which orders lengths correctly because the fields have a fixed width:
    // "00:10:00" is greater than "00:09:59". A shorter length does not replace what the card
    // shows.
    if (files && files->FindThumbItem(record.path, item) && length > item.time)
        files->SetThumbnailTime(item.id, length);
    // Comes last, when the window and the timelines already have the range.
    ui->StartSynPlayIfReady(handle);
}

void CMainPlayListener::OnPlayTimeInfoThumbnails(void* handle, unsigned int start, unsigned int end)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui)
        return;
    // A probe's length reaches the GUI loop through the play loop. When that
    // loop is busy, the probe's picture (which comes straight) and its
    // time-out may come first: the time-out closes the probe, and the close
    // may run before the length arrives. The length still goes to the card;
    // a closed probe is not closed again.
    std::wstring path;
    // Kept for the end of the method: it tells a probe that still waits, which may be closed here,
    // from one found only among the closed ones.
    const bool open = ui->GetThumbWaitingPath(handle, path);
    if (!open && !ui->GetClosedThumbPath(handle, path))
        return;
    std::shared_ptr<IPlayWinFileList> files = ui->GetFileList();
    if (!files)
        return;
    PlayWinThumbItem item;
    if (!files->FindThumbItem(path, item))
        return;
    // The length is set without a comparison, unlike during playback, because the probe's value is
    // the card's starting point.
    files->SetThumbnailTime(item.id, LengthText(start, end));
    // The counterpart of the test in ShowThumbFrame: here the picture came first and the length
    // completes the probe. The item is the copy read before the length was set.
    if (open && item.pictureSet && item.state == 0) {
        ui->CloseFileToGetThumb(item.id, handle);
        ui->OpenFileToGetThumb(1);
    }
}

void CMainPlayListener::OnPlayPositionChanged(void* handle, unsigned int time)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    std::shared_ptr<IPlayWinScreen> owner = ui ? ui->GetOwner() : nullptr;
    if (!owner)
        return;
    // A null handle is allowed and passes window -1 on to the timelines. A handle that is given
    // but has no window is a stale or early report and is dropped.
    const int window = handle ? ui->FindWindowByHandle(handle) : -1;
    if (handle && window < 0)
        return;
    if (std::shared_ptr<IPlayWinTimeLine> line = owner->GetMainTimeLine())
        line->SetWindowPlayTime(window, time);
    if (std::shared_ptr<IPlayWinTimeLine> line = owner->GetDetailTimeLine())
        line->SetWindowPlayTime(window, time);
}

void CMainPlayListener::OnFishEyeStart(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui)
        return;
    // The report comes straight from the module and may overtake the answer
    // that gives the handle its window: it waits for that answer.
    if (ui->FindWindowByHandle(handle) < 0) {
        // Kept only while an open is under way; TakePendingFishEyeStart hands it out once.
        if (ui->GetOpeningCount() >= 1)
            m_pendingFishEye[handle] = std::make_pair(mount, calibrate);
        return;
    }
    ui->OnFishEyeStart(handle, mount, calibrate);
}

void CMainPlayListener::OnGetFeRegion(void* handle, std::shared_ptr<std::vector<FISHEYE_SUBWIN_REGION>>& regions,
                                      std::shared_ptr<tagSIZE>& size, int value)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    std::shared_ptr<IPlayWinScreen> owner = ui ? ui->GetOwner() : nullptr;
    if (!owner || !m_videoWindow)
        return;
    FISHEYE_VIDEO_REGION record;
    record.insetMode = value;
    // A missing size is recorded as 0 x 0, and missing regions leave the list empty; the record is
    // still handed to the window.
    record.sourceWidth = size ? size->cx : 0;
    record.sourceHeight = size ? size->cy : 0;
    record.extra1 = owner->GetFishEyeInstallType();
    const int mode = owner->GetFishEyeMode();
    record.extra2 = mode;
    // This line and the next must agree on the modes: 4 and 12 turn localTest off and name region
    // 1 or 6, while any other mode turns it on and gets -2.
    record.localTest = (mode == 4 || mode == 12) ? 0 : 1;
    record.referenceRegion = mode == 4 ? 1 : mode == 12 ? 6 : -2;
    if (regions) {
        // Sized before the loop so that it can fill the entries in place. The two region types
        // differ in layout, so they are copied field by field.
        record.regions.resize(regions->size());
        for (size_t i = 0; i < regions->size(); ++i) {
            const FISHEYE_SUBWIN_REGION& from = (*regions)[i];
            FISHEYE_REGION& to = record.regions[i];
            to.colour = from.colour;
            to.reserved = from.reserved;
            to.left = from.rect.left;
            to.top = from.rect.top;
            to.right = from.rect.right;
            to.bottom = from.rect.bottom;
            for (int p = 0; p < kFisheyeRegionPoints; ++p) {
                to.points[p].x = from.points[p].x;
                to.points[p].y = from.points[p].y;
            }
        }
    }
    const int window = ui->FindWindowByHandle(handle);
    if (window >= 0)
        m_videoWindow->SetFeRegionLocal(window, &record);
}

void CMainPlayListener::OnGPSInfo(void* handle, VideoGPS record, int64_t length)
{
    (void)length;
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    std::shared_ptr<IPlayWinScreen> owner = ui ? ui->GetOwner() : nullptr;
    if (!owner)
        return;
    const int window = ui->FindWindowByHandle(handle);
    // The test for a negative window keeps an unknown handle from matching an owner whose map
    // window is also negative.
    if (window >= 0 && window == owner->GetMapWindow())
        owner->AddGpsPoint(record);
}

// ---- continuous shooting ----

void CMainPlayListener::RefreshToolBarAfterShooting(CPlayManagerUILogic& ui, int window)
{
    // Only the current window's state belongs on the tool bar; when the series of another window
    // ends, the bar is left alone.
    std::shared_ptr<IPlayWinScreen> owner = ui.GetOwner();
    _QUERY_FILE_INFO record;
    if (!owner || !m_videoWindow || m_videoWindow->GetCurrentSubWinID() != window ||
        !ui.FindWindowPlayRecord(window, record))
        return;
    owner->SetTopToolBarPlayState(record.path, 0, record.zoomState, record.dragState);
}

void CMainPlayListener::OnContinuousShooting(void* handle, char* picture, int64_t size, int width, int height,
                                             int64_t frameStamp)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui)
        return;
    CPlayManagerUILogic::ShootingState state;
    const int window = ui->FindWindowByHandle(handle);
    _QUERY_FILE_INFO record;
    // Without a running series for this handle the frame is not wanted, and the call ends here.
    if (!ui->FindShootingState(handle, state) || window < 0 || !ui->FindWindowPlayRecord(window, record))
        return;
    // The count is tested before the picture is taken, so the series ends on the frame after the
    // last picture. With a ShootingNumber of 3, the first frame that finds three taken stops it
    // and shows the message.
    if (state.taken >= g_config.ShootingNumber) {
        ui->ContinuousShooting(0, 0, window);
        RefreshToolBarAfterShooting(*ui, window);
        NotifyMsg(TranslateString(L"Continuous snapshot completed!").c_str(), true);
        return;
    }
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    std::shared_ptr<CPlayManager> manager = logic ? logic->GetPlayManager() : nullptr;
    if (!manager)
        return;
    const unsigned playTime = manager->GetLastPlayTime(handle);
    const int interval = g_config.ShootingInterval;
    bool due = false;
    // A mode other than 0 measures the interval in frame stamps, mode 0 in play time. With an
    // interval of 5 and a last play time of 100, the next picture is due at 105. A last value of 0
    // means none was taken yet, so the first frame is due at once. The sum for the play time is
    // made in 64 bits so that it cannot wrap.
    if (g_config.ShootingMode != 0)
        due = state.lastStamp == 0 || frameStamp >= state.lastStamp + interval;
    else
        due = state.lastTime == 0 || static_cast<int64_t>(playTime) >= static_cast<int64_t>(state.lastTime) + interval;
    if (!due)
        return;
    if (g_config.ShootingMode != 0)
        state.lastStamp = frameStamp;
    else
        state.lastTime = playTime;
    ++state.taken;
    // The state is a local copy and has to be written back, or the next frame would be judged by
    // the old count and time. This happens before the picture is written.
    ui->SetShootingState(handle, state);
    const std::wstring folder = SnapshotFolderOf(g_config.SnapPath);
    const std::string snapPath = QFile::encodeName(QString::fromStdWString(folder)).toStdString();
    std::string name = ShootingFileName(snapPath, playTime, record.channel, frameStamp, g_config.SnapFormat);
    // A separate buffer with its closing zero goes to the conversion, so the name stays as it is
    // for the messages below.
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    if (!manager->ConvertToPictureFile(handle, picture, size, width, height, path.data(), g_config.SnapFormat)) {
        // The series ends here, so this is said once: the folder and why
        // it cannot be written, or, where it can, the picture not saved.
        ui->ContinuousShooting(0, 0, window);
        RefreshToolBarAfterShooting(*ui, window);
        if (PrepareWritableFolder(folder)) {
            qInfo().noquote() << "Continuous shooting stopped: the picture" << QFile::decodeName(name.c_str())
                              << "could not be written";
            const std::wstring text = TranslateString(L"Failed to save the snapshot!") + L"\n" +
                                      QFile::decodeName(name.c_str()).toStdWString();
            ShowMsgBox(text.c_str(), TranslateString(L"Prompt").c_str(), 0);
        }
    }
}

// ---- end of a file ----

void CMainPlayListener::OnFileEnd(void* handle)
{
    std::shared_ptr<CPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui)
        return;
    const int window = ui->FindWindowByHandle(handle);
    if (window < 0)
        return;
    const int synPlay = ui->IsSynPlay();
    CPlayManagerUILogic::ShootingState shooting;
    // A running series belongs to this file, so it is stopped before the window goes on to another
    // recording.
    if (ui->FindShootingState(handle, shooting)) {
        ui->ContinuousShooting(0, 1, window);
        RefreshToolBarAfterShooting(*ui, window);
    }
    _QUERY_FILE_INFO record;
    // Only forward play marks the record as ended. The copy is taken inside the change, so the
    // steps below work on the record as it was just updated.
    if (!ui->ChangeWindowPlayRecord(window, [&record](_QUERY_FILE_INFO& r) {
            r.ended = r.forward == 1 ? 1 : 0;
            record = r;
        }))
        return;
    // Play that ended because nothing in the file decodes, or because its
    // card or disk answers no read any more: said, then the file is done
    // with as at any end.
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    std::shared_ptr<CPlayManager> manager = logic ? logic->GetPlayManager() : nullptr;
    // Unreadable is tested first, so a file for which both tests hold is reported once.
    if (manager && manager->IsEndUnreadable(handle))
        CPlayManagerPlayLogic::ReportUnplayable(record, true);
    else if (manager && manager->IsEndDamaged(handle))
        CPlayManagerPlayLogic::ReportUnplayable(record);
    std::shared_ptr<IPlayWinFileList> files = ui->GetFileList();
    const intptr_t item = files ? files->FindTreeItemForFile(record) : 0;
    const bool forward = record.forward == 1;

    // Repeat comes before every list mode, so no next recording is looked up. Forward play goes
    // back to the start; backward play keeps its last picture.
    if (ui->GetRepeatPlay()) {
        if (forward)
            ui->SeekRelativePos(handle, 0.0f, -1);
        else if (m_videoWindow)
            m_videoWindow->SnapLastFrame(window);
        // The mark set above is taken back, because the window stays in use.
        ui->ChangeWindowPlayRecord(window, [](_QUERY_FILE_INFO& r) { r.ended = 0; });
        return;
    }
    // Without a list there is no next recording to find, so the window is closed.
    if (!files) {
        ui->CloseFiles(nullptr, window);
        return;
    }
    if (files->IsRecorderDiskMode()) {
        // A paused window moves in its step direction and passes the group state on; a playing one
        // follows its play direction with 0 for the group. Playing forward thus gives 1 and 0.
        const int next = record.paused ? record.stepForward : (forward ? 1 : 0);
        const int syn = record.paused ? synPlay : 0;
        if (!files->AutoPlayNextRecord(next, syn, window))
            ui->CloseFiles(nullptr, window);
        return;
    }
    // Backward play has reached the beginning: the window stays open with its last picture, and no
    // other recording is opened.
    if (!forward) {
        if (m_videoWindow)
            m_videoWindow->SnapLastFrame(window);
        return;
    }
    if (synPlay) {
        // The group ends with the last recording of its last window. A
        // window that goes on with its next recording has not ended while
        // that recording is looked up and opened, however long that takes.
        if (files->IsLastSegment(item)) {
            // Marked before the group is asked, so that this window counts among the ended ones.
            // While others still play, it keeps its last frame.
            ui->SetWindowEnded(handle, 1);
            if (!ui->EndGroupIfAllEnded() && m_videoWindow)
                m_videoWindow->SnapLastFrame(window);
        } else {
            ui->AwaitNextRecording(handle);
            if (!files->GetNextTreeItem(item, 1, 0, window, record.speedIndex)) {
                ui->CloseFiles(nullptr, window);
                // Asked again after the close, since this may have been the last window the group
                // was waiting for.
                ui->EndGroupIfAllEnded();
            }
        }
        return;
    }
    // The single file list searches from the record, the tree from the item found above. Either
    // call also opens what it finds in this window, so only a failed search leads to the close.
    const bool more = files->IsSingleFileListMode() ? files->GetNextListItem(record, record.forward, window)
                                                    : files->GetNextTreeItem(item, 1, 0, window, record.speedIndex);
    if (!more)
        ui->CloseFiles(nullptr, window);
}
