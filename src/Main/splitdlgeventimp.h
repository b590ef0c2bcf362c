// CSplitDlgEventImp: the split-mode popup for fisheye video: three toggles
// (310, 311, 312, pictures split0, split3, split5) choose inner split mode 0,
// 1 or 2 of the play windows. Exactly one toggle is checked at any time;
// mode 0 restores the overlay tracks where the screen allows them, modes 1
// and 2 switch them off.
//
// Who calls what: the play-window screen creates it (CreateSplitDlg), shows
// and places it from its inner-split button, hides it (Hide) and reads the
// mode (GetSplitMode, GetSelection).
//
// Threading: ML_MAIN only. Ownership: made only by CreateSplitDlg and held by
// the play-window screen; holds it weakly.
#pragma once

#include <memory>

#include "itoolbarowner.h"
#include "ui/sfdialog.h"
#include "ui/sfradiobox.h"

class CSplitDlgEventImp : public ISFDialogEvent, public ISFRadioBoxEvent {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kIdSplit0 = 310;
    static constexpr UINT kIdSplit3 = 311;
    static constexpr UINT kIdSplit5 = 312;

    ~CSplitDlgEventImp() override;
    CSplitDlgEventImp(const CSplitDlgEventImp&) = delete;
    CSplitDlgEventImp& operator=(const CSplitDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void Dlg_Destroy() override {}
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;

    // 1 while 311 is checked, 2 while 312 is, else 0.
    int GetSplitMode();
    // The mode of the last click (0 at start).
    int GetSelection() const { return m_selection; }
    CSFRadioBox* GetRadio(int id) const;
    void Hide();
    CSFDialog* GetDialog() const { return m_dlg; }

private:
    friend std::shared_ptr<CSplitDlgEventImp> CreateSplitDlg(const std::shared_ptr<IToolBarOwner>&);
    explicit CSplitDlgEventImp(std::weak_ptr<IToolBarOwner> owner) : m_owner(std::move(owner)) {}
    bool InitWindow(void* parentWnd);

    std::weak_ptr<IToolBarOwner> m_owner;
    CSFDialog* m_dlg = nullptr;
    CSFRadioBox* m_radios[3] = {};
    int m_selectedId = kIdSplit0;
    int m_selection = 0;
};

std::shared_ptr<CSplitDlgEventImp> CreateSplitDlg(const std::shared_ptr<IToolBarOwner>& owner);
