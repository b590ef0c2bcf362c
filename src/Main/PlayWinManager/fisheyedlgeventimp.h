// CFishEyeDlgEventImp: the fisheye popup "InstallWay": three install-type
// radios (top 270, side 271, floor 272) and, under "ShowWay", a panel of
// display-mode radios for that install type (273..282 top, 283..288 side,
// 289..296 floor). Each choice goes at once to the play UI logic's
// SetFisheyeParameter. The popup is where the install type and display mode in
// force live (GetInstallType, GetFishEyeMode); the UI logic sets it from what
// a fisheye stream reports (SetFishEyeState).
//
// Exactly one display-mode radio is checked at any time: m_currentSubMode.
// Escape hides the popup and unchecks the screen's fisheye button, like
// HideDlg.
//
// Made hidden once by the play-window screen; holds it weakly.
//
// Threading: ML_MAIN only.
#pragma once

#include "ui/sffactory.h"

#include <map>
#include <memory>

class CPlayWinManagerEventImp;

class CFishEyeDlgEventImp : public ISFDialogEvent, public ISFRadioBoxEvent {
    SF_DECLARE_MSGMAP()
public:
    enum : int { kTopMount = 270, kSideMount = 271, kFloorMount = 272, kFirstMode = 273, kLastMode = 296 };

    static std::shared_ptr<CFishEyeDlgEventImp> Create(std::weak_ptr<CPlayWinManagerEventImp> owner);
    explicit CFishEyeDlgEventImp(std::weak_ptr<CPlayWinManagerEventImp> owner);
    ~CFishEyeDlgEventImp() override;
    CFishEyeDlgEventImp(const CFishEyeDlgEventImp&) = delete;
    CFishEyeDlgEventImp& operator=(const CFishEyeDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void Dlg_Destroy() override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;

    CSFDialog* GetDlg() const { return m_dialog; }
    void ResetUIText();
    void SetFishEyeState(int installType, int mode, int width, int height);
    void ApplyFishEyeMode(int radioId, int width, int height);
    int GetInstallType();
    int GetFishEyeMode() const;
    // The display mode of a radio (1 for ids outside the table).
    static int ModeOfRadio(int id);
    // The install radio whose panel holds a display-mode radio.
    static int PanelOfRadio(int id);
    static int ModeToRadio(int installType, int mode);
    void ShowSubModePanel(int installRadioId);
    CSFRadioBox* GetRadio(int id) const;
    void HideDlg();

private:
    int InitDlg();
    void CheckInstall(int installRadioId);
    void CheckSubMode(int id);

    CSFDialog* m_dialog = nullptr;
    CSFStatic* m_showWayLabel = nullptr;
    CSFRadioBox* m_topMountRadio = nullptr;
    CSFRadioBox* m_sideMountRadio = nullptr;
    CSFRadioBox* m_floorMountRadio = nullptr;
    CSFRadioBox* m_subModeRadios[24] = {};
    std::weak_ptr<CPlayWinManagerEventImp> m_owner;
    std::map<int, CSFRadioBox*> m_radios;
    int m_currentSubMode = 273;
    int m_visiblePanel = kTopMount;
};
