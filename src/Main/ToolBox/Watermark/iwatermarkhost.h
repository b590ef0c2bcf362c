// IWatermarkHost: what the watermark check needs of the program around it,
// implemented by the tool box (which reaches the play-window manager and the
// main window) and by tests.
//
// Threading: GetCredentialStore from any thread (the store is thread-safe);
// every other call on the GUI thread (ML_MAIN).
#pragma once

#include <memory>

#include "services/ipasswordplayowner.h"

class CPlayCredentialStore;

class IWatermarkHost {
public:
    virtual ~IWatermarkHost() = default;
    // The play windows' passwords; null when the play side is gone.
    virtual std::shared_ptr<CPlayCredentialStore> GetCredentialStore() = 0;
    // The password dialog's AskPassword(request, tool queue, firstAttempt,
    // force false, 0). Its OK comes back as StartTaskEx, its Cancel as
    // ClearPendingFiles and SetCheckState(false).
    virtual void AskPassword(const QueryFileInfoPtr& request, bool firstAttempt) = 0;
    // Whether the main window is still there (a check starts only then).
    virtual bool IsMainFrameAlive() = 0;
    // The close answer of the tool (page 4) to the main window.
    virtual void OnCloseSuccess(int page) = 0;
};
