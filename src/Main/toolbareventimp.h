// CToolBarEventImp: the title bar across the top of the main window: the
// logo on the left and the window buttons Close, Max (or Restore) and Min on
// the right. The Setting and CPU buttons are made hidden and never shown, so
// the CPU popup is never seen. A click on the bar closes the program's
// popups; a double click maximises or restores the main window.
//
// Threading: GUI thread only; system-load readings arrive as the task
// ShowSysInfo posted to ML_MAIN. Ownership: held by the main window; the
// view (with its controls) is destroyed with the object.
#pragma once

#include <memory>

#include "cpudlgeventimp.h"
#include "ui/sfradiobox.h"
#include "ui/sfview.h"

class CMainFrameEventImp;
class CSFPictureCtrl;

// Where the title bar's controls go in a bar of cx x cy at size scale s
// (rectangles as the framework's MoveWindow takes them).
struct ToolBarLayout {
    RECT logo{}, close{}, max{}, min{}, cpu{}, setting{}, line{};
};
ToolBarLayout ComputeToolBarLayout(int cx, int cy, float s);
class CSFButton;

class CToolBarEventImp : public ISFViewEvent,
                         public ISFRadioBoxEvent,
                         public std::enable_shared_from_this<CToolBarEventImp> {
    SF_DECLARE_MSGMAP()

public:
    enum : UINT {
        kIdView = 100,
        kIdClose = 109,
        kIdMin = 110,
        kIdMax = 111,
        kIdSetting = 112,
        kIdCpu = 123,
    };

    explicit CToolBarEventImp(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    ~CToolBarEventImp() override;
    CToolBarEventImp(const CToolBarEventImp&) = delete;
    CToolBarEventImp& operator=(const CToolBarEventImp&) = delete;

    void InitView();
    CSFView* GetView() const { return m_view; }
    std::shared_ptr<CCpuDlgEventImp> GetCpuDlg() const { return m_cpuDlg; }
    // Task on ML_MAIN: a reading of the system-load sampler.
    void ShowSysInfo(_tagSysData data);

    int OnCreate() override;
    void OnDestroy() override {}
    void OnSize(UINT type, int width, int height) override;
    void OnLButtonDown(UINT flags, POINT pt) override;
    void OnLButtonDblClk(UINT flags, POINT pt) override;

    void OnBtnMin();
    void ToggleMaximize();
    void OnBtnClose();

    // Geometry (tests): the five buttons by id.
    CSFButton* GetButton(UINT id) const;

private:
    std::weak_ptr<CMainFrameEventImp> m_mainWindow;
    std::shared_ptr<CCpuDlgEventImp> m_cpuDlg;
    CSFView* m_view = nullptr;
    CSFPictureCtrl* m_logo = nullptr;
    CSFButton* m_setting = nullptr;
    CSFButton* m_cpu = nullptr;
    CSFButton* m_min = nullptr;
    CSFButton* m_max = nullptr;
    CSFButton* m_close = nullptr;
    CSFView* m_bottomLine = nullptr;
};

std::shared_ptr<CToolBarEventImp> CreateToolBar(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
