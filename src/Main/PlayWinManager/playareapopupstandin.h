// CPlayAreaPopupStandIn: a small hidden popup standing in for a popup of the
// play area that does not exist yet (picture adjust, inner split, video
// information): a titled dialog that the play-window screen places, shows and
// hides like the real one. The split stand-in never has a selection.
//
// Threading: ML_MAIN only.
#pragma once

#include "ui/sffactory.h"

#include <functional>
#include <string>

class CPlayAreaPopupStandIn : public ISFDialogEvent {
    SF_DECLARE_MSGMAP()
public:
    // onHide runs when the popup hides itself (Escape).
    CPlayAreaPopupStandIn(void* parent, const wchar_t* title, int width, int height, std::function<void()> onHide);
    ~CPlayAreaPopupStandIn() override;
    CPlayAreaPopupStandIn(const CPlayAreaPopupStandIn&) = delete;
    CPlayAreaPopupStandIn& operator=(const CPlayAreaPopupStandIn&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    CSFDialog* GetDlg() const { return m_dialog; }
    void Hide();
    int GetSelection() const { return 0; }
    // Text shown inside (the video-information stand-in's lines).
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_textValue; }

private:
    CSFDialog* m_dialog = nullptr;
    CSFStatic* m_text = nullptr;
    std::wstring m_textValue;
    std::function<void()> m_onHide;
};
