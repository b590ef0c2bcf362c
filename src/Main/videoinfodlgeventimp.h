// CVideoInfoDlgEventImp: the "Property" dialog with five facts about the
// recording of a play window: Resolution, Frame Rate, Time, Size and Path.
// The path is a flat button whose tooltip shows it in full; a path wider
// than its field goes onto further lines, and the field and the window grow
// by what they need. Texts are shown as they stand (no markup).
//
// Who calls what: the play-window screen creates it (CreateVideoInfoDlg); the
// play UI logic's video-information answer calls SetVideoInfo, which fills
// the dialog and posts message 2001 to it: the dialog runs modally on the
// next turn of the GUI loop, after the caller has returned.
//
// Threading: ML_MAIN only. Ownership: made only by CreateVideoInfoDlg and held
// by the play-window screen; holds it weakly.
#pragma once

#include <memory>
#include <string>

#include "itoolbarowner.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"

class CSFStatic;

class CVideoInfoDlgEventImp : public ISFDialogEvent, public ISFButtonEvent {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kIdClose = 2;
    static constexpr UINT kMsgShow = 2001;

    ~CVideoInfoDlgEventImp() override;
    CVideoInfoDlgEventImp(const CVideoInfoDlgEventImp&) = delete;
    CVideoInfoDlgEventImp& operator=(const CVideoInfoDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    void SetVideoInfo(const std::wstring& resolution, const std::wstring& frameRate, const std::wstring& time,
                      const std::wstring& size, const std::wstring& path);
    void OnShowVideoInfo(WPARAM value, LPARAM second);
    CSFDialog* GetDialog() const { return m_dlg; }

    CSFStatic* GetCaption(int row) const { return m_captions[row]; }
    CSFStatic* GetValue(int row) const { return m_values[row]; }
    CSFButton* GetPathField() const { return m_path; }
    CSFButton* GetCloseButton() const { return m_close; }

private:
    friend std::shared_ptr<CVideoInfoDlgEventImp> CreateVideoInfoDlg(const std::shared_ptr<IToolBarOwner>&);
    explicit CVideoInfoDlgEventImp(std::weak_ptr<IToolBarOwner> owner) : m_owner(std::move(owner)) {}
    bool InitWindow(void* parentWnd);
    // Sizes the path field to the lines its text takes and the window
    // around it.
    void FitPathField();

    std::weak_ptr<IToolBarOwner> m_owner;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    CSFStatic* m_captions[5] = {};
    CSFStatic* m_values[4] = {};
    CSFButton* m_path = nullptr;
    int m_pathHeight = 0;  // of the path field, at least one row
};

std::shared_ptr<CVideoInfoDlgEventImp> CreateVideoInfoDlg(const std::shared_ptr<IToolBarOwner>& owner);
