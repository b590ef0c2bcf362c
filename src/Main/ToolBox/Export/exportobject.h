// ExportObject: the export engine. It works through a queue of ExportTarget
// jobs on ML_EXPORT, one after the other: conversion to AVI through the
// playback layer's stream converter, a raw byte copy of the range into a new
// ".dav", or JPEG or BMP pictures at an interval while the range is decoded.
// Every chunk (at most 1 MiB, read into one buffer) is its own task, so a stop
// runs between chunks. The percent is polled by the cut dialog; the end, a
// stop or a failure go to the listener as tasks posted to ML_MAIN. It counts
// the bytes copied or converted, and for a picture job the recording time
// its pictures have reached (the converter takes the bytes long before it
// has decoded them); a run starts again from 0.
//
// Outputs are never written over: the raw target, the AVI target, AVI split
// parts and pictures take the first free name of "name", "name[1]", ... A
// failed job (its start, a short or failed write, a source shorter than its
// range, the converter's output failure, a picture that cannot be written)
// ends the run with OnExportStop then OnExportFailed(0) and removes what the
// job wrote. A user stop ends it with OnExportStop and keeps the partial
// output (the AVI with its index written), unless the stop discards it: then
// the files the current job has put in place go at once (DiscardNow), and
// what the converter still finishes goes once it has let go of it. An empty
// queue or a job of negative size fails.
//
// Every output is flushed to the medium before it takes its name; the
// percent reads 100 only once the last job's output is there.
//
// Threading:
//  - Create, SetListener, AddFile, Clear, Export, Stop, SetPictureInterval
//    and the Task_* steps run on ML_EXPORT (the owner's tasks post them
//    there); tests call them there too.
//  - GetPercent from any thread (an atomic); DiscardNow from any thread.
//  - OnSnapshot and OnAVIConvertEvent run on the converter's thread.
//  - m_lock guards the state shared with that thread: m_current, m_running,
//    m_failed, m_pictureTaken, m_pictureCount, m_firstPicturePending,
//    m_pictureFormat, m_pictureInterval, m_splitCounter, m_aviName,
//    m_discard, m_outputs, m_pictureBaseBytes, m_pictureTotalBytes,
//    m_pictureWriting and m_pictureTimeline. It is never held while calling
//    the converter, the file system or posting. Everything else belongs to
//    ML_EXPORT.
//  - Tasks hold the engine strongly; the converter is closed in the
//    destructor before any member goes, so no callback outlives it.
#pragma once

#include "ToolBox/Export/exporttarget.h"
#include "ToolBox/Export/iexportconverter.h"
#include "ToolBox/Export/iexportfilesystem.h"
#include "ToolBox/Export/iexportobjectlistener.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The play timeline's time of each picture a picture job decodes. The
// converter gives each picture its time as play's timeline shows it, its
// first picture at its own recorder time (the recording's clock steps
// closed up, the gaps of pictures lost kept); a cut from a window begins at
// the key frame whose timeline time is the first time, so every picture
// moves by as much as puts the first one there. Started without a first
// time, the converter's times. Between pictures far apart the feeder skips
// to a key frame of play's index, and a further range (another recording's
// part) begins at one: the decoder is drained first, and the timeline
// starts again at that key frame's time.
class PictureTimeline {
public:
    void Start(int64_t firstMs)
    {
        *this = PictureTimeline();
        m_firstMs = firstMs;
    }
    // A picture of time ms (as the converter gives it), in the order decoded.
    int64_t Map(int64_t ms)
    {
        if (m_firstMs == 0)
            return ms;
        if (!m_started) {
            m_started = true;
            m_deltaMs = m_firstMs - ms;
        }
        return ms + m_deltaMs;
    }

private:
    int64_t m_firstMs = 0;
    bool m_started = false;
    int64_t m_deltaMs = 0;
};

class ExportObject : public MARLOK::IImageSnapshotListener,
                     public MARLOK::IAVIConvertListener,
                     public std::enable_shared_from_this<ExportObject> {
public:
    static constexpr size_t kBufferSize = 0x100000;
    // The converter's input buffer: several chunks, so that the converter
    // always has work while the engine waits out a full buffer (kPollMs).
    static constexpr size_t kStreamBufferSize = 4 * kBufferSize;
    static constexpr int kPollMs = 5;

    // The real converter and POSIX files unless given.
    static std::shared_ptr<ExportObject> Create(std::unique_ptr<IExportConverter> converter = nullptr,
                                                std::shared_ptr<IExportFileSystem> files = nullptr);
    // Use Create; public only for std::make_shared.
    struct Passkey {
        explicit Passkey() = default;
    };
    ExportObject(Passkey, std::unique_ptr<IExportConverter> converter, std::shared_ptr<IExportFileSystem> files);
    ~ExportObject() override;
    ExportObject(const ExportObject&) = delete;
    ExportObject& operator=(const ExportObject&) = delete;

    void SetListener(const std::shared_ptr<IExportObjectListener>& listener);
    void AddFile(std::shared_ptr<ExportTarget> job);
    void Clear();
    // Starts a run over the queue with the recordings' password ("" = none;
    // wiped once handed to the converter).
    void Export(std::wstring password);
    // Ends the current output at once; the run then ends with OnExportStop.
    void Stop();
    // As Stop; what the current job wrote is removed at that end.
    void StopAndDiscard();
    // From any thread (the user's Cancel on ML_MAIN): ends the run as
    // StopAndDiscard does and removes the files the current job has put in
    // place before it returns (a picture being written is waited for), not
    // once the converter has let go. StopAndDiscard still ends the run on
    // ML_EXPORT; what is unfinished then goes there.
    void DiscardNow();
    int GetPercent() const { return m_percent.load(); }
    void SetPictureInterval(int seconds);

    // The steps of a run, each posted to ML_EXPORT by the engine itself.
    void Task_ExportFile();
    void Task_WriteData();
    void Task_InputData();
    void Task_Repeat(unsigned bytes);
    void Task_SkipToKeyFrame();
    void Task_WaitInputDataFinish();
    void Task_Stop();
    void Task_SendExportFileEndMsg();
    void Task_SendExportFileStopMsg();
    void Task_SendExportFileFailedMsg(int code);

    // Converter callbacks (its thread).
    void OnSnapshot(char* picture, long size, long width, long height, long reserved, long type) override;
    void OnAVIConvertEvent(int event, int* split, char* name) override;

    // For tests: the counters of the current run (ML_EXPORT).
    uint64_t TotalBytes() const { return m_totalBytes; }
    uint64_t DoneBytes() const { return m_doneBytes; }

private:
    using Step = void (ExportObject::*)();
    void Post(Step step, const char* name);
    void PostRepeat(unsigned bytes);
    void PostFailed(int code);
    void Notify(void (IExportObjectListener::*slot)(), const char* name);
    void NotifyFailed(int code);
    // A job that cannot go on: ends its output and fails the run.
    void FailJob();
    // At the end of a byte range, moves the source to the next one of the job (false: it cannot be read there).
    bool NextRange();
    // A picture job at the end of a range whose next range's time is
    // known: once the converter has decoded what it holds, its pictures are
    // timed from that time (false: not yet, try again).
    bool TimeNextRange();
    // Drops the key frames to skip to at or before the read position; true
    // when one is left ahead.
    bool SkipAhead();
    // After InputData took n bytes.
    void Accepted(unsigned n);
    void UpdatePercent();
    // A picture job's percent once its pictures have reached time t (the
    // converter's thread).
    void UpdatePicturePercent(const ExportTarget& job, int64_t t);
    void StopRun(bool discardOutput);
    // OnSnapshot's picture of time when, written into job's folder.
    void WritePicture(const ExportTarget& job, int format, const MARLOK::__DATETIME_INFO& when, char* picture,
                      long size, long width, long height, long type);
    // Ends the converter's stream and the files of a run, then Reset.
    void EndRun(bool removeOutputs);
    void Reset();
    bool Running();

    std::weak_ptr<IExportObjectListener> m_listener;
    std::shared_ptr<IExportFileSystem> m_files;
    std::vector<unsigned char> m_buffer;
    std::unique_ptr<IExportFile> m_source;
    std::unique_ptr<IExportFile> m_destination;
    std::list<std::shared_ptr<ExportTarget>> m_queue;
    std::deque<PictureSkip> m_keyFrames;  // the current job's key frames still ahead
    std::deque<std::pair<int64_t, int64_t>> m_moreRanges;  // the current job's byte ranges still ahead
    std::deque<int64_t> m_moreRangesMs;  // the timeline time each of them begins at (0: not known)
    uint64_t m_totalBytes = 0;
    uint64_t m_doneBytes = 0;
    uint64_t m_remainingBytes = 0;
    bool m_outputOpen = false;        // the current job's output has not been ended yet
    bool m_pictureJob = false;        // the current job takes pictures: OnSnapshot sets the percent
    std::atomic<int> m_percent{0};

    mutable std::mutex m_lock;
    std::shared_ptr<ExportTarget> m_current;  // guarded by m_lock
    int m_pictureInterval = 0;                // guarded by m_lock
    int m_pictureFormat = 3;                  // guarded by m_lock
    bool m_firstPicturePending = false;       // guarded by m_lock
    int m_splitCounter = 0;                   // guarded by m_lock
    bool m_running = false;                   // guarded by m_lock
    bool m_failed = false;                    // guarded by m_lock
    bool m_pictureTaken = false;              // guarded by m_lock
    bool m_discard = false;                   // guarded by m_lock: the stop removes the job's output
    int m_pictureCount = 0;                   // guarded by m_lock
    std::string m_aviName;                    // guarded by m_lock: the AVI file being written
    std::vector<std::string> m_outputs;       // guarded by m_lock: files the current job made
    uint64_t m_pictureBaseBytes = 0;          // guarded by m_lock: the run's bytes before the picture job
    uint64_t m_pictureTotalBytes = 0;         // guarded by m_lock: the run's total during the picture job
    bool m_pictureWriting = false;            // guarded by m_lock: OnSnapshot is writing a picture
    std::condition_variable m_pictureWritten; // signalled when m_pictureWriting clears

    PictureTimeline m_pictureTimeline;        // guarded by m_lock
    std::unique_ptr<IExportConverter> m_converter;  // last member: closed first in the destructor
};
