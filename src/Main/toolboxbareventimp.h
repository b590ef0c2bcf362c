// CToolBoxBarEventImp: the slim strip under the play windows with the Video
// Cut toggle (352) and the ToolBox button (250). It owns the tool-box popup
// and the cut-video dialog, and the rest of the program reaches them through
// GetToolBoxDlg and GetCutVideoDlg.
//
// Who calls what: the play-window screen creates it (CreateToolBoxBar),
// places it through GetView; its context menu uses SetVideoCutCheck,
// IsVideoCutChecked and CanCutCurrentFile; the cut dialog calls
// UncheckVideoCut when cut mode ends.
//
// The cut dialog opens over the main window: at 3/5 of the horizontal and
// 2/5 of the vertical room the main window leaves around it, from the main
// window's own position.
//
// Threading: ML_MAIN only. Ownership: made only by CreateToolBoxBar and held
// by the play-window screen; holds its owner weakly and its two children
// strongly (they hold it back weakly).
#pragma once

#include <memory>

#include "icutmodedlg.h"
#include "itoolbarowner.h"
#include "ui/sfbutton.h"
#include "ui/sfradiobox.h"
#include "ui/sfsliderctrl.h"
#include "ui/sfview.h"

class CToolBoxDlgEventImp;
struct ToolDialogFactories;

class CToolBoxBarEventImp : public ISFViewEvent,
                            public ISFRadioBoxEvent,
                            public ISFSliderCtrlEvent,
                            public std::enable_shared_from_this<CToolBoxBarEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kIdVideoCut = 352;
    static constexpr UINT kIdToolBox = 250;

    ~CToolBoxBarEventImp() override;
    CToolBoxBarEventImp(const CToolBoxBarEventImp&) = delete;
    CToolBoxBarEventImp& operator=(const CToolBoxBarEventImp&) = delete;

    CSFView* GetView() const { return m_view; }
    std::shared_ptr<CToolBoxDlgEventImp> GetToolBoxDlg() const { return m_toolBoxDlg; }
    std::shared_ptr<ICutModeDlg> GetCutVideoDlg() const { return m_cutVideoDlg; }
    std::shared_ptr<IToolBarOwner> GetOwner() const { return m_owner.lock(); }
    void UncheckVideoCut();
    void SetVideoCutCheck(bool checked);
    bool IsVideoCutChecked();
    // True when the current window plays a ".dav" file; otherwise shows why
    // and returns false.
    bool CanCutCurrentFile();
    void OnVideoCutClosed(int) {}

    int OnCreate() override;
    void OnDestroy() override {}
    void OnSize(UINT type, int cx, int cy) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;
    void OnToolBoxClicked();

    CSFRadioBox* GetVideoCutToggle() const { return m_videoCut; }
    CSFButton* GetToolBoxButton() const { return m_toolBox; }

    // The extension a cut accepts: from the last "." to the end, its first 7
    // characters, lower-cased, equal to ".dav".
    static bool IsCuttablePath(const std::wstring& path);

private:
    friend std::shared_ptr<CToolBoxBarEventImp> CreateToolBoxBar(const std::shared_ptr<IToolBarOwner>&,
                                                                 const ToolDialogFactories*);
    explicit CToolBoxBarEventImp(std::weak_ptr<IToolBarOwner> owner);
    void InitView(void* parentWnd);
    // Leaves the refused or ended cut mode: state 0, playback resumed,
    // toggle unchecked.
    void RefuseCut();

    std::weak_ptr<IToolBarOwner> m_owner;
    const ToolDialogFactories* m_factories = nullptr;  // only during OnCreate
    std::shared_ptr<CToolBoxDlgEventImp> m_toolBoxDlg;
    std::shared_ptr<ICutModeDlg> m_cutVideoDlg;
    CSFView* m_view = nullptr;
    CSFRadioBox* m_videoCut = nullptr;
    CSFButton* m_toolBox = nullptr;
};

// Makes the bar under the owner's widget with its popup and cut dialog (the
// owner's CreateCutVideoDlg); factories null: the real tool dialogs. Null
// when the owner is null.
std::shared_ptr<CToolBoxBarEventImp> CreateToolBoxBar(const std::shared_ptr<IToolBarOwner>& owner,
                                                      const ToolDialogFactories* factories = nullptr);
