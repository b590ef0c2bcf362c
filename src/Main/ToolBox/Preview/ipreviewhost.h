// IPreviewHost: what the segment preview needs of the program around it. The
// tool box (or the program until the tool box exists) implements it and hands
// it to CPreviewDlgEventImp::Create.
//
// Threading: GUI thread only, except GetCredentials (a pointer fixed for the
// host's life, read from any thread).
#pragma once

#include "services/query_file_info.h"

#include <memory>
#include <string>

class CPlayCredentialStore;

class IPreviewHost {
public:
    virtual ~IPreviewHost() = default;
    // The play windows' password store (recent passwords, a password per file).
    virtual std::shared_ptr<CPlayCredentialStore> GetCredentials() = 0;
    // The password dialog, with the request queued as a tool request
    // (CVerifierPasswordDlgEventImp::AskPassword(request, true, ...)).
    virtual void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                             int encryptType) = 0;
    // CMainFrameEventImp::Task_OnCloseSuccess(page); the preview answers 2.
    virtual void OnCloseSuccess(int page) = 0;
    // True while the file list shows a recorder disk.
    virtual bool IsRecorderDiskMode() = 0;
    // A modal message (ShowMsgBox); an empty title is the translated "Prompt".
    virtual void ShowMessage(const std::wstring& text, const std::wstring& title) = 0;
};
