// CMultiLayoutDlgEventImp: the layout chooser popup: nine fixed layouts of 1,
// 4, 6, 8, 9, 13, 16, 25 and 36 windows (radios 210..218) and the custom
// layout (219), which opens the custom layout editor that the chooser owns.
// The layout bar creates it, shows it above its Switch Layout button and
// hides it; the play-window screen's menu and the layout-switch shortcut
// drive it too.
//
// Threading: ML_MAIN only. Holds the layout bar weakly.
#pragma once

#include "ui/sffactory.h"
#include "video/sfvideowindow.h"

#include <list>
#include <memory>

class CCustomLayoutDlgEventImp;
class CLayoutBarEventImp;

class CMultiLayoutDlgEventImp : public ISFDialogEvent,
                                public ISFRadioBoxEvent,
                                public ISFButtonEvent,
                                public std::enable_shared_from_this<CMultiLayoutDlgEventImp> {
    SF_DECLARE_MSGMAP()
public:
    static constexpr int kFirstRadio = 210;
    static constexpr int kCustomRadio = 219;

    static std::shared_ptr<CMultiLayoutDlgEventImp> Create(std::weak_ptr<CLayoutBarEventImp> layoutBar);
    explicit CMultiLayoutDlgEventImp(std::weak_ptr<CLayoutBarEventImp> layoutBar);
    ~CMultiLayoutDlgEventImp() override;
    CMultiLayoutDlgEventImp(const CMultiLayoutDlgEventImp&) = delete;
    CMultiLayoutDlgEventImp& operator=(const CMultiLayoutDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;

    // The layout type of a radio 210..218; -1 for the custom radio and others.
    static int LayoutTypeOfRadio(int id);
    void SetCheckedLayout(int id);
    void CheckCustomLayout();
    void HideDlg();
    CSFDialog* GetDlg() const { return m_dialog; }
    std::shared_ptr<CLayoutBarEventImp> GetLayoutBar() const { return m_layoutBar.lock(); }
    std::shared_ptr<CCustomLayoutDlgEventImp> GetCustomLayoutDlg() const { return m_customLayoutDlg; }
    void AlignSwitchOrder(int id);
    void SwitchToNextLayout();
    void ShowCustomLayoutDlg();
    void ResetUIText();
    CSFRadioBox* GetRadio(int id) const;

private:
    int InitDlg();
    void UncheckAll();

    std::weak_ptr<CLayoutBarEventImp> m_layoutBar;
    std::shared_ptr<CCustomLayoutDlgEventImp> m_customLayoutDlg;
    CSFDialog* m_dialog = nullptr;
    CSFRadioBox* m_layoutRadios[10] = {};
    std::list<int> m_switchOrder;
};
