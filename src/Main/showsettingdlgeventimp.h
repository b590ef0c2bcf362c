// CShowSettingDlgEventImp: the colour-adjustment popup: Bright (123),
// Contrast (124), Saturation (125) and Hue (126) sliders from 0 to 128 (64
// neutral) and Reset (127). Every slider move sends the four values to the
// play UI logic (SetPlayColor), which applies them to every playing window.
// The values are the popup's own: they start at 64 in every run.
//
// Who calls what: the play-window screen creates it (CreateShowSettingDlg),
// shows and places it from its picture-adjust button and hides it with its
// other popups (Hide, which also unchecks the screen's popup buttons).
//
// Threading: ML_MAIN only. Ownership: made only by CreateShowSettingDlg and
// held by the play-window screen; holds it weakly.
#pragma once

#include <memory>

#include "itoolbarowner.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfsliderctrl.h"

class CSFStatic;

class CShowSettingDlgEventImp : public ISFDialogEvent, public ISFSliderCtrlEvent, public ISFButtonEvent {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kIdBright = 123;
    static constexpr UINT kIdContrast = 124;
    static constexpr UINT kIdSaturation = 125;
    static constexpr UINT kIdHue = 126;
    static constexpr UINT kIdReset = 127;
    static constexpr int kNeutral = 64;

    ~CShowSettingDlgEventImp() override;
    CShowSettingDlgEventImp(const CShowSettingDlgEventImp&) = delete;
    CShowSettingDlgEventImp& operator=(const CShowSettingDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void Dlg_Destroy() override {}
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void SF_OnSliderPos(UINT id, int pos) override;
    void OnReset();
    void Hide();
    CSFDialog* GetDialog() const { return m_dlg; }

    // Row i: 0 bright, 1 contrast, 2 saturation, 3 hue.
    CSFSliderCtrl* GetSlider(int row) const { return m_sliders[row]; }
    CSFStatic* GetValueLabel(int row) const { return m_values[row]; }
    CSFStatic* GetCaption(int row) const { return m_captions[row]; }
    CSFButton* GetResetButton() const { return m_reset; }
    int GetValue(int row) const { return m_value[row]; }

private:
    friend std::shared_ptr<CShowSettingDlgEventImp> CreateShowSettingDlg(const std::shared_ptr<IToolBarOwner>&);
    explicit CShowSettingDlgEventImp(std::weak_ptr<IToolBarOwner> owner) : m_owner(std::move(owner)) {}
    bool InitWindow(void* parentWnd);
    void SendColour();

    std::weak_ptr<IToolBarOwner> m_owner;
    CSFDialog* m_dlg = nullptr;
    CSFStatic* m_captions[4] = {};
    CSFSliderCtrl* m_sliders[4] = {};
    CSFStatic* m_values[4] = {};
    CSFButton* m_reset = nullptr;
    int m_value[4] = {kNeutral, kNeutral, kNeutral, kNeutral};
};

std::shared_ptr<CShowSettingDlgEventImp> CreateShowSettingDlg(const std::shared_ptr<IToolBarOwner>& owner);
