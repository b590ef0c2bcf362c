/*
 * Drives a preview from the test thread and reduces each run to one word the tests can compare.
 * StartPreview or a typed password sets the UI logic going, FakeView records the messages and
 * password requests that come back, and Settle pumps until one of these or the end of the run
 * shows the outcome. Calls reported from ML_PLAY collect in m_calls under callLock, and object
 * counts are fetched by running code on that loop.
 */
#include "previewtestenv.h"

#include "mediagen.h"

#include <QFile>
#include <QString>

#include <cmath>

namespace pvtest {

std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

float FakeView::SetSpeedText(int index)
{
    speedIndex = index;
    // Index 6 is normal speed and each step doubles or halves it: 7 gives 2.0, 5 gives 0.5.
    return std::pow(2.0f, static_cast<float>(index - 6));
}

void FakeView::ShowMessage(const std::wstring& text, const std::wstring& title)
{
    (void)title;
    messages.push_back(text);
}

void FakeView::AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                           int encryptType)
{
    // Stored by value, so Type can replay the request as it stood when the password was asked for.
    asks.push_back(Ask{*request, firstAsk, force, encryptType});
}

void PreviewFixture::SetUp()
{
    pmtest::LoopsFixture::SetUp();
    view = std::make_shared<FakeView>();
    ui = CPreviewSimplePlayerUILogic::Create(view);
    // The preview's own minute for standing every window is a wall-clock
    // limit that a loaded run under the thread checker can outlast with 16
    // windows; the cases wait as long as their waits do (three minutes).
    // The case about the limit sets its own.
    ui->SetPreviewTimeLimit(3 * 60 * 1000);
    logic = std::make_shared<CPreviewPagePlayLogic>();
    logic->SetUILogic(ui);
    ui->SetPlayLogic(logic);
    logic->SetCallObserver([this](const char* callName, void* handle, double value) {
        std::lock_guard<std::mutex> lock(callLock);
        m_calls.push_back(Call{callName, handle, value});
    });
}

void PreviewFixture::TearDown()
{
    // A test may have shut down already, and logic is still null if SetUp broke off early.
    if (!shutDown && logic)
        Shutdown();
    ui.reset();
    logic.reset();
    view.reset();
    pmtest::LoopsFixture::TearDown();
}

std::string PreviewFixture::Recording(const std::string& name, int seconds, const std::string& options)
{
    const std::string clip = mediagen::TempDir() + "/pv" + std::to_string(seconds) + ".mp4";
    if (!QFile::exists(QString::fromStdString(clip)) &&
        !mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 5, seconds), clip)))
        return std::string();
    const std::string out = mediagen::TempDir() + "/" + name + ".dav";
    if (QFile::exists(QString::fromStdString(out)))
        return out;
    if (!mediagen::Run(mediagen::Davwrite(clip, out, options)))
        return std::string();
    return out;
}

std::string PreviewFixture::Settle()
{
    // Only what arrives from here on counts. A message shown inside StartPreview is already in
    // this number, so such a run is judged by its flags and its missing windows, which also give
    // "stopped".
    const size_t asks = view->asks.size();
    const size_t messages = view->messages.size();
    bool sawPreviewing = ui->IsPreviewing() != 0;
    PumpUntil([&] {
        sawPreviewing = sawPreviewing || ui->IsPreviewing();
        return view->asks.size() > asks || view->messages.size() > messages ||
               (!ui->IsPreviewing() && !ui->IsClosingFiles());
    });
    Drain();
    if (view->asks.size() > asks)
        return "ask" + std::to_string(view->asks.back().encryptType);
    if (view->messages.size() > messages) {
        // The message can come before the files are closed; waiting here lets callers count play
        // objects right after.
        PumpUntil([&] { return !ui->IsPreviewing() && !ui->IsClosingFiles(); });
        return "stopped";
    }
    return ui->GetWindowHandles().empty() ? "stopped" : "ready";
}

std::string PreviewFixture::Preview(const std::string& path, int split)
{
    view->split = split;
    ui->StartPreview(Wide(path));
    return Settle();
}

std::string PreviewFixture::Type(const std::wstring& password)
{
    // Needs an earlier ask. Copied, because LoadPreviewFile may record another one and move the
    // vector's elements.
    const Ask ask = view->asks.back();
    view->store->AddRecentPassword(password);
    view->store->SetFilePassword(ask.request.path, password);
    ui->LoadPreviewFile(std::make_shared<_QUERY_FILE_INFO>(ask.request), 1, 1, ask.encryptType);
    return Settle();
}

std::vector<Call> PreviewFixture::Calls()
{
    std::lock_guard<std::mutex> lock(callLock);
    std::vector<Call> out;
    out.swap(m_calls);
    return out;
}

bool PreviewFixture::SawCall(const std::string& callName)
{
    std::lock_guard<std::mutex> lock(callLock);
    for (const Call& c : m_calls) {
        if (c.name == callName)
            return true;
    }
    return false;
}

size_t PreviewFixture::PlayObjects()
{
    size_t count = 0;
    std::shared_ptr<CPreviewPagePlayLogic> l = logic;
    // The lambda must have finished when RunOnPlay returns, since it writes the local count by
    // reference from ML_PLAY.
    RunOnPlay([&] { count = l->GetPlayManager()->PlayObjectCount(); });
    return count;
}

size_t PreviewFixture::OpenHandles()
{
    size_t count = 0;
    std::shared_ptr<CPreviewPagePlayLogic> l = logic;
    RunOnPlay([&] { count = l->OpenHandleCount(); });
    return count;
}

void PreviewFixture::Shutdown()
{
    // Set before any check can fail, so TearDown does not close a second time.
    shutDown = true;
    ui->SetClosing();
    ui->ProcDestroy();
    PumpUntil([&] { return !view->closed.empty(); });
    EXPECT_EQ(view->closed, std::vector<int>{2});
    EXPECT_EQ(PlayObjects(), 0u) << "every play object is released";
}

}  // namespace pvtest
