// CLayoutBarEventImp: the small bar right of the play bar: quick buttons for
// 1, 4 and 9 windows (ids 210, 211, 214, the same ids as in the layout
// chooser) and "Switch Layout" (220), which shows or hides the layout chooser
// popup that the bar owns. SelectLayoutByCount picks the smallest offered
// layout that holds a number of files.
//
// Made once by the play-window screen with Create; holds the screen weakly.
//
// Threading: ML_MAIN only.
#pragma once

#include "ui/sffactory.h"

#include <memory>

class CMultiLayoutDlgEventImp;
class CPlayWinManagerEventImp;

class CLayoutBarEventImp : public ISFViewEvent,
                           public ISFRadioBoxEvent,
                           public std::enable_shared_from_this<CLayoutBarEventImp> {
    SF_DECLARE_MSGMAP()
public:
    enum : int { kOneWindow = 210, kFourWindows = 211, kNineWindows = 214, kSwitchLayout = 220 };

    static std::shared_ptr<CLayoutBarEventImp> Create(std::weak_ptr<CPlayWinManagerEventImp> owner);
    explicit CLayoutBarEventImp(std::weak_ptr<CPlayWinManagerEventImp> owner);
    ~CLayoutBarEventImp() override;
    CLayoutBarEventImp(const CLayoutBarEventImp&) = delete;
    CLayoutBarEventImp& operator=(const CLayoutBarEventImp&) = delete;

    int OnCreate() override;
    void OnDestroy() override {}
    void OnSize(UINT type, int width, int height) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;

    CSFView* GetView() const { return m_view; }
    std::shared_ptr<CMultiLayoutDlgEventImp> GetMultiLayoutDlg() const { return m_multiLayoutDlg; }
    std::shared_ptr<CPlayWinManagerEventImp> GetPlayWinManager() const { return m_owner.lock(); }
    void SetCheckedButton(int id);
    void HideMultiLayoutDlg();
    void OnBtnSwitchLayout();
    // The chooser radio (210..218) that holds n windows; 0 for n < 1.
    static int RadioForCount(int n);
    void SelectLayoutByCount(int n);
    void ResetUIText();
    CSFRadioBox* GetRadio(int id) const;
    CSFButton* GetSwitchButton() const { return m_switchButton; }

private:
    int InitView();

    CSFView* m_view = nullptr;
    std::weak_ptr<CPlayWinManagerEventImp> m_owner;
    std::shared_ptr<CMultiLayoutDlgEventImp> m_multiLayoutDlg;
    CSFRadioBox* m_oneWindowRadio = nullptr;
    CSFRadioBox* m_fourWindowRadio = nullptr;
    CSFRadioBox* m_nineWindowRadio = nullptr;
    CSFButton* m_switchButton = nullptr;
};
