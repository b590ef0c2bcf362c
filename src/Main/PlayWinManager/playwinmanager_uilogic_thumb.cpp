// CPlayManagerUILogic: thumbnails, index saving, video information and the
// listener's re-opens.
#include "PlayWinManager/playwinmanager_uilogic.h"

#include "PlayWinManager/mainplaylistener.h"
#include "PlayWinManager/playcredentialstore.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "files/diskrecordstore.h"
#include "services/appdirs.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <array>
#include <cstdio>

using namespace TessaroBase;

// ---- thumbnails ----

void CPlayManagerUILogic::OpenFileToGetThumb(int force)
{
    // Thumbnails are made one probe at a time. This posts the next probe, and its failed answer,
    // its time-out or a cancel calls back here with force 1 to go on to the following item. With
    // force 0 the call gives way to a probe that is still under way.
    if (m_closing) {
        StopThumbTimer();
        return;
    }
    // A probe asked for and not answered yet counts as open.
    if (force == 0 && (m_thumbRequested || GetThumbWaitingCount() != 0))
        return;
    StopThumbTimer();
    std::shared_ptr<IPlayWinFileList> files = GetFileList();
    if (!files)
        return;
    PlayWinThumbItem item;
    // With nothing left to probe the chain ends here, and the timer is already stopped.
    if (!files->NextThumbItemToProbe(item))
        return;
    // The size goes to the list before the probe is posted, so it is there even if the probe
    // fails. 5767168 bytes become "5.50MB", and a missing file has size 0 in Qt and shows
    // "0.00MB".
    const qint64 bytes = QFileInfo(QString::fromStdWString(item.path)).size();
    std::array<char, 64> size{};
    std::snprintf(size.data(), size.size(), "%0.2fMB", static_cast<double>(bytes) / 1048576.0);
    files->SetThumbnailSize(item.id, QString::fromLatin1(size.data()).toStdWString());
    std::shared_ptr<IPlayObjectListener> listener = m_listener;
    PostPlay("&CPlayManagerPlayLogic::Task_OpenFileToGetThumb", &CPlayManagerPlayLogic::Task_OpenFileToGetThumb,
             item.path, listener);
    m_thumbRequested = true;
    // Task_OpenFileToGetThumb_Ret compares its path with this one to tell the current probe's
    // answer from a late one.
    m_thumbPostedPath = item.path;
    StartThumbTimer();
    files->SetThumbnailHandle(item.id, 1);
}

void CPlayManagerUILogic::StartThumbTimer()
{
    // The timer is made on first use and then kept. Starting it while it runs begins the wait
    // anew, so each probe gets the full time.
    if (!m_thumbTimer) {
        m_thumbTimer = std::make_unique<QTimer>();
        m_thumbTimer->setSingleShot(true);
        // The timer goes with this object: the callback never outlives it.
        QObject::connect(m_thumbTimer.get(), &QTimer::timeout, [this] { OnThumbnailTimer(); });
    }
    m_thumbTimer->start(m_thumbTimeoutMs);
}

void CPlayManagerUILogic::StopThumbTimer()
{
    if (m_thumbTimer)
        m_thumbTimer->stop();
}

bool CPlayManagerUILogic::IsThumbTimerRunning() const { return m_thumbTimer && m_thumbTimer->isActive(); }

void CPlayManagerUILogic::OnThumbnailTimer()
{
    m_thumbRequested = false;  // a probe that never answered ends here
    // The probe that took too long is closed before the next one is posted. Its entry may still be
    // in the waiting map at that point, so the next call passes force 1 to get past the check on
    // the count.
    SetThumbnailFailed();
    OpenFileToGetThumb(1);
}

void CPlayManagerUILogic::CloseFileToGetThumb(int itemId, void* handle)
{
    StopThumbTimer();
    if (handle) {
        std::wstring path;
        // The path is kept under the handle so that GetClosedThumbPath can still name the
        // recording while the close is under way. Task_ObjectReleased drops it again.
        if (GetThumbWaitingPath(handle, path))
            m_thumbClosed[handle] = std::move(path);
        PostPlay("&CPlayManagerPlayLogic::Task_CloseFileToGetThumb", &CPlayManagerPlayLogic::Task_CloseFileToGetThumb,
                 handle);
        if (std::shared_ptr<IPlayWinFileList> files = GetFileList())
            files->SetThumbnailState(itemId, 1);
        return;
    }
    void* first = nullptr;
    {
        // The lock covers the look at the map and is free again before the task is posted. With a
        // null handle the first waiting probe is closed, and no path or item state is recorded.
        std::lock_guard<std::mutex> lock(m_sharedLock);
        if (!m_thumbWaiting.empty())
            first = m_thumbWaiting.begin()->first;
    }
    if (first)
        PostPlay("&CPlayManagerPlayLogic::Task_CloseFileToGetThumb", &CPlayManagerPlayLogic::Task_CloseFileToGetThumb,
                 first);
}

void CPlayManagerUILogic::Task_OpenFileToGetThumb_Ret(int timePicture, void* handle, std::wstring path)
{
    // A probe that the time-out gave up on may answer after the next one was
    // posted: only the answer of the last probe posted moves on.
    const bool last = path == m_thumbPostedPath;
    if (last)
        m_thumbRequested = false;
    // A handle means that the probe did open, so the next item is not started from here. The
    // time-out keeps running, and an encrypted recording gets its lock picture at once.
    if (handle) {
        if (timePicture == -1)
            SetThumbnailEncrypted(handle);
        return;
    }
    // The probe could not be opened and is gone: its item gets its picture
    // now (the lock for an encrypted recording), and the next one is probed.
    if (m_closing)
        return;
    std::shared_ptr<IPlayWinFileList> files = GetFileList();
    PlayWinThumbItem item;
    if (files && files->FindThumbItem(path, item)) {
        files->SetThumbnailState(item.id, 1);
        // A picture the item already has is not replaced by a failure picture.
        if (!item.pictureSet)
            files->SetThumbnailPicture(
                item.id, SkinPicture(timePicture == -1 ? L"pic_video_security.png" : L"pic_load failed.png"), 0);
    }
    // A late answer settles its own item but must not start another probe, because the last one
    // posted is still under way.
    if (last)
        OpenFileToGetThumb(1);
}

void CPlayManagerUILogic::Task_ObjectReleased(void* handle)
{
    // Both records go with the object, so a later object with the same handle value cannot be
    // given the old path.
    m_thumbClosed.erase(handle);
    m_listener->ForgetHandle(handle);
}

std::wstring CPlayManagerUILogic::SkinPicture(const wchar_t* name) const
{
    // The pictures for a display scale above 1 have their own subfolder under the same file names.
    QString path = GetResourceDir() + QStringLiteral("/Skin/");
    if (GetUiSizeScale() > 1)
        path += QStringLiteral("4K/");
    return (path + QString::fromWCharArray(name)).toStdWString();
}

void CPlayManagerUILogic::SetThumbnailFailed()
{
    void* handle = nullptr;
    std::wstring path;
    {
        // The entry is copied out and the lock released before CloseFileToGetThumb is called,
        // because that takes the same std::mutex through GetThumbWaitingPath and would block on
        // it.
        std::lock_guard<std::mutex> lock(m_sharedLock);
        if (m_thumbWaiting.empty())
            return;
        handle = m_thumbWaiting.begin()->first;
        path = m_thumbWaiting.begin()->second;
    }
    std::shared_ptr<IPlayWinFileList> files = GetFileList();
    if (!files)
        return;
    PlayWinThumbItem item;
    if (!files->FindThumbItem(path, item))
        return;
    // The close needs the map entry to find the path, so the entry is left in the map here.
    CloseFileToGetThumb(item.id, handle);
    if (!item.pictureSet)
        files->SetThumbnailPicture(item.id, SkinPicture(L"pic_load failed.png"), 0);
}

void CPlayManagerUILogic::SetThumbnailEncrypted(void* handle)
{
    // This sets the picture and nothing else: the probe stays open and the chain does not move on.
    std::wstring path;
    if (!handle || !GetThumbWaitingPath(handle, path))
        return;
    std::shared_ptr<IPlayWinFileList> files = GetFileList();
    if (!files)
        return;
    PlayWinThumbItem item;
    if (files->FindThumbItem(path, item) && !item.pictureSet)
        files->SetThumbnailPicture(item.id, SkinPicture(L"pic_video_security.png"), 0);
}

void CPlayManagerUILogic::CancelThumbnail(const std::wstring& path)
{
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_sharedLock);
        // The entry is erased under the same lock that found it, and the loop ends at once because
        // the iterator is no longer valid.
        for (auto it = m_thumbWaiting.begin(); it != m_thumbWaiting.end(); ++it) {
            if (it->second == path) {
                handle = it->first;
                m_thumbWaiting.erase(it);
                break;
            }
        }
    }
    if (!handle)
        return;
    // The waiting entry is already gone, so the close finds no path to keep and GetClosedThumbPath
    // will not know this handle. A cancelled item has no id at hand, hence the 0.
    CloseFileToGetThumb(0, handle);
    OpenFileToGetThumb(1);
}

void CPlayManagerUILogic::AddThumbWaiting(void* handle, const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    m_thumbWaiting[handle] = path;
}

void CPlayManagerUILogic::RemoveThumbWaiting(void* handle)
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    m_thumbWaiting.erase(handle);
}

int CPlayManagerUILogic::GetThumbWaitingCount() const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    return static_cast<int>(m_thumbWaiting.size());
}

void* CPlayManagerUILogic::FindThumbWaiting(const std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    void* found = nullptr;
    // There is no early exit: if several handles wait for the same path, the last one in map order
    // is returned, and null if there is none.
    for (const auto& hp : m_thumbWaiting) {
        if (hp.second == path)
            found = hp.first;
    }
    return found;
}

bool CPlayManagerUILogic::GetThumbWaitingPath(void* handle, std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    auto it = m_thumbWaiting.find(handle);
    if (it == m_thumbWaiting.end())
        return false;
    path = it->second;
    return true;
}

bool CPlayManagerUILogic::GetClosedThumbPath(void* handle, std::wstring& path) const
{
    // Unlike the waiting map, this one is used without the lock, so its users have to stay on one
    // thread.
    auto it = m_thumbClosed.find(handle);
    if (it == m_thumbClosed.end())
        return false;
    path = it->second;
    return true;
}

// ---- index and video information ----

void CPlayManagerUILogic::SaveIndex(void* handle)
{
    const int window = FindWindowByHandle(handle);
    if (window < 0)
        return;
    _QUERY_FILE_INFO record;
    // The record is changed and copied in the same callback, so the copy used below already has
    // the mark. A window without a record ends the call.
    if (!ChangeWindowPlayRecord(window, [&record](_QUERY_FILE_INFO& r) {
            r.indexBuilt = 1;
            record = r;
        }))
        return;
    // The index is marked as built for any record, but saved for time mode 1 alone.
    if (record.timeMode == 1)
        PostPlay("&CPlayManagerPlayLogic::Task_SaveRef", &CPlayManagerPlayLogic::Task_SaveRef, handle, record.path);
}

void CPlayManagerUILogic::PopVideoInfoDlg(int window)
{
    if (window < 0)
        return;
    // This just asks; the answer arrives in Task_GetVideoInfo_Ret, which shows the dialog. A
    // window without a handle is ignored.
    if (void* handle = FindHandleByWindow(window))
        PostPlay("&CPlayManagerPlayLogic::Task_GetVideoInfo", &CPlayManagerPlayLogic::Task_GetVideoInfo, handle);
}

std::wstring CPlayManagerUILogic::FormatFileSize(int64_t bytes)
{
    std::array<char, 64> text{};
    // The limit itself still counts as KB: 1048576 bytes give "1024.000 KB", while 1572864 give
    // "1.500 MB".
    if (bytes > 1048576)
        std::snprintf(text.data(), text.size(), "%0.3f MB", static_cast<double>(bytes) / 1048576.0);
    else
        std::snprintf(text.data(), text.size(), "%0.3f KB", static_cast<double>(bytes) / 1024.0);
    return QString::fromLatin1(text.data()).toStdWString();
}

void CPlayManagerUILogic::Task_GetVideoInfo_Ret(void* handle, std::wstring resolution, std::wstring frameRate,
                                                std::wstring length)
{
    const int window = FindWindowByHandle(handle);
    _QUERY_FILE_INFO record;
    // The window may have been closed while the question was under way; the answer is then
    // dropped.
    if (window < 0 || !FindWindowPlayRecord(window, record))
        return;
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    if (!owner)
        return;
    std::shared_ptr<IPlayWinFileList> files = owner->GetFileList();
    int64_t bytes = 0;
    if (files && files->IsRecorderDiskMode()) {
        // A recorder-disk record's path is the recorder's own and names no
        // local file; it carries the record's length.
        bytes = static_cast<int64_t>(CDiskRecordStore::SizeFromVirtualPath(record.path));
        if (bytes <= 0)
            return;
    } else {
        QFile file(QString::fromStdWString(record.path));
        // A recording that can no longer be opened for reading shows no dialog at all.
        if (!file.open(QIODevice::ReadOnly))
            return;
        bytes = file.size();
        file.close();
        if (bytes < 0)
            return;
    }
    owner->ShowVideoInfo(resolution, frameRate, length, FormatFileSize(bytes), record.path);
}

// ---- re-opens ----

namespace {

std::shared_ptr<_QUERY_FILE_INFO> ReopenRequest(const _QUERY_FILE_INFO& record)
{
    // The request is a copy, so the window's own record stays as it is.
    auto request = std::make_shared<_QUERY_FILE_INFO>(record);
    request->stepForward = 0;
    request->passwordNeeded = 0;
    request->onRecorderDisk = 0;
    // Each re-open moves on to the next recent password: a record opened with index 0 asks for
    // index 1.
    request->recentPasswordIndex = record.recentPasswordIndex + 1;
    return request;
}

void ShowKeyServerKeyFailure()
{
    ShowMsgBox(TranslateString(L"Failed to get password from server,Causes no play!").c_str(),
               TranslateString(L"Prompt").c_str(), 0);
}

}  // namespace

void CPlayManagerUILogic::ReopenWithEncryptType(void* handle, int type)
{
    const int window = FindWindowByHandle(handle);
    _QUERY_FILE_INFO record;
    if (window < 0 || !FindWindowPlayRecord(window, record) || m_closing)
        return;
    // Taken by reference, so the changes below are remembered for the window's next failure.
    ReopenAllowance& allowance = m_reopens[window];
    // One bit stands for each type, so type 2 is 1 << 2 = 4. The mask keeps the shift below 32 for
    // any value, which also means that types 32 apart share a bit.
    const unsigned bit = 1u << (static_cast<unsigned>(type) & 31u);
    if (allowance.triedTypes & bit) {
        // This key was already tried for the user's request: no loop.
        CloseFiles(nullptr, window);
        if (type == 2 || type == 3)
            ShowKeyServerKeyFailure();
        return;
    }
    allowance.triedTypes |= bit;
    // ReopenAfterSignatureFailure reads this to know that a failing key came from the key server,
    // where trying recent passwords is of no use.
    allowance.keyServerOpen = type == 2 ? 1 : 0;
    // The number is copied now and compared when the timer fires. If it has changed by then, this
    // re-open is out of date and is dropped.
    const int action = allowance.action;
    std::shared_ptr<_QUERY_FILE_INFO> request = ReopenRequest(record);
    CloseFiles(nullptr, window);
    // The pause before the re-open runs on a timer; the GUI loop goes on.
    std::weak_ptr<CPlayManagerUILogic> weak = weak_from_this();
    // The lambda holds the object weakly, so the pending timer does not keep it alive. The opening
    // count is raised just before posting, so a re-open that is dropped leaves it untouched.
    QTimer::singleShot(kReopenDelayMs, [weak, request, type, window, action] {
        std::shared_ptr<CPlayManagerUILogic> self = weak.lock();
        if (!self || self->m_closing || self->m_reopens[window].action != action || self->IsWindowPlaying(window))
            return;
        self->AddOpeningCount(1);
        self->PostWindowRequest(request, type);
    });
}

void CPlayManagerUILogic::ReopenAfterSignatureFailure(void* handle)
{
    const int window = FindWindowByHandle(handle);
    _QUERY_FILE_INFO record;
    if (window < 0 || !FindWindowPlayRecord(window, record) || m_closing)
        return;
    ReopenAllowance& allowance = m_reopens[window];
    // The password kept for this path has just failed, so it is removed before the next try.
    EraseFilePassword(record.path);
    if (allowance.keyServerOpen) {
        // The key server's key does not open the recording.
        allowance.keyServerOpen = 0;
        CloseFiles(nullptr, window);
        ShowKeyServerKeyFailure();
        return;
    }
    // Each recent password is tried once, then once without one (which
    // leads to the password dialog).
    if (allowance.signRetries > GetRecentPasswordCount()) {
        CloseFiles(nullptr, window);
        return;
    }
    ++allowance.signRetries;
    AddOneOpening();
    // This retry is posted at once, without the close and the pause that ReopenWithEncryptType
    // uses.
    PostWindowRequest(ReopenRequest(record), 0);
}
