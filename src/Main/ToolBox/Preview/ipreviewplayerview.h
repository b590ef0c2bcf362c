// IPreviewPlayerView: what the preview's UI logic asks of the windows around
// it: the player window (video grid, segment slider, speed label), the list
// dialog (split list, selection, visibility) and, through them, the program
// (messages, the play windows' password store, the password dialog, the main
// window's close sequence). CPreviewSimplePlayerEventImp implements it; tests
// give their own.
//
// Threading: GUI thread only, except GetCredentials, which returns a pointer
// fixed for the view's life and may be read from any thread.
#pragma once

#include "services/query_file_info.h"

#include <memory>
#include <string>

class CPlayCredentialStore;
class CSFVideoWindow;

class IPreviewPlayerView {
public:
    virtual ~IPreviewPlayerView() = default;

    // Player window.
    virtual CSFVideoWindow* GetVideoWindow() = 0;
    virtual float SetSpeedText(int index) = 0;
    virtual void SetSegment(int window, unsigned start, unsigned end) = 0;
    virtual void ClearSegment(int windowId) = 0;
    virtual void UpdatePosition(int windowId, unsigned position) = 0;

    // List dialog.
    virtual void EnableSplitList(int enable) = 0;
    virtual int GetSplitNum() = 0;
    virtual void ClearSelection() = 0;
    virtual bool IsPreviewVisible() = 0;

    // Program. An empty title means the default one ("Prompt").
    virtual void ShowMessage(const std::wstring& text, const std::wstring& title) = 0;
    virtual std::shared_ptr<CPlayCredentialStore> GetCredentials() = 0;
    // The password dialog, with the request queued as a tool request.
    virtual void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                             int encryptType) = 0;
    // The main window's close sequence: this page has closed.
    virtual void OnCloseSuccess(int page) = 0;
    // True while the file list shows a recorder disk (its paths are virtual).
    virtual bool IsRecorderDiskMode() = 0;
};
