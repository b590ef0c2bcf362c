// The preview list dialog as the tool box makes it, for widget tests: a
// QApplication with ML_MAIN on the test thread and ML_PLAY on a worker, and a
// host that records what the dialog asks of the program.
#pragma once

#include "Preview/ipreviewhost.h"
#include "Preview/previewdlgeventimp.h"
#include "Preview/previewpageplaylogic.h"
#include "Preview/previewsimpleplayereventimp.h"
#include "Preview/previewsimpleplayeruilogic.h"
#include "PlayWinManager/playcredentialstore.h"
#include "base/sfmessageloopmanager.h"

#include "pmtestenv.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace pvtest {

class TestHost : public IPreviewHost {
public:
    std::shared_ptr<CPlayCredentialStore> GetCredentials() override { return store; }
    // Only records the path and the encryption type. No password is ever supplied, so a test sees
    // that it was asked for and nothing more.
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool, bool, int encryptType) override
    {
        asks.push_back(std::make_pair(request->path, encryptType));
    }
    void OnCloseSuccess(int page) override { closed.push_back(page); }
    bool IsRecorderDiskMode() override { return false; }
    void ShowMessage(const std::wstring& text, const std::wstring&) override { messages.push_back(text); }

    std::shared_ptr<CPlayCredentialStore> store = std::make_shared<CPlayCredentialStore>();
    std::vector<std::pair<std::wstring, int>> asks;
    // Pages reported as closed. TearDown waits for the first entry, so a test that adds one itself
    // would end that wait early.
    std::vector<int> closed;
    std::vector<std::wstring> messages;
};

class DialogFixture : public pmtest::LoopsFixture {
protected:
    void SetUp() override
    {
        app = std::make_unique<QApplication>(argc, argv);
        mainLoop = TessaroBase::CSFMessageLoop::Create(TessaroBase::CSFMessageLoop::kControlQt);
        // ML_MAIN belongs to the test thread, so its tasks run only while a test pumps.
        mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
        TessaroBase::CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, TessaroBase::ML_MAIN);
        playThread = TessaroBase::CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(playThread->Start(), 0);
        TessaroBase::CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), TessaroBase::ML_PLAY);
        CPlayManager::GlobalInit();
        host = std::make_shared<TestHost>();
        dlg = CPreviewDlgEventImp::Create(host, nullptr);
        ASSERT_TRUE(dlg);
        player = dlg->GetSimplePlayer();
        ASSERT_TRUE(player);
    }
    void TearDown() override
    {
        // The dialog is null when an assertion in SetUp ended it early, and then there is nothing
        // to shut down.
        if (dlg) {
            // The close is finished only when the host hears of it, hence the pump before the play
            // objects are counted.
            dlg->Shutdown();
            PumpUntil([&] { return !host->closed.empty(); });
            EXPECT_EQ(host->closed, std::vector<int>{2});
            // Starts at 1 so that the check fails if the count is never read.
            size_t objects = 1;
            std::shared_ptr<CPreviewPagePlayLogic> logic = player->GetPlayLogic();
            RunOnPlay([&] { objects = logic->GetPlayManager()->PlayObjectCount(); });
            EXPECT_EQ(objects, 0u) << "every play object is released";
        }
        // Both references go before the drain, so that tasks still queued at release run while the
        // loops exist.
        player.reset();
        dlg.reset();
        Drain();
        pmtest::LoopsFixture::TearDown();
    }
    // Pumps until the preview is ready or stopped.
    bool Ready()
    {
        std::shared_ptr<CPreviewSimplePlayerUILogic> ui = player->GetUILogic();
        // A message that arrives during the wait counts as failure, so the number before it is
        // kept. A preview that stopped has no window handles and gives false too.
        const size_t messages = host->messages.size();
        PumpUntil([&] { return !ui->IsPreviewing() || host->messages.size() > messages; });
        return host->messages.size() == messages && !ui->GetWindowHandles().empty();
    }

    std::shared_ptr<TestHost> host;
    std::shared_ptr<CPreviewDlgEventImp> dlg;
    std::shared_ptr<CPreviewSimplePlayerEventImp> player;
};

}  // namespace pvtest
