// Shared set-up of the export tests: ML_MAIN on the test thread, ML_PLAY and
// ML_EXPORT on workers; a scripted converter, an in-memory file system with
// failure injection, a recording cut dialog, cut downloader and listener.
#pragma once

#include "ToolBox/Export/exportobject.h"
#include "ToolBox/Export/icutvideodlg.h"
#include "ToolBox/Export/iexportcutdownloader.h"
#include "ToolBox/Export/iexportfilesystem.h"
#include "ToolBox/Export/iexportobjectlistener.h"
#include "base/sfthreadex_qt.h"
#include "pmtestenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace exporttest {

// Files in memory. Thread-safe (the engine and the converter's callbacks use it).
class MemoryFiles : public IExportFileSystem {
public:
    std::unique_ptr<IExportFile> OpenRead(const std::string& path) override;
    std::unique_ptr<IExportFile> CreateNew(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool Remove(const std::string& path) override;
    bool FreeSpace(const std::string& path, uint64_t* bytes) override;

    void Put(const std::string& path, std::vector<uint8_t> bytes);
    std::optional<std::vector<uint8_t>> Get(const std::string& path);
    std::vector<std::string> Names();
    std::vector<size_t> Writes();  // sizes of the write calls, in order

    std::optional<uint64_t> freeSpace;    // unset: unreadable
    int64_t failWritesAfter = -1;         // bytes a file takes before writes fail
    std::function<void(size_t)> onWrite;  // after each write (ML_EXPORT)

    // Used by the files.
    void Store(const std::string& path, const uint8_t* data, size_t n, size_t at);
    std::mutex m;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<size_t> writes;
};

// A converter that takes input as told, hands out scripted pictures and
// split events, and records what it was asked.
class FakeConverter : public IExportConverter {
public:
    struct Picture {
        int64_t afterBytes;  // delivered once this many bytes were taken
        MARLOK::__DATETIME_INFO time;
    };

    void SetImageSnapShotListener(MARLOK::IImageSnapshotListener* l) override { snap = l; }
    void SetAVIConvertListener(MARLOK::IAVIConvertListener* l) override { avi = l; }
    int SetStreamOpenMode(int) override { return 1; }
    int OpenStream(unsigned, const char* password) override;
    int Play(void*) override { return 1; }
    int SetSpeed(float) override { return 1; }
    int InputData(const unsigned char* data, unsigned size) override;
    int GetBufferValue(int) override;
    int GetSourceBufferRemain() override { return 0; }
    int StartAVIConvert(const char* target) override;
    int StopAVIConvert() override;
    int EnableDisplayCallBack(int on) override;
    int GetPlayedAbsoluteTime(MARLOK::__DATETIME_INFO* out) override;
    int ConvertToBmpFile(char*, long, long, long, long, const char* name) override;
    int ConvertToJpegFile(char*, long, long, long, int, const char* name) override;
    int Stop() override { return 1; }
    int CloseStream() override
    {
        ++closes;
        return 1;
    }

    std::shared_ptr<MemoryFiles> files;
    int refuse = 0;                           // InputData answers 0 this many times
    std::vector<unsigned> inputs;             // every InputData size, refused ones included
    std::vector<std::vector<uint8_t>> taken;  // accepted blocks
    int64_t takenBytes = 0;
    std::vector<Picture> pictures;  // in order
    std::vector<int64_t> splitAt;   // raise a split event once this many bytes were taken
    int64_t failOutputAt = -1;      // raise the output-failure event at this many bytes
    bool failPictures = false;
    bool decodeBehind = false;            // pictures come one a buffer poll, after the input
    std::function<void()> onPicture;      // as a picture file is written
    std::vector<std::string> aviTargets;  // started AVI files, split names included
    std::vector<int> splitAnswers;
    std::string password;  // as opened
    bool passwordNull = true;
    int closes = 0;

private:
    MARLOK::IImageSnapshotListener* snap = nullptr;
    MARLOK::IAVIConvertListener* avi = nullptr;
    bool display = false;
    bool aviOn = false;
    size_t nextPicture = 0;
    size_t nextSplit = 0;
    MARLOK::__DATETIME_INFO now{};
};

// Records the engine's results (ML_MAIN).
class RecordingListener : public IExportObjectListener {
public:
    void OnExportStart() override { events.push_back("start"); }
    void OnExportEnd() override { events.push_back("end"); }
    void OnExportProgress(int) override { events.push_back("progress"); }
    void OnExportStop() override { events.push_back("stop"); }
    void OnExportFailed(int code) override { events.push_back("failed" + std::to_string(code)); }
    std::vector<std::string> events;
};

// Records the export side's calls of the cut dialog (ML_MAIN).
class FakeCutDlg : public ICutVideoDlg {
public:
    int GetCurrentWindow() override { return currentWindow; }
    std::shared_ptr<const ExportPlaySnapshot> TakePlaySnapshot() override { return snapshot; }
    void SetCutState(int state) override { calls.push_back("state" + std::to_string(state)); }
    void SetExportFilePath(const std::wstring& path) override { exportPath = path; }
    void SetmapExportPath(const ExportPathMap& paths) override;
    void StartCutExport() override { calls.push_back("startCut"); }
    void OnExportEnd() override { calls.push_back("end"); }
    void OnExportStop() override { calls.push_back("stop"); }
    void OnExportProgress(int) override { calls.push_back("progress"); }
    void OnExportFailed() override { calls.push_back("failed"); }
    void OnStopExport() override { calls.push_back("onStop"); }
    void CloseCutMode() override { calls.push_back("close"); }

    int currentWindow = 0;
    std::shared_ptr<const ExportPlaySnapshot> snapshot;
    std::vector<std::string> calls;
    std::wstring exportPath;
    std::vector<std::wstring> mapKeys;
};

class FakeDownloader : public IExportCutDownloader {
public:
    void DoPlayedRecordCut(const ExportPathMap& paths, int type, uint32_t start, uint32_t end) override;
    void StopCut() override { ++stops; }
    std::vector<ExportPathMap> jobs;
    int stops = 0;
    std::vector<int> types;
};

// The play-manager tests' loops (ML_MAIN on the test thread, ML_PLAY on a
// worker) and ML_EXPORT on another worker.
class LoopsTest : public pmtest::LoopsFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs call on a loop's thread and waits for it, pumping ML_MAIN.
    void RunOn(int32_t loop, const std::function<void()>& call);
    // Waits until every task posted to ML_PLAY, ML_EXPORT, then ML_MAIN before the call has run.
    void Settle();
    // Collects user messages (NotifyMsg, ShowMsgBox) into messages.
    void CaptureMessages();

    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> exportThread;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> helperThread;  // the walk over a recording's records
    std::vector<std::wstring> messages;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1);
MARLOK::__DATETIME_INFO At(int h, int m, int s);

}  // namespace exporttest
