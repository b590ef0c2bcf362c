/*
 * Lets tests drive the play logic from outside its loops and see what it answers. A fake UI logic
 * records the replies, a listener passes key IDs to the credential store, and the fixture builds
 * both around a real play logic. An open goes through PlayWithId(), which runs the task on
 * ML_PLAY, drains the loops and returns the replies that open added to `ui->plays`. Outcome() then
 * turns those replies, the password asks and the listener's events into one short word a test can
 * compare.
 */
#include "playlogictestenv.h"

#include "base/sfmessageloopmanager.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"

#include <QString>

using namespace TessaroBase;

namespace pltest {

// The bytes are read as UTF-8.
std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// ---- fake UI logic ----

void FakeUILogic::Main(const std::string& name)
{
    // Nothing here clears the flag, so one reply off the main loop still shows after later correct
    // ones.
    if (!CSFMessageLoopManager::GetInstance()->IsInLoopThread(ML_MAIN))
        wrongThread = true;
    // Shared by every kind of reply: tests compare its size before and after a task to see that
    // nothing was posted.
    order.push_back(name);
}

void FakeUILogic::Task_PlayOneFile_Ret(int result, void* handle, std::shared_ptr<_QUERY_FILE_INFO> request,
                                       int requestId)
{
    Main("play");
    plays.push_back(PlayReply{result, handle, request, requestId});
}

void FakeUILogic::Task_ObjectReleased(void* handle)
{
    // (not in `order`: it is news, not a reply)
    if (!CSFMessageLoopManager::GetInstance()->IsInLoopThread(ML_MAIN))
        wrongThread = true;
    released.push_back(handle);
}

void FakeUILogic::Task_CloseFiles_Ret(void* handle, int ok)
{
    Main("close");
    closes.emplace_back(handle, ok);
}

void FakeUILogic::Task_OpenFileToGetThumb_Ret(int timePicture, void* handle, std::wstring)
{
    Main("thumb");
    thumbs.emplace_back(timePicture, handle);
}

void FakeUILogic::Task_Pause_Ret(int ok, int pause)
{
    Main("pause");
    pauses.emplace_back(ok, pause);
}

void FakeUILogic::Task_SetPlayDirection_FailedRet(PlayHandleList failed, int forward, int)
{
    Main("direction");
    // A null list is recorded as an empty one.
    directionFailures.emplace_back(failed ? *failed : std::vector<void*>(), forward);
}

void FakeUILogic::Task_SnapPicture_FailedRet(void* handle)
{
    Main("snap");
    snapFailures.push_back(handle);
}

void FakeUILogic::Task_GetVideoInfo_Ret(void* handle, std::wstring resolution, std::wstring frameRate,
                                        std::wstring length)
{
    (void)handle;
    Main("info");
    videoInfos.push_back({resolution, frameRate, length});
}

void FakeUILogic::Task_SetFisheyeParameter_Ret(int ok, int installStyle, FISHEYE_MOUNTMODE mount,
                                               FISHEYE_CALIBRATMODE calibration)
{
    Main("fisheye");
    // The enums are stored as plain ints, so a test can compare the whole reply, such as {1, 0, 2,
    // 3}.
    fisheyes.push_back({ok, installStyle, mount, calibration});
}

void FakeUILogic::Task_SetSplitMode_Ret(void* handle, INNER_SPLIT_MODE mode, SplitRects rects, int ok)
{
    (void)handle;
    (void)mode;
    Main("split");
    // Keeps the pointer itself, not a copy of the rectangles, so a test can tell whether the very
    // same list came back.
    splits.emplace_back(rects, ok);
}

void FakeUILogic::SetAllWindowsForward()
{
    // This call and the others under `m` are neither checked against the main loop nor put in
    // `order`; the getters take the same lock.
    std::lock_guard<std::mutex> lock(m);
    ++m_forwardCalls;
}

void FakeUILogic::AddThumbWaiting(void*, const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m);
    m_thumbEvents.push_back(L"add " + path);
}

void FakeUILogic::RemoveThumbWaiting(void*)
{
    std::lock_guard<std::mutex> lock(m);
    m_thumbEvents.push_back(L"remove");
}

bool FakeUILogic::CanShowTrace()
{
    // The hook runs before the flag is read, so a change it makes to canShowTrace already counts
    // for this answer.
    if (onCanShowTrace)
        onCanShowTrace();
    return canShowTrace.load();
}

void FakeUILogic::AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool exportQueue, bool firstAsk,
                              bool force, int encryptType)
{
    std::lock_guard<std::mutex> lock(m);
    // The request is copied as it stands now; later changes to the shared one do not reach the
    // record Type() answers from.
    m_asks.push_back(PasswordAsk{*request, exportQueue, firstAsk, force, encryptType});
}

std::vector<PasswordAsk> FakeUILogic::Asks()
{
    std::lock_guard<std::mutex> lock(m);
    return m_asks;
}

int FakeUILogic::ForwardCalls()
{
    std::lock_guard<std::mutex> lock(m);
    return m_forwardCalls;
}

std::vector<std::wstring> FakeUILogic::ThumbEvents()
{
    std::lock_guard<std::mutex> lock(m);
    return m_thumbEvents;
}

// ---- listener ----

void KeyListener::OnVKEKIDBuffer(void* handle, unsigned char* id, int length)
{
    TestListener::OnVKEKIDBuffer(handle, id, length);
    // `path` is the recording PlayWithId() opened last, so the ID is stored under that one.
    m_store->SetVkekId(path, id, length);
}

void KeyListener::OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                                     unsigned char* id3, int len3)
{
    TestListener::OnAiderFrameBuffer(handle, id1, len1, id2, len2, id3, len3);
    m_store->SetVkPasswdIds(path, id1, len1, id2, len2, id3, len3);
}

// ---- fixture ----

void PlayLogicFixture::SetUp()
{
    LoopsFixture::SetUp();
    ui = std::make_shared<FakeUILogic>();
    store = std::make_shared<CPlayCredentialStore>();
    // Made and released on ML_PLAY, where its play manager lives.
    RunOnPlay([this] { logic = CPlayManagerPlayLogic::Create(ui, store); });
    listener = std::make_shared<KeyListener>(store);
    // The hook captures the fixture, so TearDown() has to remove it before the fixture goes.
    SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
        messages.emplace_back(text);
        return 1;
    });
}

void PlayLogicFixture::TearDown()
{
    SetMsgBoxHook({});
    // Play objects go on their own loop.
    std::shared_ptr<CPlayManagerPlayLogic> last = std::move(logic);
    // The move has emptied `logic`, so this reset drops the fixture's reference inside the task,
    // on ML_PLAY.
    if (last)
        RunOnPlay([&last] { last.reset(); });
    // Comes last because the reset above needs the play loop running.
    LoopsFixture::TearDown();
}

QueryPtr PlayLogicFixture::Request(const std::string& path, int window)
{
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = Wide(path);
    r->fileKey = 1;
    r->channel = -1;
    r->window = window;
    r->segmentKey = 1;
    r->startTime = -1;
    r->endTime = -1;
    r->speedIndex = 6;
    // Derived from the path, which must be set first.
    r->timeMode = GetVideoFileType(r->path);
    r->forward = 1;
    r->stepForward = 1;
    return r;
}

std::vector<PlayReply> PlayLogicFixture::Play(const QueryPtr& request, int skipProbe, int userPassword,
                                              int encryptType)
{
    return PlayWithId(request, logic->IssueRequest(request->window), skipProbe, userPassword, encryptType);
}

std::vector<PlayReply> PlayLogicFixture::PlayWithId(const QueryPtr& request, int id, int skipProbe,
                                                    int userPassword, int encryptType)
{
    // Replies pile up over the whole test: with two recorded earlier, this open's start at index
    // 2. The result is empty if the open asked for a password instead of replying.
    const size_t before = ui->plays.size();
    // Set before the task runs, since key callbacks during the open file their IDs under it.
    listener->path = request->path;
    std::shared_ptr<IPlayObjectListener> l = listener;
    RunOnPlay([&] { logic->Task_PlayOneFile(l, request, skipProbe, id, userPassword, encryptType); });
    Drain();
    return std::vector<PlayReply>(ui->plays.begin() + static_cast<std::ptrdiff_t>(before), ui->plays.end());
}

// Answers the latest password ask the way a user would: stores the password, then opens a copy of
// the recorded request again with skipProbe and userPassword set to 1.
std::vector<PlayReply> PlayLogicFixture::Type(const std::wstring& password)
{
    const std::vector<PasswordAsk> asks = ui->Asks();
    if (asks.empty()) {
        ADD_FAILURE() << "no password was asked for";
        return {};
    }
    const PasswordAsk& ask = asks.back();
    store->AddRecentPassword(password);
    store->SetFilePassword(ask.request.path, password);
    auto again = std::make_shared<_QUERY_FILE_INFO>(ask.request);
    again->stepForward = 0;
    again->onRecorderDisk = 0;
    // Takes a new ID only for a window still waiting; 0 means it no longer is, and nothing is
    // opened.
    const int id = logic->ReissueRequest(again->window);
    if (id == 0) {
        ADD_FAILURE() << "the window no longer waits for the password";
        return {};
    }
    return PlayWithId(again, id, 1, 1, ask.encryptType);
}

void PlayLogicFixture::Close(const std::vector<void*>& handles)
{
    auto list = std::make_shared<std::vector<void*>>(handles);
    RunOnPlay([&] { logic->Task_CloseFiles(list); });
    Drain();
}

void PlayLogicFixture::CloseAll()
{
    std::vector<void*> handles;
    for (const PlayReply& r : ui->plays) {
        // Failed opens have no handle. Entries are not removed on closing, so handles closed
        // earlier are passed again.
        if (r.handle)
            handles.push_back(r.handle);
    }
    Close(handles);
}

// Counts thumbnail probes too, not just recordings open in windows.
size_t PlayLogicFixture::Objects() { return logic->GetPlayManager()->PlayObjectCount(); }

size_t PlayLogicFixture::OpenObjects()
{
    size_t n = 0;
    RunOnPlay([&] { n = logic->OpenObjectCount(); });
    return n;
}

std::string PlayLogicFixture::Outcome(const std::vector<PlayReply>& replies, size_t asksBefore)
{
    // Checked first, because an open that asks for a password sends no reply. An encryptType of 2
    // gives "ask2".
    if (ui->Asks().size() > asksBefore) {
        EXPECT_TRUE(replies.empty());
        EXPECT_EQ(Objects(), 0u) << "no play object while the password is asked";
        return "ask" + std::to_string(ui->Asks().back().encryptType);
    }
    if (replies.size() != 1)
        return "replies " + std::to_string(replies.size());
    if (replies[0].result == 0) {
        EXPECT_EQ(replies[0].handle, nullptr);
        EXPECT_EQ(Objects(), 0u) << "a failed open leaves no play object";
        EXPECT_EQ(OpenObjects(), 0u);
        return "fail";
    }
    EXPECT_NE(replies[0].handle, nullptr);
    void* h = replies[0].handle;
    // Finds the first event of that name for this handle only, so events of other windows don't
    // count.
    const auto seen = [&](const std::string& what) {
        for (const pmtest::Event& e : listener->events) {
            if (e.handle == h && e.name == what)
                return &e;
        }
        // The cast gives both returns the same type, which the lambda's deduced return type needs.
        return static_cast<const pmtest::Event*>(nullptr);
    };
    PumpUntil([&] { return seen("frame") || seen("sign") || seen("gdpr"); });
    // Frames win over the other events: a recording that gave both frames and "gdpr" reports
    // "frames".
    if (seen("frame"))
        return "frames";
    if (seen("sign"))
        return "sign";
    if (const pmtest::Event* e = seen("gdpr"))
        return "gdpr" + std::to_string(e->a);
    // Reached when the wait ended without any of the three events.
    return "nothing";
}

std::string PlayLogicFixture::Step(const QueryPtr& r, int skipProbe, int userPassword, int encryptType)
{
    // Read into a local before the open; as an argument beside Play() it could be evaluated after
    // it and hide a new ask.
    const size_t asks = ui->Asks().size();
    return Outcome(Play(r, skipProbe, userPassword, encryptType), asks);
}

std::string PlayLogicFixture::TypeStep(const std::wstring& password)
{
    const size_t asks = ui->Asks().size();
    return Outcome(Type(password), asks);
}

// Opens the recording once and closes it again, so that the IDs the listener stored are there for
// the steps that follow.
void PlayLogicFixture::Probe(const std::string& path)
{
    auto r = Request(path);
    const std::vector<PlayReply> replies = Play(r, 0, 0, 0);
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_NE(replies[0].result, 0);
    // Counts events of any handle, so one left from an earlier open would end the wait at once;
    // the clear at the end prevents that for the next probe.
    PumpUntil([&] { return listener->Count("gdpr") > 0; });
    Close({replies[0].handle});
    // Closing alone is not relied on to drop the window's request, so it is erased here and later
    // steps start without it.
    logic->ErasePendingRequest(r->window);
    listener->events.clear();
}

}  // namespace pltest
