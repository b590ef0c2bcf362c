// Shared set-up of the play-logic tests: the real play manager and playback
// layer on ML_PLAY (a worker), ML_MAIN on the test thread, a fake play UI
// logic that records every reply and direct call, a listener that stores the
// key material the layer reports (as the main play listener does), and the
// password dialog's OK emulated by the test.
#pragma once

#include "PlayWinManager/iplaymanageruilogic.h"
#include "PlayWinManager/playcredentialstore.h"
#include "PlayWinManager/playwinmanager_playlogic.h"

#include "pmtestenv.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace pltest {

using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;

struct PlayReply {
    int result = 0;
    void* handle = nullptr;
    QueryPtr request;
    int requestId = 0;
};

struct PasswordAsk {
    _QUERY_FILE_INFO request;
    bool exportQueue = false;
    bool firstAsk = false;
    bool force = false;
    int encryptType = 0;
};

// Replies run on ML_MAIN; the direct calls come from ML_PLAY and lock.
class FakeUILogic : public IPlayManagerUILogic {
public:
    void Task_PlayOneFile_Ret(int result, void* handle, std::shared_ptr<_QUERY_FILE_INFO> request,
                              int requestId) override;
    void Task_CloseFiles_Ret(void* handle, int ok) override;
    void Task_OpenFileToGetThumb_Ret(int timePicture, void* handle, std::wstring path) override;
    void Task_Pause_Ret(int ok, int pause) override;
    void Task_SetPlayDirection_FailedRet(PlayHandleList failed, int forward, int indexMissing) override;
    void Task_SnapPicture_FailedRet(void* handle) override;
    void Task_GetVideoInfo_Ret(void* handle, std::wstring resolution, std::wstring frameRate,
                               std::wstring length) override;
    void Task_SetFisheyeParameter_Ret(int ok, int installStyle, FISHEYE_MOUNTMODE mount,
                                      FISHEYE_CALIBRATMODE calibration) override;
    void Task_SetSplitMode_Ret(void* handle, INNER_SPLIT_MODE mode, SplitRects rects, int ok) override;
    void Task_ObjectReleased(void* handle) override;
    void SetAllWindowsForward() override;
    void AddThumbWaiting(void* handle, const std::wstring& path) override;
    void RemoveThumbWaiting(void* handle) override;
    bool CanShowTrace() override;
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool exportQueue, bool firstAsk, bool force,
                     int encryptType) override;

    // ML_MAIN side.
    std::vector<PlayReply> plays;
    std::vector<void*> released;
    std::vector<std::pair<void*, int>> closes;
    std::vector<std::pair<int, void*>> thumbs;
    std::vector<std::pair<int, int>> pauses;
    std::vector<std::pair<std::vector<void*>, int>> directionFailures;
    std::vector<void*> snapFailures;
    std::vector<std::vector<std::wstring>> videoInfos;
    std::vector<std::vector<int>> fisheyes;
    std::vector<std::pair<SplitRects, int>> splits;
    std::vector<std::string> order;  // reply names in arrival order
    bool wrongThread = false;

    // ML_PLAY side (guarded by m).
    std::vector<PasswordAsk> Asks();
    int ForwardCalls();
    std::vector<std::wstring> ThumbEvents();
    std::atomic<bool> canShowTrace{true};
    std::function<void()> onCanShowTrace;  // set before the task runs

private:
    void Main(const std::string& name);
    std::mutex m;
    std::vector<PasswordAsk> m_asks;
    int m_forwardCalls = 0;
    std::vector<std::wstring> m_thumbEvents;
};

// Stores the key material the layer reports for the recording under test,
// by its path, as the main play listener does.
class KeyListener : public pmtest::TestListener {
public:
    explicit KeyListener(std::shared_ptr<CPlayCredentialStore> store) : m_store(std::move(store)) {}
    void OnVKEKIDBuffer(void* handle, unsigned char* id, int length) override;
    void OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                            unsigned char* id3, int len3) override;
    std::wstring path;  // ML_MAIN

private:
    std::shared_ptr<CPlayCredentialStore> m_store;
};

class PlayLogicFixture : public pmtest::LoopsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A request for a local file as the file list makes it.
    static QueryPtr Request(const std::string& path, int window = 0);
    // Issues the request and runs Task_PlayOneFile on ML_PLAY, then lets its
    // replies arrive. Returns the new play replies.
    std::vector<PlayReply> Play(const QueryPtr& request, int skipProbe, int userPassword, int encryptType);
    // Runs Task_PlayOneFile with a given request id.
    std::vector<PlayReply> PlayWithId(const QueryPtr& request, int id, int skipProbe, int userPassword,
                                      int encryptType);
    // The password dialog's OK for the last asked request: stores the typed
    // password and re-issues the request as the dialog does.
    std::vector<PlayReply> Type(const std::wstring& password);
    // Closes the play objects of the handles (Task_CloseFiles) and drains.
    void Close(const std::vector<void*>& handles);
    // Closes every object the play logic holds open.
    void CloseAll();
    size_t Objects();  // play objects the play manager holds
    size_t OpenObjects();

    // What became of the last step: "ask<type>" (handed to the password
    // dialog, no reply), "fail" (reply 0), or for a playing window what the
    // layer showed: "frames", "sign" (refused the key), "gdpr<type>" (needs
    // the key server or a key). Checks that no play object is left after a
    // failure or a hand-over to the password dialog.
    std::string Outcome(const std::vector<PlayReply>& replies, size_t asksBefore);
    // Runs one step and describes it.
    std::string Step(const QueryPtr& r, int skipProbe, int userPassword, int encryptType);
    std::string TypeStep(const std::wstring& password);
    // A first open that lets the layer report the key-server material (the
    // listener stores it), then closes the window again.
    void Probe(const std::string& path);

    std::shared_ptr<FakeUILogic> ui;
    std::shared_ptr<CPlayCredentialStore> store;
    std::shared_ptr<CPlayManagerPlayLogic> logic;
    std::shared_ptr<KeyListener> listener;
    std::vector<std::wstring> messages;  // message boxes shown on ML_MAIN
};

std::wstring Wide(const std::string& s);

}  // namespace pltest
