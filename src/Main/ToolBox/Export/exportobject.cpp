/*
 * Runs queued recordings through export as a chain of small tasks on the ML_EXPORT loop, where
 * each step does a little work and posts the next. Raw jobs copy byte ranges to a new file, while
 * AVI and picture jobs feed the same ranges to the converter, which answers through callbacks.
 * Clearing the running flag ends a run: the next step sees it and goes to the stop or failure
 * message, and EndRun then closes the converter and resets the state. The mutex guards what the
 * callbacks share with the loop, while byte counts and pending ranges belong to the loop.
 */
#include "ToolBox/Export/exportobject.h"

#include "ToolBox/Export/exportconverter.h"
#include "ToolBox/Export/exportfilesystem.h"
#include "ToolBox/Export/exportsecret.h"
#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

#include <openssl/crypto.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace TessaroBase;

namespace {

constexpr float kConvertSpeed = 64.0f;

// Blocks the export loop for one poll interval. Callers repost themselves afterwards instead of
// looping, so other queued tasks get their turn and a stop is noticed at the next step.
void SleepPoll() { std::this_thread::sleep_for(std::chrono::milliseconds(ExportObject::kPollMs)); }

bool IsPictureMode(int mode) { return mode == kExportJpeg || mode == kExportBmp; }

}  // namespace

// Null arguments select the real converter and file system. The engine has to be owned by a
// shared_ptr, because posting a step calls shared_from_this.
std::shared_ptr<ExportObject> ExportObject::Create(std::unique_ptr<IExportConverter> converter,
                                                   std::shared_ptr<IExportFileSystem> files)
{
    if (!converter) converter = std::make_unique<CExportConverter>();
    if (!files) files = std::make_shared<CExportFileSystem>();
    return std::make_shared<ExportObject>(Passkey(), std::move(converter), std::move(files));
}

ExportObject::ExportObject(Passkey, std::unique_ptr<IExportConverter> converter,
                           std::shared_ptr<IExportFileSystem> files)
    : m_files(std::move(files)), m_buffer(kBufferSize, 0), m_converter(std::move(converter))
{
    m_converter->SetImageSnapShotListener(this);
    m_converter->SetAVIConvertListener(this);
}

// Closing the stream comes first, while the mutex, the file system and the other members that
// callbacks use still exist. Queued steps hold a shared_ptr to the engine, so this does not run
// while one is waiting.
ExportObject::~ExportObject()
{
    // No callback may reach a half-destroyed engine.
    m_converter->CloseStream();
    m_converter->SetImageSnapShotListener(nullptr);
    m_converter->SetAVIConvertListener(nullptr);
    m_converter.reset();
}

// Held weakly: the caller keeps the listener alive. Once it is gone, notifications are dropped and
// the percentage no longer moves.
void ExportObject::SetListener(const std::shared_ptr<IExportObjectListener>& listener) { m_listener = listener; }

void ExportObject::AddFile(std::shared_ptr<ExportTarget> job)
{
    CSFMessageLoopManager::GetInstance()->IsInLoopThread(ML_EXPORT, "ExportObject::AddFile");
    if (!job) return;
    m_queue.push_back(job);
    // A job added to a running run joins its total.
    if (Running() && job->Size() > 0) {
        // The loop's own total is copied under the lock because picture callbacks compute their
        // percentage from the copy.
        m_totalBytes += static_cast<uint64_t>(job->Size());
        std::lock_guard<std::mutex> l(m_lock);
        m_pictureTotalBytes = m_totalBytes;
    }
}

// Empties the queue without touching the job in progress, whose end message looks it up there.
// With no run active the current job is null and all the jobs go.
void ExportObject::Clear()
{
    // The current job of a run stays until its end message.
    std::shared_ptr<ExportTarget> current;
    {
        std::lock_guard<std::mutex> l(m_lock);
        current = m_current;
    }
    m_queue.remove_if([&](const std::shared_ptr<ExportTarget>& j) { return j != current; });
}

// Starts a run over the queued jobs, or does nothing more than wipe the password if one is already
// running. Each intermediate form of the password is overwritten once the next exists, and the
// narrow copy is wiped on all three ways out.
void ExportObject::Export(std::wstring password)
{
    QString wide = QString::fromStdWString(password);
    QByteArray local = wide.toLocal8Bit();
    wide.fill(QChar(0));
    WipeText(password);
    std::string narrow(local.constData(), static_cast<size_t>(local.size()));
    OPENSSL_cleanse(local.data(), static_cast<size_t>(local.size()));
    if (Running()) {  // the queued jobs run in the current run
        WipeText(narrow);
        return;
    }
    m_percent.store(0);
    // The total is rebuilt from the queue, so sizes added while idle are counted here and not in
    // AddFile. A job of zero or negative size adds nothing.
    m_totalBytes = 0;
    for (const auto& job : m_queue)
        if (job->Size() > 0) m_totalBytes += static_cast<uint64_t>(job->Size());
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_running = true;
        m_failed = false;
        m_discard = false;
    }
    if (m_queue.empty()) {  // nothing to export is a failure, never a silent end
        WipeText(narrow);
        // The running flag is already set at this point and stays so until the posted failure
        // reaches EndRun, so a second Export in between returns early.
        PostFailed(0);
        return;
    }
    m_converter->SetStreamOpenMode(1);
    m_converter->OpenStream(static_cast<unsigned>(kStreamBufferSize), narrow.empty() ? nullptr : narrow.c_str());
    WipeText(narrow);
    Post(&ExportObject::Task_ExportFile, "&ExportObject::Task_ExportFile");
}

void ExportObject::Stop() { StopRun(false); }

void ExportObject::StopAndDiscard() { StopRun(true); }

// Removes the current job's files before returning, without waiting for the run to wind down.
// Clearing the flag and waiting for the picture being written happen under one lock: a later
// snapshot sees the flag and returns, and an earlier one has its file listed before the list is
// copied. Outputs of jobs that already ended are no longer listed and stay.
void ExportObject::DiscardNow()
{
    std::vector<std::string> outputs;
    {
        std::unique_lock<std::mutex> l(m_lock);
        if (!m_running) return;
        m_running = false;  // no picture is taken from here on
        m_discard = true;
        // The wait releases the mutex while it sleeps, which WritePicture needs to record its
        // result and clear the writing flag.
        m_pictureWritten.wait(l, [this] { return !m_pictureWriting; });
        outputs = m_outputs;  // kept: the end of the run removes what the converter finishes later
    }
    for (const std::string& path : outputs) m_files->Remove(path);
}

// Both flags are set before Task_Stop, since that reads the discard flag to choose between closing
// and dropping a raw output. No stop message is posted here: the step already queued finds the run
// stopped and posts it. A repeated call finds the flag cleared and returns.
void ExportObject::StopRun(bool discardOutput)
{
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (!m_running) return;
        m_running = false;
        m_discard = discardOutput;
    }
    Task_Stop();
}

void ExportObject::SetPictureInterval(int seconds)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_pictureInterval = seconds;
}

bool ExportObject::Running()
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_running;
}

// ---- posting ----

void ExportObject::Post(Step step, const char* name)
{
    // The task carries a shared_ptr to the engine, which keeps it alive until the step has run.
    SF_POST_TASK(ML_EXPORT, MakeTask(shared_from_this(), step), name, "ExportObject");
}

void ExportObject::PostRepeat(unsigned bytes)
{
    SF_POST_TASK(ML_EXPORT, MakeTask(shared_from_this(), &ExportObject::Task_Repeat, bytes),
                 "&ExportObject::Task_Repeat", "ExportObject");
}

void ExportObject::PostFailed(int code)
{
    SF_POST_TASK(ML_EXPORT, MakeTask(shared_from_this(), &ExportObject::Task_SendExportFileFailedMsg, code),
                 "&ExportObject::Task_SendExportFileFailedMsg", "ExportObject");
}

void ExportObject::Notify(void (IExportObjectListener::*slot)(), const char* name)
{
    // The weak pointer is locked here and the strong one captured, so the listener lives until its
    // call has run on the main loop.
    std::shared_ptr<IExportObjectListener> listener = m_listener.lock();
    if (!listener) return;
    SF_POST_TASK(ML_MAIN, MakePlainTask([listener, slot] { ((*listener).*slot)(); }), name, "ExportObject");
}

void ExportObject::NotifyFailed(int code)
{
    std::shared_ptr<IExportObjectListener> listener = m_listener.lock();
    if (!listener) return;
    SF_POST_TASK(ML_MAIN, MakePlainTask([listener, code] { listener->OnExportFailed(code); }),
                 "&IExportObjectListener::OnExportFailed", "ExportObject");
}

// Percentage by bytes, for raw and AVI jobs; picture jobs are left to UpdatePicturePercent. With
// 150 of 200 bytes done it gives 75. With all 200 done and the output still open it gives 99, and
// the 100 comes from the end message, after the output is closed.
void ExportObject::UpdatePercent()
{
    if (m_pictureJob || m_listener.expired() || m_totalBytes == 0) return;
    int percent = static_cast<int>(std::min<uint64_t>(100, m_doneBytes * 100 / m_totalBytes));
    // 100 means on the medium: not while the last job's output is open.
    if (m_outputOpen) percent = std::min(percent, 99);
    m_percent.store(percent);
}

// Percentage by recorded time, since pictures appear later than the bytes they came from are fed.
// For a 1000-byte job covering seconds 100 to 200, a picture at 150 counts 500 bytes; with 500
// bytes from earlier jobs and a total of 2000 that makes 50 percent.
void ExportObject::UpdatePicturePercent(const ExportTarget& job, int64_t t)
{
    uint64_t base = 0, total = 0;
    {
        std::lock_guard<std::mutex> l(m_lock);
        base = m_pictureBaseBytes;
        total = m_pictureTotalBytes;
    }
    if (m_listener.expired() || total == 0) return;
    // The job's share of the run, in the part of its range its pictures have
    // reached (whole seconds: the last second counts once it has begun).
    const int64_t span = static_cast<int64_t>(job.endTime) - static_cast<int64_t>(job.startTime);
    const int64_t into = std::max<int64_t>(0, t - static_cast<int64_t>(job.startTime));
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(0, job.Size()));
    // A range of zero or negative length would divide badly, so it counts as complete, as does a
    // time at or past the end. The product is formed in double, which avoids integer overflow for
    // large files.
    const uint64_t done = span <= 0 || into >= span ? size : static_cast<uint64_t>(static_cast<double>(size) * into / span);
    m_percent.store(static_cast<int>(std::min<uint64_t>(100, (base + done) * 100 / total)));
}

// ---- a job ----

void ExportObject::Task_ExportFile()
{
    if (!Running()) {
        Post(&ExportObject::Task_SendExportFileStopMsg, "&ExportObject::Task_SendExportFileStopMsg");
        return;
    }
    if (m_queue.empty()) {
        PostFailed(0);
        return;
    }
    const std::shared_ptr<ExportTarget> job = m_queue.front();
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_current = job;
        // The list covers one job at a time, so a later failure or discard removes that job's
        // files and leaves those of finished jobs.
        m_outputs.clear();
        m_aviName.clear();
        m_splitCounter = 0;
    }
    m_keyFrames.assign(job->keyFrameOffsets.begin(), job->keyFrameOffsets.end());
    m_moreRanges.assign(job->moreRanges.begin(), job->moreRanges.end());
    // Kept at the same length as the extra ranges so both can be popped together. A range without
    // a time gets 0, which means no restart of the timeline, and surplus times are ignored.
    m_moreRangesMs.assign(job->moreRanges.size(), 0);
    for (size_t i = 0; i < job->moreRangesMs.size() && i < m_moreRangesMs.size(); ++i)
        m_moreRangesMs[i] = job->moreRangesMs[i];
    const std::string target = job->targetPath;
    // Offsets must be ordered and not negative, because the lengths computed from them later are
    // cast to unsigned.
    bool ok = job->endOffset >= job->startOffset && job->startOffset >= 0 && job->sourcePath[0] != '\0';
    for (const auto& r : job->moreRanges)
        ok = ok && r.first >= 0 && r.second >= r.first;
    if (ok) {
        switch (job->mode) {
        case kExportAvi: {
            const std::string name = target.empty() ? std::string() : FreeName(*m_files, target);
            if (!name.empty()) {
                {
                    std::lock_guard<std::mutex> l(m_lock);
                    m_aviName = name;
                    m_outputs.push_back(name);
                }
                ok = m_converter->StartAVIConvert(name.c_str()) != 0;
            } else {
                ok = false;
            }
            break;
        }
        case kExportRaw: {
            // Free space that cannot be read is no reason to refuse: a full
            // disk still fails the write.
            uint64_t free = 0;
            // Space exactly equal to the job's size is refused too: 1000 free bytes are not enough
            // for a 1000-byte job.
            if (m_files->FreeSpace(target, &free) && free <= static_cast<uint64_t>(job->Size())) {
                ok = false;
                break;
            }
            std::string made;
            m_destination = target.empty() ? nullptr : CreateFreeName(*m_files, target, &made);
            ok = m_destination != nullptr;
            if (ok) {
                std::lock_guard<std::mutex> l(m_lock);
                m_outputs.push_back(made);
            }
            break;
        }
        case kExportJpeg:
        case kExportBmp:
            ok = !target.empty() && m_converter->EnableDisplayCallBack(1) != 0;
            if (ok) {
                std::lock_guard<std::mutex> l(m_lock);
                m_pictureFormat = job->mode;
                m_pictureInterval = std::max(1, job->pictureInterval);
                m_firstPicturePending = true;
                m_pictureTaken = false;
                m_pictureCount = 0;
                m_pictureTimeline.Start(job->firstPictureMs);
            }
            break;
        default:
            ok = false;
            break;
        }
    }
    // Set before the source is opened, so that if opening or seeking fails, FailJob reaches
    // Task_Stop with the output marked open and it gets shut down.
    m_outputOpen = ok;
    m_pictureJob = ok && IsPictureMode(job->mode);
    if (m_pictureJob) {
        std::lock_guard<std::mutex> l(m_lock);
        // Bytes of the jobs before this one, the starting point for this job's picture percentage.
        // Copied under the lock because the callback does not read the loop's counters.
        m_pictureBaseBytes = m_doneBytes;
        m_pictureTotalBytes = m_totalBytes;
    }
    if (ok) {
        m_source = m_files->OpenRead(job->sourcePath);
        ok = m_source && m_source->Seek(job->startOffset);
    }
    if (!ok) {
        FailJob();
        return;
    }
    m_remainingBytes = static_cast<uint64_t>(job->endOffset - job->startOffset);
    if (job->mode == kExportRaw) {
        Post(&ExportObject::Task_WriteData, "&ExportObject::Task_WriteData");
    } else {
        m_converter->Play(nullptr);
        m_converter->SetSpeed(kConvertSpeed);
        Post(&ExportObject::Task_InputData, "&ExportObject::Task_InputData");
    }
}

// The failed flag has to be set before Task_Stop, which then drops a raw output instead of closing
// it. The posted message ends the whole run, including jobs still waiting.
void ExportObject::FailJob()
{
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_running = false;
        m_failed = true;
    }
    Task_Stop();
    PostFailed(0);
}

// Moves to the next extra range once the current one is used up. The loop passes over empty
// ranges: one from 500 to 500 leaves zero bytes and the next is tried. False means a failed seek;
// running out of ranges returns true with nothing remaining, which callers take as the end of the
// data.
bool ExportObject::NextRange()
{
    while (m_remainingBytes == 0 && !m_moreRanges.empty()) {
        const std::pair<int64_t, int64_t> range = m_moreRanges.front();
        m_moreRanges.pop_front();
        if (!m_moreRangesMs.empty()) m_moreRangesMs.pop_front();
        if (!m_source->Seek(range.first))
            return false;
        m_remainingBytes = static_cast<uint64_t>(range.second - range.first);
    }
    return true;
}

// Copies one chunk per task, so a stop takes effect between chunks. The job ends when neither the
// current range nor the extra ones have bytes left.
void ExportObject::Task_WriteData()
{
    if (!Running()) {
        Post(&ExportObject::Task_SendExportFileStopMsg, "&ExportObject::Task_SendExportFileStopMsg");
        return;
    }
    if (!NextRange()) {
        FailJob();
        return;
    }
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(m_remainingBytes, kBufferSize));
    // Zero bytes after NextRange means all ranges were empty or used up, which is a normal end as
    // long as the output exists.
    if (chunk == 0 || !m_destination) {
        if (m_remainingBytes == 0 && m_destination) {
            Task_Stop();
            Post(&ExportObject::Task_SendExportFileEndMsg, "&ExportObject::Task_SendExportFileEndMsg");
        } else {
            FailJob();
        }
        return;
    }
    // In the kernel where the files allow it, else through the buffer.
    int64_t n = m_files->CopyChunk(*m_source, *m_destination, chunk);
    // Only this result selects the buffered copy; other failures fall through to the length check.
    // A short write becomes -1, so it cannot pass for a full chunk.
    if (n == IExportFileSystem::kCopyUnsupported) {
        n = m_source->Read(m_buffer.data(), chunk);
        if (n > 0 && m_destination->Write(m_buffer.data(), static_cast<size_t>(n)) != n) n = -1;
    }
    // A source shorter than its range, a read error, or a short or failed
    // write (a full disk): the job fails.
    if (n != static_cast<int64_t>(chunk)) {
        FailJob();
        return;
    }
    m_doneBytes += static_cast<uint64_t>(n);
    UpdatePercent();
    m_remainingBytes -= static_cast<uint64_t>(n);
    if (m_remainingBytes > 0 || !m_moreRanges.empty()) {
        Post(&ExportObject::Task_WriteData, "&ExportObject::Task_WriteData");
    } else {
        Task_Stop();
        Post(&ExportObject::Task_SendExportFileEndMsg, "&ExportObject::Task_SendExportFileEndMsg");
    }
}

// Feeds the converter one chunk per task. The order matters: the timeline restart has to see that
// the old range is used up before NextRange replaces it, and a key-frame skip is considered once
// the range is settled.
void ExportObject::Task_InputData()
{
    if (!Running()) {
        Post(&ExportObject::Task_WaitInputDataFinish, "&ExportObject::Task_WaitInputDataFinish");
        return;
    }
    std::shared_ptr<ExportTarget> job;
    int interval = 0;
    bool taken = false;
    {
        std::lock_guard<std::mutex> l(m_lock);
        job = m_current;
        interval = m_pictureInterval;
        taken = m_pictureTaken;
    }
    if (!job) return;
    if (!TimeNextRange()) {
        SleepPoll();
        Post(&ExportObject::Task_InputData, "&ExportObject::Task_InputData");
        return;
    }
    if (!NextRange()) {
        FailJob();
        return;
    }
    // Between pictures far apart, skip to the next key frame ahead, once the
    // converter has decoded what it holds.
    if (interval >= 60 && taken && IsPictureMode(job->mode) && SkipAhead()) {
        Post(&ExportObject::Task_SkipToKeyFrame, "&ExportObject::Task_SkipToKeyFrame");
        return;
    }
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(m_remainingBytes, kBufferSize));
    const int64_t n = chunk == 0 ? 0 : m_source->Read(m_buffer.data(), chunk);
    if (n <= 0) {
        if (m_remainingBytes == 0) {
            Post(&ExportObject::Task_WaitInputDataFinish, "&ExportObject::Task_WaitInputDataFinish");
        } else {
            FailJob();  // the source is shorter than its range, or cannot be read
        }
        return;
    }
    const int r = m_converter->InputData(m_buffer.data(), static_cast<unsigned>(n));
    // Zero means the converter took nothing. The source has already moved past these bytes, so
    // Task_Repeat offers them again from the buffer, which must not be refilled until they are
    // accepted.
    if (r == 0) {
        SleepPoll();
        PostRepeat(static_cast<unsigned>(n));
    } else if (r < 0) {
        FailJob();  // the converter's stream is gone
    } else {
        Accepted(static_cast<unsigned>(n));
    }
}

// Prepares the picture timeline for a range that has its own start time. False means the converter
// still holds data of the old range and the caller has to poll: restarting now would give those
// pictures the new range's time.
bool ExportObject::TimeNextRange()
{
    if (!m_pictureJob || m_remainingBytes != 0 || m_moreRangesMs.empty() || m_moreRangesMs.front() == 0)
        return true;
    if (m_converter->GetBufferValue(3) + m_converter->GetSourceBufferRemain() != 0)
        return false;
    // The pictures the decoder still holds come out timed as before; the
    // next range's key frame then starts the timeline again at its time.
    m_converter->EnableDisplayCallBack(0);
    {
        std::lock_guard<std::mutex> l(m_lock);
        // Restarted under the lock because OnSnapshot maps times through the same object. A job
        // without a first picture time never has its timeline restarted here.
        if (m_current && m_current->firstPictureMs != 0)
            m_pictureTimeline.Start(m_moreRangesMs.front());
    }
    m_converter->EnableDisplayCallBack(1);
    m_moreRangesMs.front() = 0;
    return true;
}

// Drops key frames at or behind the read position and tells whether one is left ahead. The front
// entry is then the nearest target, given that the list is in ascending offset order.
bool ExportObject::SkipAhead()
{
    int64_t position = 0;
    if (!m_source->GetPosition(&position))
        return false;
    while (!m_keyFrames.empty() && m_keyFrames.front().offset <= position)
        m_keyFrames.pop_front();
    return !m_keyFrames.empty();
}

// Waits until the converter is drained, then jumps to the next key frame so the data between
// pictures is not decoded. When there is no usable target, the ordinary feed resumes from where it
// was.
void ExportObject::Task_SkipToKeyFrame()
{
    if (!Running()) {
        Post(&ExportObject::Task_WaitInputDataFinish, "&ExportObject::Task_WaitInputDataFinish");
        return;
    }
    if (m_converter->GetBufferValue(3) + m_converter->GetSourceBufferRemain() != 0) {
        SleepPoll();
        Post(&ExportObject::Task_SkipToKeyFrame, "&ExportObject::Task_SkipToKeyFrame");
        return;
    }
    std::shared_ptr<ExportTarget> job;
    {
        std::lock_guard<std::mutex> l(m_lock);
        job = m_current;
        // Cleared even if no skip follows, so the next attempt waits for another picture.
        m_pictureTaken = false;
    }
    int64_t position = 0;
    if (!job || !SkipAhead() || !m_source->GetPosition(&position)) {
        Post(&ExportObject::Task_InputData, "&ExportObject::Task_InputData");
        return;
    }
    const PictureSkip skip = m_keyFrames.front();
    // Removed before it is checked, so a key frame that lies outside the ranges is not tried
    // again.
    m_keyFrames.pop_front();
    // The skip lies in the range being read or in one after it; elsewhere
    // the feed goes on.
    int64_t rangeEnd = position + static_cast<int64_t>(m_remainingBytes);
    size_t passed = 0;
    // Walks forward through the ranges the target lies beyond. At position 1000 with 500 bytes
    // left, the end is 1500; a target at 2300 and a next range of 2000 to 2600 move the end to
    // 2600 with one range passed, leaving 300 bytes to read. A target at 1700 falls in the gap,
    // stays at or past the end of 1500, and is refused below.
    while (skip.offset >= rangeEnd && passed < m_moreRanges.size() && skip.offset >= m_moreRanges[passed].first)
        rangeEnd = m_moreRanges[passed++].second;
    if (skip.offset >= rangeEnd) {
        Post(&ExportObject::Task_InputData, "&ExportObject::Task_InputData");
        return;
    }
    // The pictures the decoder still holds come out timed as before the
    // skip; the decoder then starts again at the key frame, timed from it.
    m_converter->EnableDisplayCallBack(0);
    // The passed ranges and their times go together, which keeps the two lists aligned. The last
    // one passed becomes the current range through the remaining byte count.
    m_moreRanges.erase(m_moreRanges.begin(), m_moreRanges.begin() + static_cast<std::ptrdiff_t>(passed));
    m_moreRangesMs.erase(m_moreRangesMs.begin(),
                         m_moreRangesMs.begin() + static_cast<std::ptrdiff_t>(std::min(passed, m_moreRangesMs.size())));
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (job->firstPictureMs != 0 && skip.timelineMs != 0)
            m_pictureTimeline.Start(skip.timelineMs);
    }
    m_converter->EnableDisplayCallBack(1);
    if (!m_source->Seek(skip.offset)) {
        FailJob();
        return;
    }
    m_doneBytes += static_cast<uint64_t>(skip.offset - position);
    m_remainingBytes = static_cast<uint64_t>(rangeEnd - skip.offset);
    Post(&ExportObject::Task_InputData, "&ExportObject::Task_InputData");
}

// Offers the same buffered bytes again after the converter refused them. If the run has been
// stopped meanwhile, they are abandoned.
void ExportObject::Task_Repeat(unsigned bytes)
{
    if (!Running()) {
        Post(&ExportObject::Task_WaitInputDataFinish, "&ExportObject::Task_WaitInputDataFinish");
        return;
    }
    const int r = m_converter->InputData(m_buffer.data(), bytes);
    if (r == 0) {
        SleepPoll();
        PostRepeat(bytes);
    } else if (r < 0) {
        FailJob();
    } else {
        Accepted(bytes);
    }
}

// Bytes count as done when the converter takes them, not when they are read, so a refused chunk is
// not counted twice.
void ExportObject::Accepted(unsigned n)
{
    m_doneBytes += n;
    UpdatePercent();
    m_remainingBytes -= std::min<uint64_t>(m_remainingBytes, n);
    if (m_remainingBytes > 0 || !m_moreRanges.empty())
        Post(&ExportObject::Task_InputData, "&ExportObject::Task_InputData");
    else
        Post(&ExportObject::Task_WaitInputDataFinish, "&ExportObject::Task_WaitInputDataFinish");
}

// Lets the converter work off what it holds before the output is closed, since closing earlier
// would cut off the end. A stopped run does not wait.
void ExportObject::Task_WaitInputDataFinish()
{
    const int pending = m_converter->GetBufferValue(3) + m_converter->GetSourceBufferRemain();
    const bool running = Running();
    if (pending != 0 && running) {
        SleepPoll();
        Post(&ExportObject::Task_WaitInputDataFinish, "&ExportObject::Task_WaitInputDataFinish");
        return;
    }
    if (running) {
        Task_Stop();
        Post(&ExportObject::Task_SendExportFileEndMsg, "&ExportObject::Task_SendExportFileEndMsg");
    } else {
        Post(&ExportObject::Task_SendExportFileStopMsg, "&ExportObject::Task_SendExportFileStopMsg");
    }
}

// Closes the current job's output. It is reached from several paths, and the open flag makes
// repeated calls harmless: the first one clears it and later ones return. The mutex is released
// before the converter or file is used, because converter callbacks take the same mutex.
void ExportObject::Task_Stop()
{
    std::shared_ptr<ExportTarget> job;
    {
        std::lock_guard<std::mutex> l(m_lock);
        job = m_current;
    }
    if (!job || !m_outputOpen) return;
    m_outputOpen = false;
    if (job->mode == kExportAvi) {
        m_converter->StopAVIConvert();
    } else if (job->mode == kExportRaw) {
        bool drop = false;
        {
            std::lock_guard<std::mutex> l(m_lock);
            drop = m_failed || m_discard;
        }
        // An output that goes anyway is dropped unfinished (nothing of it
        // stays); any other is put on the medium under its name.
        const bool closed = drop || !m_destination || m_destination->Close();
        m_destination.reset();
        if (!closed) {  // the data may not have reached the disk
            std::lock_guard<std::mutex> l(m_lock);
            m_failed = true;
        }
    } else {
        m_converter->EnableDisplayCallBack(0);
    }
}

// Ends one job and starts the next, or ends the run when the queue is empty. Finishing the output
// may itself have set the failed flag, so that is checked before the job is counted as done.
void ExportObject::Task_SendExportFileEndMsg()
{
    bool failed = false;
    std::shared_ptr<ExportTarget> job;
    {
        std::lock_guard<std::mutex> l(m_lock);
        failed = m_failed;
        job = m_current;
    }
    if (failed) {  // the output failed while it was being finished
        Task_SendExportFileFailedMsg(0);
        return;
    }
    // The job's output is finished and on the medium: it counts whole.
    m_pictureJob = false;
    UpdatePercent();
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (*it == job) {
            m_queue.erase(it);
            break;
        }
    }
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_current.reset();
        // From here a discard or failure no longer removes this job's files.
        m_outputs.clear();
    }
    m_source.reset();
    if (m_queue.empty()) {
        // The state is reset before the listener is told, so it finds the engine idle. The
        // percentage is not part of the reset and keeps its last value.
        EndRun(false);
        Notify(&IExportObjectListener::OnExportEnd, "&IExportObjectListener::OnExportEnd");
    } else {
        Post(&ExportObject::Task_ExportFile, "&ExportObject::Task_ExportFile");
    }
}

// Ends a run whose running flag was cleared. Callbacks report failure by clearing that flag as
// well, so the failed flag decides which message goes out. After a plain stop, what was written so
// far is kept.
void ExportObject::Task_SendExportFileStopMsg()
{
    bool failed = false, discard = false;
    {
        std::lock_guard<std::mutex> l(m_lock);
        failed = m_failed;
        discard = m_discard;
    }
    if (failed) {  // a picture or the AVI output failed: the run failed
        Task_SendExportFileFailedMsg(0);
        return;
    }
    Task_Stop();
    EndRun(discard);
    Notify(&IExportObjectListener::OnExportStop, "&IExportObjectListener::OnExportStop");
}

// Failure always removes the current job's outputs. The listener gets OnExportStop first and
// OnExportFailed with the code after it.
void ExportObject::Task_SendExportFileFailedMsg(int code)
{
    Task_Stop();
    EndRun(true);
    Notify(&IExportObjectListener::OnExportStop, "&IExportObjectListener::OnExportStop");
    NotifyFailed(code);
}

// The converter is shut down before any file is removed, so it is not still writing to one. The
// list is swapped out under the lock and the files are removed without holding it.
void ExportObject::EndRun(bool removeOutputs)
{
    m_converter->Stop();
    m_converter->CloseStream();  // no callback runs after this
    m_source.reset();
    if (m_destination && !removeOutputs) m_destination->Close();
    m_destination.reset();  // unclosed, it leaves nothing
    if (removeOutputs) {
        std::vector<std::string> outputs;
        {
            std::lock_guard<std::mutex> l(m_lock);
            outputs.swap(m_outputs);
        }
        for (const std::string& path : outputs) m_files->Remove(path);
    }
    Reset();
}

// Returns the engine to idle, dropping jobs that were still waiting. It runs after the stream is
// closed; the fields shared with callbacks and callers are still cleared under the lock.
void ExportObject::Reset()
{
    m_queue.clear();
    m_keyFrames.clear();
    m_moreRangesMs.clear();
    m_totalBytes = 0;
    m_doneBytes = 0;
    m_remainingBytes = 0;
    m_outputOpen = false;
    m_pictureJob = false;
    std::lock_guard<std::mutex> l(m_lock);
    m_current.reset();
    m_pictureInterval = 0;
    m_splitCounter = 0;
    m_firstPicturePending = false;
    m_running = false;
    m_failed = false;
    m_discard = false;
    m_pictureCount = 0;
    m_pictureFormat = 3;
    m_aviName.clear();
    m_outputs.clear();
    m_pictureBaseBytes = 0;
    m_pictureTotalBytes = 0;
}

// ---- converter callbacks ----

void ExportObject::OnSnapshot(char* picture, long size, long width, long height, long /*reserved*/, long type)
{
    MARLOK::__DATETIME_INFO recorded{};
    if (!m_converter->GetPlayedAbsoluteTime(&recorded)) return;
    const int64_t rawMs = static_cast<int64_t>(SF_SOFT_BASE::CSFDateTime::MakeTime(
                              recorded.year, recorded.month, recorded.day, recorded.hour, recorded.minute,
                              recorded.second)) * 1000 +
                          recorded.millisecond;
    std::shared_ptr<ExportTarget> job;
    int format = 3;
    bool take = false;
    int64_t t = 0;
    MARLOK::__DATETIME_INFO when{};
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (!m_current || !m_running || m_failed || !IsPictureMode(m_current->mode)) return;
        // The picture's time as the timeline shows it: what the range and
        // the picture's name go by.
        const int64_t ms = m_pictureTimeline.Map(rawMs);
        // Rounds down for negative times as well, so the millisecond part stays between 0 and 999:
        // -1 gives second -1 and 999 ms, where plain division would give second 0 and -1 ms.
        t = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        const SF_SOFT_BASE::CSFDateTime d(static_cast<uint32_t>(std::clamp<int64_t>(t, 0, UINT32_MAX)));
        when = MARLOK::__DATETIME_INFO{d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(), d.GetMinute(),
                                       d.GetSecond(), static_cast<int32_t>(ms - t * 1000)};
        job = m_current;
        format = m_pictureFormat;
        const int64_t since = t - static_cast<int64_t>(job->startTime);
        // The first picture is the first at or after the start second; then
        // one each time the interval has passed again.
        take = m_firstPicturePending ? since >= 0 : since >= static_cast<int64_t>(m_pictureInterval) * m_pictureCount;
        // Set under the same lock that checked the running flag, so DiscardNow either sees this
        // picture and waits or has already prevented it.
        m_pictureWriting = take;  // a discard waits for this picture
    }
    // The percent follows once this picture's file is written.
    if (take) WritePicture(*job, format, when, picture, size, width, height, type);
    UpdatePicturePercent(*job, t);
}

// Writes one picture, named after its second, and records the outcome. The converter writes by
// path and not through a file object, which is why the name is reserved with an empty file
// beforehand.
void ExportObject::WritePicture(const ExportTarget& job, int format, const MARLOK::__DATETIME_INFO& when,
                                char* picture, long size, long width, long height, long type)
{
    // The 32 extra bytes cover the slash, 14 digits, the dot, a three-letter extension and the
    // terminator, 20 in all with a four-digit year.
    char base[ExportTarget::kPathSize + 32];
    std::snprintf(base, sizeof(base), "%s/%04d%02d%02d%02d%02d%02d.%s", job.targetPath, when.year, when.month,
                  when.day, when.hour, when.minute, when.second, format == kExportJpeg ? "jpg" : "bmp");
    // The name is taken first (never over another file); the writer then
    // replaces the empty placeholder.
    std::string name;
    std::unique_ptr<IExportFile> placeholder = CreateFreeName(*m_files, base, &name);
    bool ok = placeholder != nullptr && placeholder->Close();
    placeholder.reset();
    if (ok) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            // Listed before the converter writes, so a picture that fails halfway is removed with
            // the rest.
            m_outputs.push_back(name);
        }
        ok = format == kExportBmp ? m_converter->ConvertToBmpFile(picture, size, width, height, type, name.c_str()) != 0
                                  : m_converter->ConvertToJpegFile(picture, width, height, type, 100, name.c_str()) != 0;
    }
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (!ok) {
            // With the running flag cleared, the next step goes to the stop message, which sees
            // the failed flag and reports a failure.
            m_running = false;
            m_failed = true;
        } else if (!m_failed) {
            m_firstPicturePending = false;
            m_pictureCount += 1;
            m_pictureTaken = true;
        }
        m_pictureWriting = false;
    }
    m_pictureWritten.notify_all();
    if (!ok) {
        // Task_Stop is posted because the open flag belongs to the export loop. The weak lock
        // yields null if the engine is already being destroyed, where shared_from_this would
        // throw.
        if (std::shared_ptr<ExportObject> self = weak_from_this().lock())
            SF_POST_TASK(ML_EXPORT, MakeTask(self, &ExportObject::Task_Stop), "&ExportObject::Task_Stop",
                         "ExportObject::OnSnapshot");
    }
}

// Handles the converter's AVI events: a failure marks the run, and a split request is answered
// with a new file name in the caller's buffer. The split answer defaults to 0, so an early return
// keeps the converter on its current file.
void ExportObject::OnAVIConvertEvent(int event, int* split, char* name)
{
    if (event == MARLOK::kAviEventFailed) {
        // The converter has removed its output; the run fails.
        std::lock_guard<std::mutex> l(m_lock);
        m_running = false;
        m_failed = true;
        return;
    }
    if (!split) return;
    *split = 0;
    if (event != MARLOK::kAviEventSplit || !name) return;
    std::string current;
    int counter = 0;
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (!m_current || m_current->oneAviFile) return;
        // Names build on the job's first file and not on the previous part, so rec.avi is followed
        // by rec(1).avi and rec(2).avi, without stacked suffixes.
        current = m_aviName.empty() ? std::string(m_current->targetPath) : m_aviName;
        counter = ++m_splitCounter;
    }
    const size_t slash = current.rfind('/');
    const size_t dot = current.rfind('.');
    // A dot counts as an extension only inside the last path component and not as its first
    // character: /a.b/rec and /a/.rec both have none, and the number goes at the end.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string base = hasExt ? current.substr(0, dot) : current;
    const std::string ext = hasExt ? current.substr(dot) : std::string();
    const std::string next = FreeName(*m_files, base + "(" + std::to_string(counter) + ")" + ext);
    // A length equal to the buffer size is refused too, because the copy below includes the
    // terminator.
    if (next.empty() || next.size() >= MARLOK::kAviNameSize) return;  // no free name: one file
    std::memcpy(name, next.c_str(), next.size() + 1);
    *split = 1;
    std::lock_guard<std::mutex> l(m_lock);
    // Listed so that a discard or failure removes the later parts along with the first.
    m_outputs.push_back(next);
}
